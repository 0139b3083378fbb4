#pragma once

#include "editbuffer.h"
#include "field.h"
#include "ordering.h"
#include "record.h"
#include "recordwindow.h"

#include <engine/storedtable.h>
#include <engine/tabledriver.h>

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dataset {

class DataSource;

// The states of a table, and what may be done in each.
//
//   state     what holds                                   what may be called
//   Inactive  no stored table, no records in memory        definitions (fields, names, ordering), open;
//                                                          any record operation raises "<name>: Cannot
//                                                          perform this operation on a closed dataset"
//   Browse    the records in memory are as stored           every operation
//   Edit      the current record is being changed; the     field values may be written; post, cancel,
//             stored one is remembered beside it            delete; any other operation first applies
//                                                          the pending-edit rule
//   Insert    a new record, not yet stored, is current     as in Edit; delete only cancels
//
//   from            operation                                      to
//   Inactive        open                                           Browse
//   Browse          edit on a table with records                   Edit
//   Browse          insert, append, edit on an empty table         Insert
//   Edit, Insert    post that succeeds; cancel; delete             Browse
//   Edit, Insert    post that fails                                (unchanged)
//   Edit, Insert    any other operation: the pending-edit rule     Browse, or unchanged when its post fails
//   any             close                                          Inactive
enum class State {
    Inactive,
    Browse,
    Edit,
    Insert,
};

// Where a search landed.
enum class SeekResult {
    Exact,        // on a record whose key equals the one sought
    NextGreater,  // on the first record whose key is greater
    Last,         // every key is smaller: on the last record
    Empty,        // no record to land on
};

// Opens a stored table by alias and name, handing it to `check` before the engine changes anything
// of it (engine::TableDriver::openChecked); the default asks the engine's standard session.
using TableOpener = std::function<std::unique_ptr<engine::StoredTable>(
    const std::string& alias, const std::string& tableName, const engine::OpenCheck& check)>;

// A table of the engine seen through a cursor: field objects, a current record, edit states,
// an ordering with key search and ranges, and the data sources whose controls show it. Owns
// its fields; shows itself to the data sources attached to it, which it does not own.
//
// Memory holds only a window of records around the current one, as many as the bound controls
// show at once (RecordWindow); every move, search and re-order is a seek on an index. The
// record being changed is kept beside its stored self (EditBuffer); the index, keys and range
// are the Ordering.
//
// The pending-edit rule: the operations marked so below first settle a record being edited or
// inserted. Every control writes its unsaved text into the record; then the record is posted
// if a stored field was given a value, else the edit is cancelled. When that post fails its
// error propagates, the record stays in Edit or Insert, and the operation does nothing more.
//
// "Row" below is the current record's row in the window, which a grid shows it in. The bound
// controls hear of every change: dataSetChanged when the window was re-read, scrolled(n) when
// the current record moved by n, recordChanged(field) when a field of the current record got a
// value, editingChanged when the state changed, activeChanged on open and close.
//
// Errors are exceptions carrying the exact message: DatabaseError about the table ("Table1:
// ..."), FieldError and ConvertError about a value, engine::EngineError from the storage. An
// operation that fails leaves the same record current, the state as it was and an edit kept,
// unless said otherwise.
class Table : private RecordReader {
public:
    explicit Table(const QString& name);
    ~Table() override;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const QString& name() const { return m_name; }
    const QString& databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString& alias) { m_databaseName = alias; }
    const QString& tableName() const { return m_tableName; }
    void setTableName(const QString& tableName) { m_tableName = tableName; }
    void setOpener(TableOpener opener) { m_opener = std::move(opener); }

    // Field objects, in order. Definitions may change only while the table is closed.
    template <class F, class... Args>
    F* addField(Args&&... args)
    {
        auto field = std::make_unique<F>(this, std::forward<Args>(args)...);
        F* added = field.get();
        m_fields.push_back(std::move(field));
        return added;
    }
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    Field* field(int index) const { return m_fields.at(static_cast<std::size_t>(index)).get(); }
    Field* findField(const QString& fieldName) const;
    int indexOf(const Field* field) const;

    // Runs for every record read into memory, when editing starts and when a stored field of
    // the record being edited changes; may write the calculated fields.
    void setOnCalcFields(std::function<void(Table&)> handler) { m_onCalcFields = std::move(handler); }

    // Open: binds every stored field to the column of its name, reads the index list, applies
    // the ordering (the primary index when none was set), first record current in row 0;
    // Browse; activeChanged. Nothing when already open.
    // Errors: the engine's open error; "Field '%s' not found", "Type mismatch for field '%s',
    // expecting: %s actual: %s", "No index for fields '%s'" (all "<name>: "); the table stays
    // Inactive.
    void open();
    // Inactive, records and range dropped; a pending edit is lost. activeChanged.
    void close();
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    // Whether an operation is under way: called again from within it (while it waits for the
    // storage, whose lock waiter keeps the window's events going).
    bool isBusy() const { return m_busy > 0; }
    // Whether records can be changed (the stored table is writable, the login may change
    // something of it).
    bool canModify() const;
    // What the login may do, as the stored table told it at the open (engine::TableRights): add
    // records, delete them, change a field of the record (any field of a new one where it may
    // add records); and the right in force where the storage grants rights (none for a table
    // file). The controls grey what these rule out; the storage refuses it anyway.
    bool canInsert() const;
    bool canDelete() const;
    bool canChangeField(const Field& field) const;
    std::optional<engine::Right> grantedRight() const;
    bool isEmpty() const;
    // Whether the current record is the first / the last of the table (or of its range).
    bool isFirst() const { return m_window.isFirst(); }
    bool isLast() const { return m_window.isLast(); }
    // Whether a stored field of the record being edited or inserted was given a value.
    bool isModified() const { return m_buffer.isModified(); }

    // Moves. Each applies the pending-edit rule first.
    // first / last: the first / last record current, in row 0 / the last row; dataSetChanged.
    void first();
    void last();
    // moveBy: the record `distance` on (back when negative) current, stopping at either end;
    // the window slides when the row would leave it; scrolled(the distance moved, short of
    // `distance` at an end), nothing when it could not move. Leaving a record deleted
    // elsewhere, the window is re-read around the record now current, without it;
    // dataSetChanged. next / prior: moveBy(1) / moveBy(-1).
    void moveBy(int distance);
    void next();
    void prior();
    // The pending-edit rule, then the records re-read around the current one, which stays
    // current in its row (looked up by its number if another program changed its key; when it
    // is gone, the next one, else the previous one); dataSetChanged.
    void refresh();
    // The pending-edit rule on its own.
    void checkBrowseMode();

    // Editing. insert, append, edit and deleteRecord raise "<name>: Cannot modify a read-only
    // dataset" on a table that cannot be modified (which is never in Edit or Insert).
    // insert: pending-edit rule; a blank new record in front of the current one, current in its
    // row; Insert; editingChanged, dataSetChanged. The total stays blank until a field is given
    // a value.
    void insert();
    // append: pending-edit rule; the last records read, a blank new record after them, current
    // in the last row; Insert; editingChanged, dataSetChanged.
    void append();
    // edit: the current record (recalculated) in Edit; editingChanged, recordChanged(null). In
    // Edit or Insert already: nothing. On an empty table: insert(). While the current record is
    // one deleted elsewhere: the engine's kRecordNotFound, as a save of it would raise.
    void edit();
    // post, in Edit or Insert (else nothing): controls write their text; the first required,
    // writable, stored field that is blank gets the focus and "Field '%s' must have a value" is
    // raised. Then a new record is stored (its number assigned) or the fields of the edited one
    // given a new value are written, provided the stored record still holds what was read
    // (else the engine's kRecordChanged or kRecordNotFound, the edit kept). Browse; the record
    // stays current in its row; editingChanged, dataSetChanged.
    void post();
    // cancel, in Edit or Insert (else nothing): the changes dropped, a new record removed and
    // the one it stood before current again; the records re-read as in refresh; Browse;
    // editingChanged, dataSetChanged. Never fails for want of the table: when it cannot be read,
    // the record shows as it was read until refreshIfChangedElsewhere reads it again. A save
    // that failed and may have taken effect is given up (StoredTable::abandonFailedSave).
    void cancel();
    // deleteRecord: in Insert, cancel. Otherwise the record as read (an edit is dropped) is
    // deleted, provided it is still stored as read; the next record current in the same row
    // (the previous one when it was the last); Browse; dataSetChanged. Raises "<name>: Cannot
    // perform this operation on an empty dataset" on an empty table.
    void deleteRecord();

    // The table's journal (engine/journal.h), where the table has one: the current record's
    // lines, newest first, at most `limit`; none for a new record or an empty table.
    bool hasJournal() const;
    std::vector<engine::JournalEntry> currentRecordHistory(int limit);
    // Undo of this table's own saves since it was opened, the last first: whether there is one
    // to undo, and undoing it. Not the pending-edit rule: an edit or insertion under way is
    // dropped first, as cancel drops it (what was typed never reaches the table). Then a change
    // is put back, a new record deleted, a deleted one stored again under its number, each
    // provided the record is still as the save left it (else "<name>: Cannot undo the last
    // change: the record was changed by another program since", or "... was deleted by another
    // program since", nothing written). The record undone is current; dataSetChanged. The undo
    // is a save of its own: the journal tells of it. With no save to undo: "<name>: There is no
    // change of this window's to undo", an edit kept. A failure of the storage is told as an
    // undo's (engine::LostSave); undoing again then takes the save back once.
    bool canUndo() const;
    void undoLastSave();

    // Goods in or out of the current record: the pending-edit rule, then the stored value of
    // `field` (a number) changed by `change` in one statement, whatever another program stored
    // in it since it was read, so that two clerks' movements never conflict. Journalled as a
    // receipt (a change above 0) or an issue, with `comment`; undoLastSave takes back exactly
    // the change. The record read again stays current in its row; dataSetChanged. Raises
    // "<name>: Cannot modify a read-only dataset", "<name>: Cannot perform this operation on an
    // empty dataset", and the engine's kRecordNotFound when the record is gone. After a failure
    // that may have saved it, the same movement again is a second try and is made only once.
    void moveQuantity(const Field* field, double change, const QString& comment);
    // Goods in or out of many records as one, as a delivery from a file brings them: the
    // pending-edit rule, then `prepare` gives the movements, reading the stored table as it needs
    // (its errors leave everything as it was), and they are stored in one transaction
    // (engine::StoredTable::move). The window is read again around the current record;
    // dataSetChanged. undoLastSave takes them back as one: every record's change, and the records
    // they added removed, provided each is still as the movements left it (else nothing is
    // undone: "... was changed by another program since"). Raises "<name>: Cannot modify a
    // read-only dataset" and the engine's errors; the same movements again after a failure that
    // may have saved them are a second try and are made only once.
    void moveRecords(const std::function<engine::Movements(engine::StoredTable&)>& prepare);

    // Stock counts kept with the table (engine/stockcount.h), for the window's count list. Each
    // needs an active table and is one save of its own; none changes the state or the window,
    // but applyCount. Failures are the engine's (a count discarded meanwhile: kRecordNotFound
    // with engine::kCountNotFoundText; one applied meanwhile: kCountNotOpenText).
    //
    // Starts a count titled `title` and returns it; the counts not yet applied, oldest first;
    // deletes an open count with what it holds. Raise "<name>: Cannot modify a read-only
    // dataset" on a table that cannot be modified (as do the writes below).
    engine::StockCount startCount(const QString& title);
    std::vector<engine::StockCount> openCounts();
    void discardCount(std::int64_t count);
    // Stores `counted` as the counted quantity of the current record, against the record as the
    // table read it (the compare rule of applyCount), replacing the one stored. Browse only
    // (the pending-edit rule first); "<name>: Cannot perform this operation on an empty dataset".
    void countCurrent(std::int64_t count, double counted);
    // The same for record `number` against the record as stored now (an import of counted
    // quantities); the engine's kRecordNotFound when there is no such record.
    void countRecord(std::int64_t count, std::int64_t number, double counted);
    // Forgets record `number`'s counted quantity.
    void clearCounted(std::int64_t count, std::int64_t number);
    // Keeps record `number`'s counted quantity against the record as stored now (after a refusal
    // of applyCount named it as changed since it was counted).
    void keepCounted(std::int64_t count, std::int64_t number);
    // The counted quantities of those of `numbers` that have one (the rows a list shows); the
    // count's lines by record number after `after`, at most `limit`; how many are counted.
    // Index seeks, never the whole count.
    std::vector<engine::CountedLine> countedOf(std::int64_t count, const std::vector<std::int64_t>& numbers);
    std::vector<engine::CountedLine> readCounted(std::int64_t count, std::int64_t after, int limit);
    std::int64_t countedProducts(std::int64_t count);
    // Applies the count: the pending-edit rule, then `quantity` of every counted record whose
    // counted quantity differs set to it, as one save journalled as the count; refused whole with
    // engine::CountConflict (naming records by `name`) when any counted record changed since it
    // was counted, nothing written. This table's own save: undoLastSave takes the whole count
    // back while none of its records changed since (else the conflict's "<name>: Cannot undo the
    // last change: ..." text). The current record read again stays current in its row;
    // dataSetChanged. Returns how many records changed.
    std::int64_t applyCount(std::int64_t count, const Field* quantity, const Field* name);

    // Re-reads the window in place when another program has written to the table since the
    // last look, keeping the current record in its row; when another program deleted it, it
    // stays current in its row, marked (isDeletedElsewhere), among the records now around its
    // place, until the clerk moves. Reads no row when nothing changed, and
    // does nothing while a record is edited or inserted or another operation is under way.
    // Returns whether it re-read.
    bool refreshIfChangedElsewhere();
    // Whether closing now would lose work: the record being edited or inserted has a changed
    // field, or a control holds typed text not yet written into its field.
    bool hasUnsavedChanges() const;

    // Ordering: a field list such as "Name"; the index whose fields it names orders the records.
    // Set while closed, it is applied at open. Open: the pending-edit rule; the same list
    // (compared case-sensitively) changes nothing. Otherwise the index is chosen
    // (Ordering::chooseIndex; none: "<name>: No index for fields '%s'" before anything
    // changed), the range dropped, and the current record stays current in its row;
    // dataSetChanged.
    const QString& indexFieldNames() const { return m_ordering.fieldList(); }
    void setIndexFieldNames(const QString& fieldList);
    // The pending-edit rule; then the first record whose key is at or after the key made from
    // keyValues[0] (read by the key field) becomes current, in the middle row as far as there
    // are records above and below; dataSetChanged. A key beyond every record lands on the last.
    // Errors: the key field's ConvertError, before anything moved.
    SeekResult findNearest(const QVariantList& keyValues);
    // The pending-edit rule; keys made of the two values (ConvertError before anything
    // changed). The same range as in force changes nothing, the current record included.
    // Otherwise only the records whose key lies between the two, both included, are shown; the
    // first of them current in row 0; dataSetChanged.
    void setRange(const QVariantList& startValues, const QVariantList& endValues);
    // The pending-edit rule; without a range nothing more. Otherwise every record shows again
    // and the current one stays current in its row; dataSetChanged.
    void cancelRange();
    bool hasRange() const { return m_ordering.range().has_value(); }

    // A find by part of a name (engine/namesearch.h) in the current ordering, over the whole
    // table whatever range is shown: the first `limit` records whose name matches `text`, and how
    // many match, counted up to `countUpTo` (that plus one when more do). Nothing for a text that
    // can find nothing. Read from the table's name index; the table does not move. Open only.
    struct Found {
        std::vector<Record> records;
        std::int64_t count = 0;
    };
    Found findByName(const QString& text, int limit, std::int64_t countUpTo);
    // The pending-edit rule; then the record `found` (as findByName gave it) becomes current in
    // the middle row, the ordering kept, and the range in force too when the record lies within
    // it: otherwise the range is dropped (true is returned). A record deleted meanwhile lands on
    // the next; dataSetChanged.
    bool goToFound(const Record& found);
    // The same for the record numbered `number`, read afresh; nothing when it is gone.
    void goToRecord(std::int64_t number);

    // The ordering in force: its index, key field and range. Open tables only.
    const Ordering& ordering() const { return m_ordering; }
    // The stored table behind the open table, for reads that leave the window alone (a report
    // walking every record of the ordering). Precondition: open.
    engine::StoredTable& storedTable() const
    {
        Q_ASSERT(m_store);
        return *m_store;
    }

    // The window of records in memory, for controls that show several rows.
    int windowCount() const { return m_window.count(); }
    int activeRow() const { return m_window.activeRow(); }
    QVariant valueAt(int row, int fieldIndex) const;
    // The number of the record in window row `row`; none for a new record not yet stored.
    std::optional<std::int64_t> numberAt(int row) const { return m_window.row(row).number; }
    // Whether the record in window row `row` is one that another program deleted while it was
    // current here (refreshIfChangedElsewhere): it stays current until the clerk moves.
    bool isDeletedElsewhere(int row) const { return m_window.row(row).deletedElsewhere; }
    // Where the window stands among the records of the ordering (within the range): how many
    // come before its first row, and how many there are in all. Known when no more than `limit`
    // records lie beyond either edge of the window, which takes one read of up to limit + 1 rows
    // on each side that the window does not reach the end of; empty otherwise, while a new record
    // stands at an edge of the window, or while another operation is under way.
    struct WindowPlace {
        int before = 0;
        int count = 0;
    };
    std::optional<WindowPlace> windowPlace(int limit);
    // The values (in field order, calculated fields included) of up to `count` records beyond the
    // window, the nearest first: after its last row going Forward, before its first going
    // Backward. One read of up to `count` rows; none while a new record stands at that edge or
    // another operation is under way. Errors: the storage's.
    std::vector<std::vector<QVariant>> recordsBeyondWindow(engine::Direction direction, int count);
    // The first and the last key of the ordering (within the range): the span a fraction of the
    // way is measured along. Blank keys when the table is empty. Read once and kept: this table's
    // own saves widen it, or have it read again when they take a record at either end away; a
    // change of the ordering or the range, a refresh and other programs' saves have it read again.
    // Once asked for, it is read again along with the next read of records where the table sends
    // reads together, so that the thumb of a grid costs a server no wait of its own.
    using KeySpan = Ordering::KeySpan;
    KeySpan keySpan();
    // Where the current record lies between the first and the last key, 0..1 (an estimate).
    double approximatePosition();
    // Moves to about `fraction` of the way between the first and the last key, keeping the row.
    void moveToFraction(double fraction);
    // The same along a span taken before, as a dragged scroll thumb does: one read per move.
    void moveToFraction(double fraction, const KeySpan& span);

    // Rows read from the stored table since it was opened.
    std::uint64_t rowsRead() const;
    // The work the stored table's reads did since it was opened (see StoredTable::readWork).
    std::uint64_t readWork() const;
    // Whether what must always hold does: the window holds the current record within its size,
    // in the index's order and within the range, and the state fits the records. Asserted after
    // every operation in debug builds; returns false (after asserting) when something is off.
    bool checkInvariants() const;

    // Used by the field objects.
    QVariant fieldValue(int fieldIndex) const;
    void setFieldValue(int fieldIndex, const QVariant& value);
    // Used by data sources.
    void attachSource(DataSource* source);
    void detachSource(DataSource* source);
    void windowSizeChanged();
    void focusControl(Field* field);

private:
    // Spans an operation: the table is busy meanwhile (a look for others' changes from a timer
    // that fires while a save waits for a lock must not re-read the window under it), and the
    // invariants are checked when it ends, whichever way it ends (debug builds only).
    class InvariantGuard {
    public:
        explicit InvariantGuard(Table& table) : m_table(table) { ++m_table.m_busy; }
        ~InvariantGuard()
        {
            --m_table.m_busy;
            Q_ASSERT(m_table.checkInvariants());
        }
        InvariantGuard(const InvariantGuard&) = delete;
        InvariantGuard& operator=(const InvariantGuard&) = delete;

    private:
        Table& m_table;
    };

    [[noreturn]] void raise(const QString& message) const;
    void checkActive() const;
    void checkModifiable() const;
    void checkStored(const engine::StoredTable& stored);
    void bindFields(const std::vector<engine::ColumnDef>& columns);
    const engine::IndexDef& indexFor(const std::vector<engine::IndexDef>& indexes, const QString& fieldList) const;
    const Field& keyFieldOf(const engine::IndexDef& index) const;
    void useIndexFor(const QString& fieldList);
    int wantedWindowSize() const;

    // Reading records (RecordReader), and the record in the engine's terms.
    std::vector<Record> read(engine::Direction direction, const std::optional<engine::ReadFrom>& from,
                             int limit) override;
    std::vector<std::vector<Record>> readEach(const std::vector<engine::ReadRequest>& reads) override;
    std::vector<std::vector<Record>> recordsOf(const std::vector<std::vector<engine::Row>>& reads);
    bool keySpanGoesAlong() const;
    std::vector<std::vector<Record>> readWithKeySpan(std::vector<engine::ReadRequest> reads);
    bool readsTogether() const override { return m_store && m_store->readsTogether(); }
    engine::KeyPosition positionOf(const Record& record) const override;
    Record toRecord(const engine::Row& row);
    Record blankRecord() const;
    std::optional<engine::Row> storedRow(std::int64_t number);
    engine::KeyPosition freshPositionOf(const Record& record);
    void loadAroundStored(const Record& record, int row);
    void resyncAt(int row);
    void resyncKeepingDeleted();
    void calculate(Record& record);
    SeekResult landing(const engine::Value& key) const;
    engine::Value spanKeyOf(const Record& record) const;
    bool withinRange(const engine::Value& spanKey) const;
    void learnKeySpan(const std::vector<Record>& lowest, const std::vector<Record>& highest);
    void keySpanAfterOwnSave(const std::optional<Record>& gone, const std::optional<Record>& came);
    std::optional<int> countBeyond(int row, engine::Direction direction, int limit);

    void setState(State state);
    void updateRecord();
    void checkRequiredFields();
    void writeRecord(int row, std::optional<engine::ReadsAfterSave>& then);
    void insertRecord(Record& record, int row, std::optional<engine::ReadsAfterSave>& then);
    void haveNumberAhead();
    std::optional<engine::ReadsAfterSave> readsAfterSaving(const engine::KeyPosition& position, int row) const;
    void loadAroundAfterSave(const engine::KeyPosition& position, int row,
                             const std::optional<engine::ReadsAfterSave>& then);
    struct OwnSave;
    void undo(const OwnSave& save);
    engine::Movements movementOf(engine::Movements movements);
    void writeMovements(const engine::Movements& movements, const Record& record);
    std::vector<std::int64_t> storeMovements(const engine::Movements& movements,
                                             std::optional<engine::ReadsAfterSave>& then);
    static engine::Movements oppositeOf(const engine::Movements& movements,
                                        const std::vector<std::int64_t>& added = {});
    int columnOf(const Field* field) const;
    void reloadCurrentAfterCount();
    void reloadAfterCancel(const Record& original);
    void showAsRead(const Record& original, bool inserting);
    template <class Change>
    void reorder(Change change);

    // Calls `notify` on every attached source; a source may detach meanwhile.
    template <class Notify>
    void broadcast(Notify notify)
    {
        for (DataSource* source : std::vector<DataSource*>(m_sources)) {
            notify(*source);
        }
    }
    // Calls `notify` on every control linked to the table, through its source.
    template <class Notify>
    void notifyLinks(Notify notify)
    {
        broadcast([&notify](auto& source) { source.notifyLinks(notify); });
    }
    void notifyDataSetChanged();
    void notifyScrolled(int distance);
    void notifyRecordChanged(Field* field);
    void notifyEditingChanged();

    QString m_name;
    QString m_databaseName;
    QString m_tableName;
    TableOpener m_opener;
    std::vector<std::unique_ptr<Field>> m_fields;
    std::vector<StoredField> m_storedFields;
    int m_numberField = -1;  // the AutoInc field, which carries the record's number
    std::function<void(Table&)> m_onCalcFields;
    std::vector<DataSource*> m_sources;

    std::unique_ptr<engine::StoredTable> m_store;
    engine::TableRights m_rights;  // of m_store, read at the open
    State m_state = State::Inactive;
    Ordering m_ordering;
    bool m_keySpanWanted = false;  // a control measures along the key span (keySpan)
    RecordWindow m_window{*this};
    EditBuffer m_buffer;
    // This table's own saves since it was opened, the last at the back.
    struct OwnSave {
        enum class Kind { Insert, Update, Delete, Move, Count };
        Kind kind;
        std::int64_t number;
        engine::ColumnValues before;  // the stored values before it; none for an insert
        engine::ColumnValues after;   // the stored values after it; none for a deletion
        // For Move: the movement that takes it back, under a token of its own made once, so that
        // trying the undo again after a lost reply takes it back once.
        engine::Movements undoMovements = {};
        // For Count (number is the count's identity): what the count counted.
        engine::CountColumns countColumns = {};
    };
    std::vector<OwnSave> m_ownSaves;
    // The movement that last failed, and how many own saves there were then (movementOf).
    struct FailedMovement {
        engine::Movements movements;
        std::size_t savesBefore;
    };
    std::optional<FailedMovement> m_failedMovement;
    Record* m_calcRecord = nullptr;
    int m_busy = 0;  // operations under way
};

}  // namespace dataset
