#pragma once

#include "sqlconnection.h"
#include "sqldialect.h"
#include "sqljournal.h"
#include "sqlstatements.h"
#include "unsettledsave.h"

#include <engine/storedtable.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine::sql {

// A table in an SQL database, the same for every server kind: the server supplies a connection
// (sqlconnection.h) and its dialect (sqldialect.h).
//
// Reads are keyset seeks on the ordering's index (sqlstatements.h). Each save is one statement,
// committed as a transaction of its own, that stores the row only when it is still as the writer
// read it. When the connection or the disk fails after a save was sent, its outcome is settled
// before anything is reported: the connection is made again, the old one fenced off, and the row
// looked at. Only when that cannot be done now is the save reported as perhaps saved; it stays
// unsettled, and the writer's next save settles it first and is made on top of it
// (unsettledsave.h). Until a try of it succeeds, a try that fails says that an earlier one may
// stand.
class SqlTable : public StoredTable {
public:
    // `hasJournal`: the table has a journal (journal.h), which every write then adds its lines to.
    // `rights`: what the login may change, where its server grants rights of its own; a write
    // beyond them goes to the server, whose refusal is told naming the right it takes.
    SqlTable(std::unique_ptr<SqlConnection> connection, std::unique_ptr<SqlDialect> dialect, TableDefinition definition,
             bool readOnly, bool hasJournal, TableRights rights = TableRights::everything());
    ~SqlTable() override;

    const std::vector<ColumnDef>& columns() const override { return m_definition.columns; }
    const std::vector<IndexDef>& indexes() const override { return m_definition.indexes; }
    bool isReadOnly() const override { return m_readOnly; }
    TableRights rights() const override { return m_readOnly ? TableRights::nothing() : m_rights; }
    std::vector<Row> read(const IndexDef& index, const std::optional<KeyRange>& range, Direction direction,
                          const std::optional<ReadFrom>& from, int limit) override;
    std::vector<std::vector<Row>> readEach(const IndexDef& index, const std::optional<KeyRange>& range,
                                           const std::vector<ReadRequest>& reads) override;
    bool readsTogether() const override;
    NameMatches findNames(const IndexDef& index, const NameSearch& search, int limit, std::int64_t countUpTo) override;
    std::int64_t insert(const ColumnValues& values) override;
    std::optional<std::int64_t> numberForNextInsert() override;
    void update(std::int64_t number, const ColumnValues& expected, const ColumnValues& changes) override;
    void remove(std::int64_t number, const ColumnValues& expected) override;
    void updateThenRead(std::int64_t number, const ColumnValues& expected, const ColumnValues& changes,
                        ReadsAfterSave& then) override;
    void removeThenRead(std::int64_t number, const ColumnValues& expected, ReadsAfterSave& then) override;
    std::int64_t insertThenRead(const ColumnValues& values, ReadsAfterSave& then) override;
    std::vector<std::int64_t> move(const Movements& movements) override;
    std::vector<std::int64_t> moveThenRead(const Movements& movements, ReadsAfterSave& then) override;
    void insertAll(const RowSource& rows, Numbering numbering) override;
    void undo(Undone save, std::int64_t number, const ColumnValues& expected, const ColumnValues& values) override;
    StockCount startCount(const std::string& title) override;
    std::vector<StockCount> openCounts() override;
    CountState countState(std::int64_t count) override;
    void discardCount(std::int64_t count) override;
    void setCounted(std::int64_t count, const CountedLine& line) override;
    void clearCounted(std::int64_t count, std::int64_t record) override;
    void keepCounted(std::int64_t count, std::int64_t record) override;
    std::vector<CountedLine> countedOf(std::int64_t count, const std::vector<std::int64_t>& records) override;
    std::vector<CountedLine> readCounted(std::int64_t count, std::int64_t after, int limit) override;
    std::int64_t countedProducts(std::int64_t count) override;
    std::int64_t applyCount(std::int64_t count, const CountColumns& columns) override;
    void undoCount(std::int64_t count, const CountColumns& columns) override;
    bool hasJournal() const override { return m_hasJournal; }
    std::vector<JournalEntry> readJournal(const JournalQuery& query) override;
    std::int64_t pruneJournal(const std::string& time) override;
    void abandonFailedSave() override;
    bool changedElsewhere() override { return m_connection->changedElsewhere(); }
    std::uint64_t rowsRead() const override { return m_rowsRead; }
    std::uint64_t readWork() const override { return m_connection->readWork(); }
    std::uint64_t roundTrips() const override { return m_connection->roundTrips(); }

