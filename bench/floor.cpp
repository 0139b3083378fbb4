#include "floor.h"

#include <engine/sqlitecollation.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace bench {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr const char* kSelect = "SELECT Number, Name, Kol, Cena, Itogo FROM records";

const char* keyOf(Order order)
{
    switch (order) {
    case Order::Number:
        return "Number";
    case Order::Name:
        return "Name";
    case Order::Cena:
        return "Cena";
    }
    return "Number";
}

// The text indexes and the price index compare with the engine's collation, so do their seeks.
std::string collated(Order order, const std::string& operand)
{
    return order == Order::Number ? operand : operand + " COLLATE " + engine::kCaseInsensitiveCollation;
}

// A keyset comparison with the position bound to ?1 (key) and ?2 (number).
std::string beyond(Order order, const char* comparison)
{
    if (order == Order::Number) {
        return std::string("Number ") + comparison + " ?2";
    }
    return std::string("(") + keyOf(order) + ", Number) " + comparison + " (" + collated(order, "?1") + ", ?2)";
}

std::string readSql(Order order, const std::string& condition, bool descending, bool ranged)
{
    const std::string key = keyOf(order);
    const std::string direction = descending ? " DESC" : "";
    std::string where = condition;
    if (ranged) {
        where += (where.empty() ? "" : " AND ") + key + " >= " + collated(order, "?3") + " AND " + key
                 + " <= " + collated(order, "?4");
    }
    std::string sql = std::string(kSelect) + (where.empty() ? "" : " WHERE " + where);
    sql += " ORDER BY " + collated(order, key) + direction;
    if (order != Order::Number) {
        sql += ", Number" + direction;
    }
    return sql + " LIMIT ?5";
}

}  // namespace

FloorDb::FloorDb(const std::string& path)
{
    const std::string uri = "file:" + std::filesystem::absolute(path).string();
    const int rc = sqlite3_open_v2(uri.c_str(), &m_db, SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_READWRITE,
                                   nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(m_db);
        sqlite3_close_v2(m_db);
        throw std::runtime_error(message);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    engine::registerCollation(m_db);
    execute("PRAGMA synchronous = FULL");
}

FloorDb::~FloorDb()
{
    sqlite3_close_v2(m_db);
}

void FloorDb::execute(const char* sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(m_db));
    }
}

std::int64_t FloorDb::highestNumber()
{
    FloorQuery highest(*this, std::string(kSelect) + " ORDER BY Number DESC LIMIT 1");
    const auto rows = highest.rows();
    return rows.empty() ? 0 : rows.front().number;
}

void FloorDb::removeAfter(std::int64_t number)
{
    FloorQuery remove(*this, "DELETE FROM records WHERE Number > ?1");
    remove.bind(1, number).run();
}

FloorQuery::FloorQuery(FloorDb& db, const std::string& sql) : m_db(db.handle())
{
    check(sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr));
}

FloorQuery::~FloorQuery()
{
    sqlite3_finalize(m_statement);
}

void FloorQuery::check(int rc) const
{
    if (rc != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(m_db));
    }
}

FloorQuery& FloorQuery::bind(int position, std::int64_t value)
{
    check(sqlite3_bind_int64(m_statement, position, value));
    return *this;
}

FloorQuery& FloorQuery::bind(int position, double value)
{
    check(sqlite3_bind_double(m_statement, position, value));
    return *this;
}

FloorQuery& FloorQuery::bind(int position, const std::string& value)
{
    check(sqlite3_bind_text(m_statement, position, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
    return *this;
}

std::vector<FloorRow> FloorQuery::rows()
{
    std::vector<FloorRow> rows;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(m_statement)) == SQLITE_ROW) {
        FloorRow row;
        row.number = sqlite3_column_int64(m_statement, 0);
        row.name.assign(reinterpret_cast<const char*>(sqlite3_column_text(m_statement, 1)),
                        static_cast<std::size_t>(sqlite3_column_bytes(m_statement, 1)));
        row.kol = sqlite3_column_double(m_statement, 2);
        row.cena = sqlite3_column_double(m_statement, 3);
        row.itogo = sqlite3_column_double(m_statement, 4);
        rows.push_back(std::move(row));
    }
    sqlite3_reset(m_statement);
    if (rc != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(m_db));
    }
    return rows;
}

