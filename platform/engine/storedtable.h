#pragma once

#include "engineerror.h"
#include "journal.h"
#include "keyorder.h"
#include "stockcount.h"
#include "tabledef.h"
#include "tablerights.h"
#include "value.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace engine {

// One stored row: its auto-increment number and every column's value, in column order
// (the AutoInc column holds the number as well).
struct Row {
    std::int64_t number = 0;
    std::vector<Value> values;
};

enum class Direction { Forward, Backward };

// A place in an index's order: the leading key value and the row number that breaks ties
// (the index's tieBreakField). For the primary index the key is the number itself and `key` is
// ignored.
struct KeyPosition {
    Value key;
    std::int64_t number = 0;
};

// Numbers below and above every stored row's: a position at kLowestNumber stands before every
// row of its key, one at kHighestNumber after them.
inline constexpr std::int64_t kLowestNumber = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t kHighestNumber = std::numeric_limits<std::int64_t>::max();

// Where a read starts relative to a position: the rows strictly beyond it, or it included.
struct ReadFrom {
    KeyPosition position;
    bool inclusive = false;
};

// One read of several made at once (StoredTable::readEach): from `from` on, or from an end.
struct ReadRequest {
    Direction direction = Direction::Forward;
    std::optional<ReadFrom> from;
    int limit = 0;
};

// A restriction of an index to the rows whose leading key lies between two values, both included.
struct KeyRange {
    Value low;
    Value high;
};

struct NameSearch;
struct NameMatches;

// Reads of one index to make right after a save (StoredTable::insertThenRead and the like): they
// see the table as the save left it. What came is filled in once the save succeeded: the rows of
// each read, or why they could not be read (the save stands all the same).
struct ReadsAfterSave {
    const IndexDef* index = nullptr;
    std::optional<KeyRange> range;
    std::vector<ReadRequest> reads;
    std::vector<std::vector<Row>> rows;
    std::optional<EngineError> failure;
};

// Gives whole rows one at a time, values in column order: fills `row` and returns true, or
// returns false when there are no more.
using RowSource = std::function<bool(std::vector<Value>& row)>;

// The rows of a vector, one at a time.
inline RowSource rowsOf(const std::vector<std::vector<Value>>& rows)
{
    return [&rows, next = std::size_t{0}](std::vector<Value>& row) mutable {
        if (next == rows.size()) {
            return false;
        }
        row = rows[next++];
        return true;
    };
}

// How insertAll numbers the rows it stores.
enum class Numbering {
    Assign,  // afresh, as insert does: the AutoInc values the rows carry are ignored
    Keep,    // with the AutoInc values the rows carry, as a copy of a table must; rows inserted
             // later are numbered after the highest of them
};

// A change of one row's field by an amount, whatever the field holds by then: goods received or
// issued. Another program's save of the row meanwhile is no conflict.
struct Movement {
    std::int64_t number = 0;
    double change = 0;    // added to the field; negative takes away
    std::string comment;  // the document the goods came or went with; may be empty
};

// A new row that movements bring along (a product a delivery names for the first time): stored
// as insert stores it, then moved by `change` as the other rows are.
struct AddedRow {
    ColumnValues values;
    double change = 0;
    std::string comment;
};

// A row that movements take away once they are made (the undo of a row a delivery added):
// deleted provided it then holds `expected`, journalled as the undo of its insert.
struct RemovedRow {
    std::int64_t number = 0;
    ColumnValues expected;
};

// Movements applied as one (StoredTable::move): the kind their journal lines tell (journal.h),
// the field they change, and their identity, which tells a second try of them from another
// movement (newMovementToken).
struct Movements {
    const char* kind = kJournalReceipt;
    int column = 0;
    std::vector<Movement> rows;
    std::string token;
    std::vector<AddedRow> added = {};
    std::vector<RemovedRow> removed = {};
};

// The row as read with the changes written over it.
ColumnValues withChanges(ColumnValues row, const ColumnValues& changes);
// The values without the one of `column`.
ColumnValues withoutColumn(const ColumnValues& values, int column);

// An open table of the engine, one connection to it. Every read is a seek on one of the
// table's indexes: the rows come in the index's order (reversed for Backward), never more than
// `limit`, and the cost of a read does not grow with the table. Owned by whoever opened it;
// used from one thread.
class StoredTable {
public:
    virtual ~StoredTable() = default;

    virtual const std::vector<ColumnDef>& columns() const = 0;
    // The indexes as stored with the table, primary first.
    virtual const std::vector<IndexDef>& indexes() const = 0;
    virtual bool isReadOnly() const = 0;
    // What the login that opened the table may change, learnt at the open: everything, or
    // nothing when the table is read only, unless a server grants rights of its own. A write
    // beyond them is sent all the same, for the storage to refuse.
    virtual TableRights rights() const { return isReadOnly() ? TableRights::nothing() : TableRights::everything(); }