    SqlConnection& connection() { return *m_connection; }
    const SqlDialect& dialect() const { return *m_dialect; }
    // The SQL of every read statement made so far.
    std::vector<std::string> preparedReads() const;
    // The SQL of every statement of a find by part of a name made so far: for each index and kind
    // of search, the count, the read of the index's matches sorted, the walk testing each name.
    std::vector<std::string> preparedFinds() const;
    // The statement a read runs first (the only one, but for a position among equal keys that
    // the server does not seek as a pair) with its arguments, for measuring reads against the
    // same statements run without the engine.
    std::pair<Statement, std::vector<Value>> firstStatementOf(const IndexDef& index,
                                                              const std::optional<KeyRange>& range, Direction direction,
                                                              const std::optional<ReadFrom>& from, int limit);

private:
    // The statements of a find by part of a name in one index's order (sqlnamesearch.cpp).
    struct NameFind {
        Statement count;  // how many match, up to the limit in its second parameter
        // The first rows of those the name index gives, sorted; and the first rows of the
        // ordering's index whose names pass the test. Both the same seek where the dialect keeps
        // word starts by each ordering's key (wordStartsInOrder).
        Statement sorted;
        Statement tested;
    };
    const NameFind& nameFind(const IndexDef& index, const NameSearch& search, const ColumnDef& column);

