/*
 * Serves tables held in memory, each a MemoryStore found by address and table name. The driver
 * owns the stores through shared pointers, and open hands out a MemoryTable that shares one, so
 * connections to the same table see each other's writes at once. A MemoryTable passes calls on to
 * its store and keeps its own tally of rows read and writes made. changedElsewhere sets that tally
 * against the store's version to find out whether another connection wrote.
 */
#include "memorydriver.h"

#include "memorystore.h"
#include <engine/engineerror.h>

namespace engine {

namespace {

std::string keyOf(const Location& location, const std::string& tableName)
{
    // The line break keeps the two parts apart: without it address "memory:a" with table "bc" and
    // address "memory:ab" with table "c" would share a key.
    return location.address + '\n' + tableName;
}

// One connection to a memory table: counts what it reads and tells its own writes from others'.
class MemoryTable : public StoredTable {
public:
    // The version is read through m_store because the parameter has been moved from by then. This
    // needs m_store to be declared before m_seen.
    explicit MemoryTable(std::shared_ptr<MemoryStore> store) : m_store(std::move(store)), m_seen(m_store->version()) {}

    const std::vector<ColumnDef>& columns() const override { return m_store->columns(); }
    const std::vector<IndexDef>& indexes() const override { return m_store->indexes(); }
    bool isReadOnly() const override { return false; }

