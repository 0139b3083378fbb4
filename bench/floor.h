#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// The floor every action is measured against: hand-written SQLite statements that fetch the
// rows the window shows, on the same file with the same connection settings, and nothing else.

// One goods row as read by a plain client.
struct FloorRow {
    std::int64_t number = 0;
    std::string name;
    double kol = 0;
    double cena = 0;
    double itogo = 0;
};

// A connection opened as the engine opens a writable table: WAL file, busy timeout,
// the case-insensitive collation, durable commits.
class FloorDb {
public:
    explicit FloorDb(const std::string& path);
    ~FloorDb();
    FloorDb(const FloorDb&) = delete;
    FloorDb& operator=(const FloorDb&) = delete;

    sqlite3* handle() const { return m_db; }
    void execute(const char* sql);
    std::int64_t highestNumber();
    // Drops the records stored after `number`, leaving the table as it was generated.
    void removeAfter(std::int64_t number);

private:
    sqlite3* m_db = nullptr;
};

class FloorQuery {
public:
    FloorQuery(FloorDb& db, const std::string& sql);
    ~FloorQuery();
    FloorQuery(const FloorQuery&) = delete;
    FloorQuery& operator=(const FloorQuery&) = delete;

    FloorQuery& bind(int position, std::int64_t value);
    FloorQuery& bind(int position, double value);
    FloorQuery& bind(int position, const std::string& value);
    // Steps through every result row, reading all five columns, and resets.
    std::vector<FloorRow> rows();
    // Runs a statement without results and resets.
    void run();

private:
    void check(int rc) const;

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

enum class Order { Number, Name, Cena };

// Keyset reads in one order, each a seek on the order's index, optionally within a range of keys.
class FloorCursor {
public:
    // Keys from low to high, both included: names in the name order, prices in the price order.
    struct Range {
        std::string lowName, highName;
        double lowCena = 0, highCena = 0;
    };
    // A ranged cursor reads within the range last set.
    FloorCursor(FloorDb& db, Order order, bool ranged = false);
    void setRange(const Range& range) { m_range = range; }

    std::vector<FloorRow> first(int limit);
    std::vector<FloorRow> last(int limit);
    std::vector<FloorRow> after(const FloorRow& row, int limit);
    std::vector<FloorRow> before(const FloorRow& row, int limit);
    // The rows from a name on: the seek of a search by name.
    std::vector<FloorRow> fromName(const std::string& name, int limit);
    // The window with `row` (or the first record after it) shown in window row `activeRow`.
    std::vector<FloorRow> around(const FloorRow& row, int activeRow, int windowRows);

private:
    FloorQuery& withRange(FloorQuery& query);
    FloorQuery& bindPosition(FloorQuery& query, const FloorRow& row);

    Order m_order;
    std::optional<Range> m_range;
    FloorQuery m_first, m_last, m_after, m_from, m_before, m_fromName;
};

// The durable single-record writes of a post or a delete.
class FloorWriter {
public:
    explicit FloorWriter(FloorDb& db);

    std::int64_t insert(const std::string& name, double kol, double cena);
    void updateKol(std::int64_t number, double kol);
    void remove(std::int64_t number);

private:
    FloorDb& m_db;
    FloorQuery m_begin, m_commit, m_insert, m_update, m_delete;
};

}  // namespace bench