    // Reads from the start (Forward) or the end (Backward) of the index, or from `from` on,
    // within `range` when one is given.
    virtual std::vector<Row> read(const IndexDef& index, const std::optional<KeyRange>& range, Direction direction,
                                  const std::optional<ReadFrom>& from, int limit) = 0;
    // Several reads of one index and range, each as read() makes it, in one go: a server is sent
    // them together and answers them in one round trip. The rows of each, in the order asked.
    virtual std::vector<std::vector<Row>> readEach(const IndexDef& index, const std::optional<KeyRange>& range,
                                                   const std::vector<ReadRequest>& reads);
    // Whether readEach sends its reads together, so that a read more costs no extra wait.
    virtual bool readsTogether() const { return false; }
    // The order in which the index's reads return keys (with the row number breaking ties).
    // The engine's one key order; a driver whose storage orders otherwise overrides it.
    virtual int compareKeys(const IndexDef& index, const Value& a, const Value& b) const
    {
        return engine::compareKeys(index, a, b);
    }

    // Each write is one durable transaction and touches only the columns it is given: a column
    // that no caller knows of keeps its stored value. A write that fails says whether it certainly
    // did not take effect or may have; after the latter, the writer's next write is taken for a
    // second try of it (another insert, the same row restored again, a change or deletion of the
    // same row as read) and stores the row once, on top of the first try when that took effect; a
    // second try that cannot reach the table says that the first may stand. A failure of the
    // storage itself is a LostSave, which has its text as an undo's at hand.
    //
    // Stores a new row; the columns not given take their defaults, the AutoInc column is assigned.
    // Returns the new row's number.
    virtual std::int64_t insert(const ColumnValues& values) = 0;
    // The number the next insert stores its row under, had ahead where a number handed out is its
    // writer's alone (a server's sequence), so that the insert can take the reads after it along
    // (insertThenRead); none where a number is known only as the row is stored, or where the reads
    // do not go out with a save. A number had and not yet used stays for the next insert. Throws
    // EngineError.
    virtual std::optional<std::int64_t> numberForNextInsert() { return std::nullopt; }
    // Writes `changes` into row `number`, provided the row still holds `expected`, value for value
    // (the values it was read with). Otherwise nothing is written and EngineError is thrown:
    // kRecordChanged when another program changed the row, kRecordNotFound when it deleted it.
    virtual void update(std::int64_t number, const ColumnValues& expected, const ColumnValues& changes) = 0;
    // Deletes row `number`, provided it still holds `expected`; fails as update does.
    virtual void remove(std::int64_t number, const ColumnValues& expected) = 0;
    // update and remove with the reads that follow them, in one go: a server is sent the save and
    // the reads at once (one round trip). Fail as update and remove do; a failure of the reads
    // alone is told in `then`.
    virtual void updateThenRead(std::int64_t number, const ColumnValues& expected, const ColumnValues& changes,
                                ReadsAfterSave& then);
    virtual void removeThenRead(std::int64_t number, const ColumnValues& expected, ReadsAfterSave& then);
    // insert with the reads that follow it, made around the row under numberForNextInsert's
    // number. Returns the number the row is stored under; where that is another (a second try of
    // an insert whose first try took effect is the row that one became), the reads were made
    // around the wrong place.
    virtual std::int64_t insertThenRead(const ColumnValues& values, ReadsAfterSave& then);
    // Inserts every row `rows` gives in one transaction: all of them or, when anything fails,
    // none.
    virtual void insertAll(const RowSource& rows, Numbering numbering) = 0;
    // Moves every row of `movements` by its change, each in one statement (field = field + change;
    // a blank field counts as 0), all in one transaction, the rows it adds stored first (numbered
    // and journalled as insert does) and the rows it removes deleted last: all of them or, when a
    // row is gone (kRecordNotFound), a row to remove holds other values (kRecordChanged) or
    // anything else fails, none. A movement after one that may have taken effect is a second try
    // of it when it has the same token, and is then not made again. Returns the numbers the added
    // rows are stored under, in their order (those of the first try where that took effect).
    virtual std::vector<std::int64_t> move(const Movements& movements) = 0;
    // move with the reads that follow it, in one go where reads go along with a save.
    virtual std::vector<std::int64_t> moveThenRead(const Movements& movements, ReadsAfterSave& then);
    // Takes back a save of this writer's own, which the journal tells as the undo it is
    // (kJournalUndoInsert and the like):
    //   Undone::Insert  row `number` deleted, provided it still holds `expected`; fails as remove
    //   Undone::Update  `values` written into row `number`, provided it still holds `expected`;
    //                   fails as update
    //   Undone::Delete  row `number` stored again with `values`; fails with kKeyViolation when a
    //                   row of that number is stored
    enum class Undone { Insert, Update, Delete };
    virtual void undo(Undone save, std::int64_t number, const ColumnValues& expected, const ColumnValues& values) = 0;
    // The writer has given up the save that last failed (the clerk cancelled the edit): the table
    // keeps whatever it holds now. A driver that could not yet tell whether that save took effect
    // settles it as far as it can, so that what a read shows next is what the table keeps; a
    // later save is no longer taken for a second try of it. Never throws.
    virtual void abandonFailedSave() {}