    std::vector<Row> read(const IndexDef& index, const std::optional<KeyRange>& range, Direction direction,
                          const std::optional<ReadFrom>& from, int limit) override
    {
        std::vector<Row> rows = m_store->read(index, range, direction, from, limit);
        m_rowsRead += rows.size();
        return rows;
    }
    NameMatches findNames(const IndexDef& index, const NameSearch& search, int limit, std::int64_t countUpTo) override
    {
        NameMatches matches = m_store->findNames(index, search, limit, countUpTo);
        // Counts the rows handed back, not the matches that were merely counted up to countUpTo.
        m_rowsRead += matches.rows.size();
        return matches;
    }
    std::int64_t insert(const ColumnValues& values) override
    {
        const std::int64_t number = m_store->insert(values);
        // Reached only when the store did not throw, so a failed insert is not counted as a write
        // of this connection. The tally has to grow by as much as the store's version does, or
        // changedElsewhere gives a wrong answer.
        ++m_ownWrites;
        return number;
    }
    void update(std::int64_t number, const ColumnValues& expected, const ColumnValues& changes) override
    {
        m_store->update(number, expected, changes, kJournalUpdate);
        ++m_ownWrites;
    }
    void remove(std::int64_t number, const ColumnValues& expected) override
    {
        m_store->remove(number, expected, kJournalDelete);
        ++m_ownWrites;
    }
    std::vector<std::int64_t> move(const Movements& movements) override
    {
        std::vector<std::int64_t> added = m_store->move(movements);
        // One write for the whole call, however many movements it holds.
        ++m_ownWrites;
        return added;
    }
    void insertAll(const RowSource& rows, Numbering numbering) override
    {
        // The rows are all gathered before the store is touched, so a source that throws halfway
        // leaves the table as it was.
        std::vector<ColumnValues> all;
        for (std::vector<Value> values; rows(values);) {
            // The reference holds only for this round, as the next emplace_back may move the
            // elements.
            ColumnValues& columns = all.emplace_back();
            for (std::size_t i = 0; i < values.size(); ++i) {
                columns.push_back({static_cast<int>(i), values[i]});
            }
        }
        m_store->insertAll(all, numbering);
        // Counts one write for each row, so this relies on the store raising its version by one
        // per row, not once per load.
        m_ownWrites += static_cast<std::int64_t>(all.size());
    }
    void undo(Undone undone, std::int64_t number, const ColumnValues& expected, const ColumnValues& values) override
    {
        // Undoing an insert removes the record, undoing an update writes the old values, and
        // undoing a deletion stores the record again under its old number. Each passes its own
        // undo kind or goes through restoreRow, and `expected` is not used for a deletion.
        switch (undone) {
        case Undone::Insert:
            m_store->remove(number, expected, kJournalUndoInsert);
            break;
        case Undone::Update:
            m_store->update(number, expected, values, kJournalUndoUpdate);
            break;
        case Undone::Delete:
            m_store->restoreRow(number, values);
            break;
        }
        ++m_ownWrites;
    }
    StockCount startCount(const std::string& title) override { return m_store->startCount(title); }
    std::vector<StockCount> openCounts() override { return m_store->openCounts(); }
    CountState countState(std::int64_t count) override { return m_store->countState(count); }
    void discardCount(std::int64_t count) override { m_store->discardCount(count); }
    void setCounted(std::int64_t count, const CountedLine& line) override { m_store->setCounted(count, line); }
    void clearCounted(std::int64_t count, std::int64_t record) override { m_store->clearCounted(count, record); }
    void keepCounted(std::int64_t count, std::int64_t record) override { m_store->keepCounted(count, record); }
    std::vector<CountedLine> countedOf(std::int64_t count, const std::vector<std::int64_t>& records) override
    {
        return m_store->countedOf(count, records);
    }
    std::vector<CountedLine> readCounted(std::int64_t count, std::int64_t after, int limit) override
    {
        return m_store->readCounted(count, after, limit);
    }
    std::int64_t countedProducts(std::int64_t count) override { return m_store->countedProducts(count); }
    std::int64_t applyCount(std::int64_t count, const CountColumns& columns) override
    {
        const std::int64_t before = m_store->version();
        const std::int64_t changed = m_store->applyCount(count, columns);
        // The difference is 1 when the count was applied now and 0 when it was applied before, so
        // a repeated call does not hide a later write by another connection.
        m_ownWrites += m_store->version() - before;  // none for a count applied already
        return changed;
    }
    void undoCount(std::int64_t count, const CountColumns& columns) override
    {
        const std::int64_t before = m_store->version();
        m_store->undoCount(count, columns);
        m_ownWrites += m_store->version() - before;
    }
    bool hasJournal() const override { return true; }
    std::vector<JournalEntry> readJournal(const JournalQuery& query) override { return m_store->readJournal(query); }
    std::int64_t pruneJournal(const std::string& time) override { return m_store->pruneJournal(time); }
    bool changedElsewhere() override
    {
        // With version 10 seen last, 2 own writes and version 13 now, 3 is more than 2 and another
        // connection has written. With version 12 the whole difference is its own.
        const bool changed = m_store->version() - m_seen > m_ownWrites;
        // Asking starts a new period: a change is reported once, and a second call straight after
        // it returns false.
        m_seen = m_store->version();
        m_ownWrites = 0;
        return changed;
    }
    std::uint64_t rowsRead() const override { return m_rowsRead; }

private:
    // Shared with the driver and other connections, so the store lives on for an open table even
    // after drop has taken it out of the driver.
    std::shared_ptr<MemoryStore> m_store;
    // The store's version when the table was opened or changedElsewhere was last called.
    std::int64_t m_seen;
    // Version steps this connection has caused since m_seen was taken.
    std::int64_t m_ownWrites = 0;
    std::uint64_t m_rowsRead = 0;
};

}  // namespace

MemoryDriver::MemoryDriver() : TableDriver(kName)
{}
MemoryDriver::~MemoryDriver() = default;

std::optional<Location> MemoryDriver::locate(const std::string& text) const
{
    // Searching backwards from position 0 can match only at the very start, so "memory:shop" is
    // taken and "my memory:shop" is not. The address keeps its prefix.
    if (text.rfind("memory:", 0) != 0) {
        return std::nullopt;
    }
    return Location{kName, text};
}

std::shared_ptr<MemoryStore> MemoryDriver::find(const Location& location, const std::string& tableName) const
{
    const auto found = m_tables.find(keyOf(location, tableName));
    if (found == m_tables.end()) {
        // The other methods rely on this throw and use the result without testing it.
        throw EngineError(kTableNotFound, "Table does not exist",
                          {"Location: " + location.address, "Table: " + tableName});
    }
    return found->second;
}

std::unique_ptr<StoredTable> MemoryDriver::open(const Location& location, const std::string& tableName)
{
    return std::make_unique<MemoryTable>(find(location, tableName));
}

void MemoryDriver::create(const Location& location, const std::string& tableName, const std::vector<ColumnDef>& columns,
                          const std::vector<IndexDef>& indexes)
{
    const std::vector<std::string> context = {"Location: " + location.address, "Table: " + tableName};
    // For a new key operator[] adds an empty pointer, so a filled one means the name is taken.
    auto& table = m_tables[keyOf(location, tableName)];
    if (table) {
        throw EngineError(kWriteFailed, "A table of that name already exists", context);
    }
    table = std::make_shared<MemoryStore>(columns, indexes, context);
}

void MemoryDriver::check(const Location& location, const std::string& tableName)
{
    const auto store = find(location, tableName);
    const std::vector<std::string> faults = store->faults();
    if (!faults.empty()) {
        // The store's list of faults goes into the error as its details; a table that does not
        // exist has already thrown in find.
        throw EngineError(kTableDamaged, "Table is damaged", faults);
    }
}

void MemoryDriver::drop(const Location& location, const std::string& tableName)
{
    // Called only to throw for an unknown table, since erase would pass over a missing key in
    // silence.
    find(location, tableName);
    m_tables.erase(keyOf(location, tableName));
}

}  // namespace engine
