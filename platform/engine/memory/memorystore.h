#pragma once

#include <engine/namesearch.h>
#include <engine/storedtable.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {

// Now in UTC, as journal lines give their time: "2026-12-15T21:03:07.123Z".
std::string utcNow();

// One table held in memory: the rows by number and every index as a sorted set of row numbers,
// ordered by (key, number) as the engine orders keys. Checks what a table file declares
// (required columns, text no longer than its column) and refuses a write over a row that is no
// longer as the writer read it. Shared by every connection to the table.
class MemoryStore {
public:
    MemoryStore(std::vector<ColumnDef> columns, const std::vector<IndexDef>& indexes, std::vector<std::string> context);

    const std::vector<ColumnDef>& columns() const { return m_columns; }
    const std::vector<IndexDef>& indexes() const { return m_indexes; }
    std::int64_t version() const { return m_version; }
    const std::vector<std::string>& context() const { return m_context; }

    std::vector<Row> read(const IndexDef& index, const std::optional<KeyRange>& range, Direction direction,
                          const std::optional<ReadFrom>& from, int limit) const;
    // Tests each name in turn, in the index's order: a table in memory is small, and a list of
    // its names is walked faster than an index of them would be kept up to date.
    NameMatches findNames(const IndexDef& index, const NameSearch& search, int limit, std::int64_t countUpTo) const;
    std::int64_t insert(const ColumnValues& values);
    // Every row or, when one of them fails its checks, none.
    void insertAll(const std::vector<ColumnValues>& rows, Numbering numbering);
    // `kind`: how the journal tells the write (an ordinary save or the undo of one).
    void update(std::int64_t number, const ColumnValues& expected, const ColumnValues& changes, const char* kind);
    void remove(std::int64_t number, const ColumnValues& expected, const char* kind);
    // Every movement or, when a row is gone or a row to remove holds other values, none.
    std::vector<std::int64_t> move(const Movements& movements);
    // Stores a row under a number no row has (a deleted row stored again).
    // A deleted row stored again under its number: always the undo of its deletion.
    void restoreRow(std::int64_t number, const ColumnValues& values);
    std::vector<JournalEntry> readJournal(const JournalQuery& query) const;
    std::int64_t pruneJournal(const std::string& time);
    std::vector<std::string> faults() const;

    // Stock counts, as StoredTable's calls of the same names (memorycounts.cpp).
    StockCount startCount(const std::string& title);
    std::vector<StockCount> openCounts() const;
    CountState countState(std::int64_t count) const;
    void discardCount(std::int64_t count);
    void setCounted(std::int64_t count, const CountedLine& line);
    void clearCounted(std::int64_t count, std::int64_t record);
    void keepCounted(std::int64_t count, std::int64_t record);
    std::vector<CountedLine> countedOf(std::int64_t count, const std::vector<std::int64_t>& records) const;
    std::vector<CountedLine> readCounted(std::int64_t count, std::int64_t after, int limit) const;
    std::int64_t countedProducts(std::int64_t count) const;
    std::int64_t applyCount(std::int64_t count, const CountColumns& columns);
    void undoCount(std::int64_t count, const CountColumns& columns);

private:
    struct Count {
        StockCount count;
        CountState state = CountState::Open;
        std::map<std::int64_t, CountedLine> lines;  // by record
    };

    // Orders row numbers by one index: the key, then the number. Also compares a position.
    class Order {
    public:
        using is_transparent = void;
        Order(const MemoryStore* store, const IndexDef* index) : m_store(store), m_index(index) {}
        bool operator()(std::int64_t a, std::int64_t b) const { return compare(position(a), position(b)) < 0; }
        bool operator()(const KeyPosition& a, std::int64_t b) const { return compare(a, position(b)) < 0; }
        bool operator()(std::int64_t a, const KeyPosition& b) const { return compare(position(a), b) < 0; }
        KeyPosition position(std::int64_t number) const;
        int compare(const KeyPosition& a, const KeyPosition& b) const;

    private:
        const MemoryStore* m_store;
        const IndexDef* m_index;
    };
    using Sorted = std::set<std::int64_t, Order>;
    using Iterator = Sorted::const_iterator;

    static KeyPosition boundOf(const IndexDef& index, const Value& key, std::int64_t number);

    Sorted& sortedBy(const IndexDef& index);
    const Sorted& sortedBy(const IndexDef& index) const;
    int columnOf(const std::string& name) const;
    std::vector<Value>& rowFor(std::int64_t number, const ColumnValues& expected, const char* changedText);
    void assign(std::vector<Value>& row, const ColumnValues& values) const;
    void checkConstraints(const std::vector<Value>& row) const;
    std::vector<Value> checkedRow(const ColumnValues& values) const;
    void checkRemovals(const Movements& movements);
    std::int64_t store(std::vector<Value> row, std::int64_t number);
    // The AutoInc value among `values`; 0 when they hold none.
    std::int64_t givenNumber(const ColumnValues& values) const;
    void unlist(std::int64_t number);
    void journal(std::vector<JournalEntry> lines);
    void list(std::int64_t number);
    Count& countFor(std::int64_t count);
    const Count& countFor(std::int64_t count) const;
    Count& openCount(std::int64_t count);
    std::int64_t changeByCount(std::int64_t count, const CountColumns& columns, bool undo);
    // Writes `quantity` into the row's counted column, journalled as `kind`.
    void writeQuantity(std::int64_t number, int column, const Value& quantity, const char* kind,
                       std::vector<JournalEntry>& lines);

    std::vector<ColumnDef> m_columns;
    std::vector<IndexDef> m_indexes;
    std::vector<std::string> m_context;
    int m_numberColumn = -1;
    std::map<std::int64_t, std::vector<Value>> m_rows;
    std::vector<Sorted> m_sorted;  // parallel to m_indexes
    std::int64_t m_lastNumber = 0;
    std::int64_t m_version = 0;
    std::vector<JournalEntry> m_journal;  // oldest first
    std::int64_t m_journalPruned = 0;
    std::map<std::int64_t, Count> m_counts;  // by identity
    std::int64_t m_lastCount = 0;
};

}  // namespace engine