void FloorQuery::run()
{
    const int rc = sqlite3_step(m_statement);
    sqlite3_reset(m_statement);
    if (rc != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(m_db));
    }
}

FloorCursor::FloorCursor(FloorDb& db, Order order, bool ranged)
    : m_order(order),
      m_first(db, readSql(order, "", false, ranged)),
      m_last(db, readSql(order, "", true, ranged)),
      m_after(db, readSql(order, beyond(order, ">"), false, ranged)),
      m_from(db, readSql(order, beyond(order, ">="), false, ranged)),
      m_before(db, readSql(order, beyond(order, "<"), true, ranged)),
      m_fromName(db, readSql(order, std::string(keyOf(order)) + " >= " + collated(order, "?1"), false,
                             ranged))
{
}

FloorQuery& FloorCursor::withRange(FloorQuery& query)
{
    if (m_range && m_order == Order::Cena) {
        query.bind(3, m_range->lowCena).bind(4, m_range->highCena);
    } else if (m_range) {
        query.bind(3, m_range->lowName).bind(4, m_range->highName);
    }
    return query;
}

FloorQuery& FloorCursor::bindPosition(FloorQuery& query, const FloorRow& row)
{
    if (m_order == Order::Name) {
        query.bind(1, row.name);
    } else if (m_order == Order::Cena) {
        query.bind(1, row.cena);
    }
    return withRange(query.bind(2, row.number));
}

std::vector<FloorRow> FloorCursor::first(int limit)
{
    return withRange(m_first).bind(5, std::int64_t{limit}).rows();
}

std::vector<FloorRow> FloorCursor::last(int limit)
{
    return withRange(m_last).bind(5, std::int64_t{limit}).rows();
}

std::vector<FloorRow> FloorCursor::after(const FloorRow& row, int limit)
{
    return bindPosition(m_after, row).bind(5, std::int64_t{limit}).rows();
}

std::vector<FloorRow> FloorCursor::before(const FloorRow& row, int limit)
{
    return bindPosition(m_before, row).bind(5, std::int64_t{limit}).rows();
}

std::vector<FloorRow> FloorCursor::fromName(const std::string& name, int limit)
{
    return withRange(m_fromName.bind(1, name)).bind(5, std::int64_t{limit}).rows();
}

std::vector<FloorRow> FloorCursor::around(const FloorRow& row, int activeRow, int windowRows)
{
    std::vector<FloorRow> after = bindPosition(m_from, row).bind(5, std::int64_t{windowRows - activeRow}).rows();
    if (after.empty()) {
        return last(windowRows);
    }
    std::vector<FloorRow> rows = before(after.front(), windowRows - static_cast<int>(after.size()));
    std::reverse(rows.begin(), rows.end());
    rows.insert(rows.end(), after.begin(), after.end());
    return rows;
}

FloorWriter::FloorWriter(FloorDb& db)
    : m_db(db),
      m_begin(db, "BEGIN IMMEDIATE"),
      m_commit(db, "COMMIT"),
      m_insert(db, "INSERT INTO records (Name, Kol, Cena) VALUES (?1, ?2, ?3)"),
      m_update(db, "UPDATE records SET Kol = ?1 WHERE Number = ?2"),
      m_delete(db, "DELETE FROM records WHERE Number = ?1")
{
}

std::int64_t FloorWriter::insert(const std::string& name, double kol, double cena)
{
    m_begin.run();
    m_insert.bind(1, name).bind(2, kol).bind(3, cena).run();
    m_commit.run();
    return sqlite3_last_insert_rowid(m_db.handle());
}

void FloorWriter::updateKol(std::int64_t number, double kol)
{
    m_begin.run();
    m_update.bind(1, kol).bind(2, number).run();
    m_commit.run();
}

void FloorWriter::remove(std::int64_t number)
{
    m_begin.run();
    m_delete.bind(1, number).run();
    m_commit.run();
}

}  // namespace bench