    // Stock counts (stockcount.h), kept beside the rows: each write below is one durable
    // transaction, and fails as the saves above do. Reads are index seeks.
    //
    // Starts a count titled `title`; returns it with its identity, who started it and when.
    virtual StockCount startCount(const std::string& title) = 0;
    // The counts not yet applied (to resume one), oldest first.
    virtual std::vector<StockCount> openCounts() = 0;
    virtual CountState countState(std::int64_t count) = 0;
    // Deletes an open count with its counted quantities.
    virtual void discardCount(std::int64_t count) = 0;
    // Stores one product's counted quantity, replacing the one stored (whoever stored it: the
    // last write wins). The count must be open (kCountNotOpenText) and exist (kCountNotFoundText).
    virtual void setCounted(std::int64_t count, const CountedLine& line) = 0;
    // Forgets the product's counted quantity; nothing when it has none.
    virtual void clearCounted(std::int64_t count, std::int64_t record) = 0;
    // Keeps the product's counted quantity against the product as it is stored now: its seen
    // values become the row's. kRecordNotFound when the product is gone.
    virtual void keepCounted(std::int64_t count, std::int64_t record) = 0;
    // The counted quantities of those of `records` that have one, by record number.
    virtual std::vector<CountedLine> countedOf(std::int64_t count, const std::vector<std::int64_t>& records) = 0;
    // The count's lines by record number, from the first numbered above `after` on, at most `limit`.
    virtual std::vector<CountedLine> readCounted(std::int64_t count, std::int64_t after, int limit) = 0;
    // How many products the count holds a counted quantity of.
    virtual std::int64_t countedProducts(std::int64_t count) = 0;
    // Writes the counted quantity into `columns.counted` of every product whose stored quantity
    // differs from it, all in one transaction journalled as the count (kJournalCount: each
    // product's quantity before and after, and a line of the count itself), and marks the count
    // applied in it. Refused as a whole, nothing written, with CountConflict when any counted
    // product no longer holds what it was counted against. A count applied already is not
    // applied again (a second try of an apply that took effect). Returns how many products
    // changed.
    virtual std::int64_t applyCount(std::int64_t count, const CountColumns& columns) = 0;
    // Takes an applied count back as one transaction journalled as its undo (kJournalUndoCount):
    // every product it changed gets its quantity before, provided it still holds what the apply
    // left; otherwise CountConflict, nothing written. A count undone already is not undone again.
    virtual void undoCount(std::int64_t count, const CountColumns& columns) = 0;

    // A find by part of a name (namesearch.h): the first `limit` rows that match, in the index's
    // order (the whole table's, whatever range a reader shows), and how many match, counted up to
    // `countUpTo`. Answered from the table's name index, never by reading every row.
    virtual NameMatches findNames(const IndexDef& index, const NameSearch& search, int limit,
                                  std::int64_t countUpTo) = 0;

    // The table's journal (journal.h): whether it has one, and its lines as asked, each read an
    // index seek. Every write above adds its lines in its own transaction: a row's lines tell
    // each field it changed, with the value before and after; a load tells how many rows it
    // stored.
    virtual bool hasJournal() const = 0;
    virtual std::vector<JournalEntry> readJournal(const JournalQuery& query) = 0;
    // Deletes the lines from before `time` (UTC, as JournalEntry::at) in one transaction, adding
    // a line that says how many it deleted. Returns that number.
    virtual std::int64_t pruneJournal(const std::string& time) = 0;

    // Whether another connection has committed a change to the table since the last call (or
    // since the open). Cheap: it reads no rows. A driver that a server tells of changes may learn
    // of one a moment after its commit.
    virtual bool changedElsewhere() = 0;

    // Rows handed out by reads since the table was opened.
    virtual std::uint64_t rowsRead() const = 0;
    // The work the reads did since the table was opened, rows examined and passed over included,
    // in the driver's own unit: comparable between reads of one driver only. A driver that hands
    // out every row it examines counts rows.
    virtual std::uint64_t readWork() const { return rowsRead(); }
    // How many times the table waited for a server's answer since it was opened: the round trips
    // of its statements. Zero where no server answers (files, memory).
    virtual std::uint64_t roundTrips() const { return 0; }

protected:
    // Makes the reads of `then`, a failure told in it.
    void readAfterSave(ReadsAfterSave& then);
};

}  // namespace engine