    ReadShape shapeOf(const IndexDef& index, bool ranged, Direction direction, const ReadFrom* from) const;
    const Statement& readStatement(const IndexDef& index, const ReadShape& shape);
    std::vector<Row> readRows(const IndexDef& index, const ReadShape& shape, const std::optional<KeyRange>& range,
                              const ReadFrom* from, int limit);
    std::vector<Row> rowsOf(std::vector<SqlRow> found);
    std::vector<std::vector<Row>> rowsOfEach(std::vector<std::vector<SqlRow>> found);
    std::vector<BoundStatement> readStatements(const IndexDef& index, const std::optional<KeyRange>& range,
                                               const std::vector<ReadRequest>& reads);
    // The reads that a save takes along in its own statement, and whether they went with it.
    struct ReadsAlong {
        ReadsAfterSave* then = nullptr;
        bool made = false;
    };
    std::int64_t storeInsert(const ColumnValues& values, ReadsAlong* along);
    void storeUpdate(std::int64_t number, const ColumnValues& expected, const ColumnValues& changes, ReadsAlong* along);
    void storeRemoval(std::int64_t number, const ColumnValues& expected, ReadsAlong* along);
    std::vector<std::int64_t> storeMovements(const Movements& movements, ReadsAlong* along);
    void store(Save& save, ReadsAlong* along);
    bool settleBefore(Save& save);
    void writeRow(Save& save, ReadsAlong* along);
    void insertRow(Save& save, ReadsAlong* along);
    void restoreRow(const Save& save);
    std::int64_t newNumber();
    void writeMovements(Movements& movements, ReadsAlong* along);
    std::int64_t insertWithin(const ColumnValues& values);
    void removeWithin(const RemovedRow& removed);
    void writeWithin(const Save& save, BoundStatement write);
    bool storedWithin(std::int64_t number);
    // The statements of one movement, or of a batch of them, and how many rows they move.
    struct MovementWrite {
        std::vector<BoundStatement> statements;
        std::size_t rows;
    };
    MovementTarget movementTarget(const Movements& movements) const;
    MovementWrite movementWrite(const Movements& movements, std::size_t i) const;
    std::optional<MovementWrite> batchWrite(const Movements& movements) const;
    void writeWithin(const MovementWrite& write);
    void moved(const MovementWrite& write, const std::vector<SqlRow>& rows) const;
    bool movementJournalled(const Movements& movements);
    std::int64_t writeJournalled(const Save& save, const Statement& statement, std::vector<Value> arguments,
                                 ReadsAlong* along);
    WriteResult writeThenRead(BoundStatement write, ReadsAlong& along);
    template <class Work>
    void saveThenRead(ReadsAfterSave& then, Work save);
    void addJournalEntry(const JournalEntry& line);
    std::int64_t firstJournalEntrySince(const std::string& time);
    void settleAfterLoss(const Save& save, const CommitInDoubt& failure);
    bool settle();
    std::optional<std::vector<Value>> rowNumbered(std::int64_t number);
    [[noreturn]] void throwConflict(std::int64_t number, const char* changedText);
    template <class Work>
    void inTransaction(Work work);
    void fenceQuietly();
    std::int64_t loadRows(const std::vector<int>& columns, const RowSource& rows);
    void finishLoad();
    std::int64_t highestNumber();
    std::vector<std::string> dropSecondaryIndexes();
    void checkWritable() const;
    // Stock counts (sqlcounts.cpp).
    Statement countStatement(const std::string& sql, std::vector<SqlType> parameters) const;
    CountState stateOf(std::int64_t count);
    [[noreturn]] void throwNotWritable(std::int64_t count);
    std::vector<WriteResult> countWrite(const std::vector<BoundStatement>& statements);
    static CountedLine countedLineOf(const SqlRow& row);
    static std::vector<CountedLine> countedLinesOf(const std::vector<SqlRow>& rows);
    std::int64_t changeByCount(std::int64_t count, const CountColumns& columns, bool undo);
    Statement countWalk() const;
    std::int64_t writeCount(std::int64_t count, const CountColumns& columns, bool undo);
    std::int64_t writeCountBatch(const std::vector<SqlRow>& rows, const CountColumns& columns, bool undo,
                                 ConflictList& conflicts);
    BoundStatement quantityWrite(const CountedLine& line, int counted, bool undo) const;
    void journalWithin(const std::vector<JournalEntry>& lines);
    void closeCount(std::int64_t count, bool undo, std::int64_t changed);
    void settleCountInDoubt();
    std::int64_t countChangeSettled(std::int64_t count, CountState wanted, std::int64_t changed,
                                    const CommitInDoubt& failure);
    [[noreturn]] void rethrowNamingRight(const EngineError& failure, Right needed) const;

    std::unique_ptr<SqlConnection> m_connection;
    std::unique_ptr<SqlDialect> m_dialect;
    TableDefinition m_definition;
    bool m_readOnly;
    bool m_hasJournal;
    TableRights m_rights;
    SqlStatements m_statements;
    std::map<ReadShape, Statement> m_reads;
    std::map<std::pair<std::string, bool>, NameFind> m_nameFinds;  // by index and NameSearch::wordStart
    std::optional<UnsettledSave> m_unsettled;
    // A save of the writer's that took effect though its writer was told that it may not have:
    // another try of it is made on top of it.
    std::optional<UnsettledSave> m_storedUntold;
    std::uint64_t m_rowsRead = 0;
    std::optional<std::int64_t> m_numberAhead;  // had for the next insert (numberForNextInsert)
    // A count whose apply or undo may have taken effect: a try of it that cannot reach the table
    // says that the earlier one may stand.
    std::optional<std::int64_t> m_countInDoubt;
};

}  // namespace engine::sql
