// The floor on a table file: SQLite statements on a connection opened as the engine opens a
// writable table (WAL file, busy timeout, the case-insensitive collation, durable commits),
// through SQLite's own file layer ("unix"), without the engine's buffer of log writes.
#include "floor.h"

#include <engine/sqlite/sqlitecollation.h>
#include <engine/sqlite/sqlitenameindex.h>
#include <engine/sqlite/sqlitewordstarts.h>

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <stdexcept>

namespace bench {

namespace {

// Implements the Floor interfaces with plain SQL on one SQLite connection. SqliteFloor owns the
// connection and hands its raw handle to the cursors and writers it makes, so neither may be used
// once the floor is gone. Query wraps one prepared statement: values are bound by position, a call
// steps it to its end and resets it, and the same statement serves the next call. A cursor's reads
// share one SQL pattern whose parameters ?1 to ?5 are key, number, low bound, high bound and
// limit. Failures reach the caller as std::runtime_error with SQLite's message.
constexpr int kBusyTimeoutMs = 5000;
// The column order is a contract with Query::rows(), which reads columns 0 to 4 by position; a
// statement with another column list must still give five in this order.
constexpr const char* kSelect = "SELECT Number, Name, Kol, Cena, Itogo FROM records";
// The column order is the one journalLines() reads. The WHERE fixes record to one value, so the
// rows come by entry alone, the newest first.
constexpr const char* kHistorySql = "SELECT entry, at, who, kind, field, old_value, new_value FROM journal"
                                    " WHERE record = ?1 ORDER BY record DESC, entry DESC LIMIT ?2";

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

// Keyset comparisons with the position bound to ?1 (key) and ?2 (number), in two seeks: the rows
// of the same key beyond the number, then the rows beyond the key (a row-value comparison would
// seek the key alone and step over the rows that share it).
std::string sameKeyBeyond(Order order, const char* comparison)
{
    // For Name and ">" the result is "Name = ?1 COLLATE ... AND Number > ?2"; for Number just
    // "Number > ?2", since there the number is the whole key and ?1 goes unused.
    const std::string number = std::string("Number ") + comparison + " ?2";
    if (order == Order::Number) {
        return number;
    }
    return std::string(keyOf(order)) + " = " + collated(order, "?1") + " AND " + number;
}

std::string beyondKey(Order order, const char* comparison)
{
    return std::string(keyOf(order)) + " " + comparison + " " + collated(order, "?1");
}

// Ordered by Cena, ranged, ascending, with the condition "Cena > ?1 COLLATE c", this gives "...
// WHERE Cena > ?1 COLLATE c AND Cena >= ?3 COLLATE c AND Cena <= ?4 COLLATE c ORDER BY Cena
// COLLATE c, Number LIMIT ?5". An empty condition without a range leaves out the WHERE altogether.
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
    // The sort key carries the same collation as the seeks; with another one, an index in the
    // engine's collation could not give the order and SQLite would have to sort.
    sql += " ORDER BY " + collated(order, key) + direction;
    // Number breaks ties between equal keys, in the key's own direction, so a descending read is
    // the exact reverse of an ascending one and a (key, number) position names one place in both.
    if (order != Order::Number) {
        sql += ", Number" + direction;
    }
    // Since ?5 is the highest parameter in each statement built here, SQLite accepts a binding to
    // any position from 1 to 5, even one the text does not mention. The cursor's binding helpers
    // count on that.
    return sql + " LIMIT ?5";
}

// Owns one prepared statement. Bindings survive a reset, so a reused statement keeps its former
// values until each is bound again. The bind calls return the query itself so that they chain into
// rows(), journalLines(), integer() or run().
class Query {
public:
    Query(sqlite3* db, const std::string& sql) : m_db(db)
    {
        // The persistent flag tells SQLite that the statement will be kept and reused. If
        // preparing fails, SQLite leaves the statement null, so the throwing constructor has
        // nothing to release.
        check(sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr));
    }
    ~Query() { sqlite3_finalize(m_statement); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(int position, std::int64_t value)
    {
        check(sqlite3_bind_int64(m_statement, position, value));
        return *this;
    }
    Query& bind(int position, std::optional<std::int64_t> value)
    {
        return value ? bind(position, *value) : bindNull(position);
    }
    Query& bindNull(int position)
    {
        check(sqlite3_bind_null(m_statement, position));
        return *this;
    }
    Query& bind(int position, double value)
    {
        check(sqlite3_bind_double(m_statement, position, value));
        return *this;
    }
    Query& bind(int position, const std::string& value)
    {
        // The length is passed, so the text needs no terminator, and SQLITE_TRANSIENT makes SQLite
        // copy it, so the string may be gone before the statement is stepped.
        check(sqlite3_bind_text(m_statement, position, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
        return *this;
    }

    // Steps through every result row, reading all five columns, and resets.
    std::vector<FloorRow> rows()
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
        // The reset comes before the check so that a failed read also ends and the statement can
        // run again. sqlite3_reset repeats the error of the failed step, so sqlite3_errmsg still
        // describes it.
        sqlite3_reset(m_statement);
        if (rc != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(m_db));
        }
        return rows;
    }

    // Steps through every journal line the statement gives and resets.
    std::vector<FloorJournalLine> journalLines()
    {
        std::vector<FloorJournalLine> lines;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(m_statement)) == SQLITE_ROW) {
            FloorJournalLine line;
            line.entry = sqlite3_column_int64(m_statement, 0);
            line.at = textAt(1);
            line.who = textAt(2);
            line.kind = textAt(3);
            line.field = textAt(4);
            line.before = optionalTextAt(5);
            line.after = optionalTextAt(6);
            lines.push_back(std::move(line));
        }
        sqlite3_reset(m_statement);
        if (rc != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(m_db));
        }
        return lines;
    }

    // The first column of the one row a statement gives, as an integer; resets.
    std::int64_t integer()
    {
        const int rc = sqlite3_step(m_statement);
        // The value must be taken before the reset, which ends the current row. A statement that
        // gives no row throws here too.
        const std::int64_t value = rc == SQLITE_ROW ? sqlite3_column_int64(m_statement, 0) : 0;
        sqlite3_reset(m_statement);
        if (rc != SQLITE_ROW) {
            throw std::runtime_error(sqlite3_errmsg(m_db));
        }
        return value;
    }

    // Runs a statement without results and resets.
    void run()
    {
        const int rc = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        if (rc != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(m_db));
        }
    }

private:
    std::string textAt(int column) const
    {
        return {reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column)),
                static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column))};
    }
    std::optional<std::string> optionalTextAt(int column) const
    {
        // Tells a NULL from an empty text: the first becomes nullopt, the second an empty string.
        if (sqlite3_column_type(m_statement, column) == SQLITE_NULL) {
            return std::nullopt;
        }
        return textAt(column);
    }

    // For preparing and binding only, where SQLITE_OK is the one good result; a step succeeds with
    // SQLITE_ROW or SQLITE_DONE and is checked where it is made.
    void check(int rc) const
    {
        if (rc != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(m_db));
        }
    }

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// A statement prepared at its first use, as the engine prepares its reads.
class LazyQuery {
public:
    LazyQuery(sqlite3* db, std::string sql) : m_db(db), m_sql(std::move(sql)) {}
    Query& operator*()
    {
        if (!m_query) {
            // The query then stays for the life of this object, so references handed out earlier
            // remain valid.
            m_query = std::make_unique<Query>(m_db, m_sql);
        }
        return *m_query;
    }

private:
    sqlite3* m_db;
    std::string m_sql;
    std::unique_ptr<Query> m_query;
};

// Holds one statement for each kind of read in one ordering. A cursor made with ranged set needs a
// range before its first read: an unbound ?3 or ?4 is NULL, and no row passes a comparison with
// NULL.
class SqliteCursor : public FloorCursor {
public:
    SqliteCursor(sqlite3* db, Order order, bool ranged)
        : m_order(order),
          m_first(db, readSql(order, "", false, ranged)),
          m_last(db, readSql(order, "", true, ranged)),
          m_after(db, readSql(order, sameKeyBeyond(order, ">"), false, ranged)),
          m_from(db, readSql(order, sameKeyBeyond(order, ">="), false, ranged)),
          m_before(db, readSql(order, sameKeyBeyond(order, "<"), true, ranged)),
          m_afterKey(db, readSql(order, beyondKey(order, ">"), false, ranged)),
          m_beforeKey(db, readSql(order, beyondKey(order, "<"), true, ranged)),
          m_fromName(db, readSql(order, std::string(keyOf(order)) + " >= " + collated(order, "?1"), false, ranged))
    {}

    // The limit is made an int64 explicitly, because a plain int would be ambiguous between the
    // integer and double overloads of bind.
    std::vector<FloorRow> first(int limit) override { return withRange(*m_first).bind(5, std::int64_t{limit}).rows(); }
    std::vector<FloorRow> last(int limit) override { return withRange(*m_last).bind(5, std::int64_t{limit}).rows(); }
    std::vector<FloorRow> after(const FloorRow& row, int limit, bool inclusive) override
    {
        // Only the same-key seek differs when the row itself is wanted; the seek beyond the key
        // stays strict, or rows sharing the key would come twice. Passing both by reference
        // prepares both, even if the second is then not run.
        return beyond(inclusive ? *m_from : *m_after, *m_afterKey, row, limit);
    }
    std::vector<FloorRow> before(const FloorRow& row, int limit) override
    {
        // Both statements descend, so the rows come nearest first, not in the ordering's ascending
        // sequence.
        return beyond(*m_before, *m_beforeKey, row, limit);
    }
    std::vector<FloorRow> fromName(const std::string& name, int limit) override
    {
        return withRange((*m_fromName).bind(1, name)).bind(5, std::int64_t{limit}).rows();
    }

private:
    std::vector<FloorRow> beyond(Query& sameKey, Query& beyondKey, const FloorRow& row, int limit)
    {
        std::vector<FloorRow> rows = bindPosition(sameKey, row).bind(5, std::int64_t{limit}).rows();
        // The second seek runs only for what the first left: with a limit of 50 and 3 rows of the
        // same key, it asks for 47. By Number one seek is enough, as it already covers all rows
        // beyond.
        if (m_order != Order::Number && static_cast<int>(rows.size()) < limit) {
            const std::int64_t rest = limit - static_cast<int>(rows.size());
            const auto more = bindPosition(beyondKey, row).bind(5, rest).rows();
            rows.insert(rows.end(), more.begin(), more.end());
        }
        return rows;
    }
    Query& withRange(Query& query)
    {
        if (range() && m_order == Order::Cena) {
            query.bind(3, range()->lowCena).bind(4, range()->highCena);
        } else if (range()) {
            query.bind(3, range()->lowName).bind(4, range()->highName);
        }
        return query;
    }
    Query& bindPosition(Query& query, const FloorRow& row)
    {
        if (m_order == Order::Name) {
            query.bind(1, row.name);
        } else if (m_order == Order::Cena) {
            query.bind(1, row.cena);
        }
        return withRange(query.bind(2, row.number));
    }

    Order m_order;
    LazyQuery m_first, m_last, m_after, m_from, m_before, m_afterKey, m_beforeKey, m_fromName;
};

// Each change is a transaction of its own, so its cost includes a commit. Unlike the cursor's,
// these statements are prepared at once, on construction.
class SqliteWriter : public FloorWriter {
public:
    explicit SqliteWriter(sqlite3* db)
        : m_db(db),
          m_begin(db, "BEGIN IMMEDIATE"),
          m_commit(db, "COMMIT"),
          m_insert(db, "INSERT INTO records (Number, Name, Kol, Cena) VALUES (?1, ?2, ?3, ?4)"),
          m_update(db, "UPDATE records SET Kol = ?1 WHERE Number = ?2"),
          m_add(db, "UPDATE records SET Kol = Kol + ?1 WHERE Number = ?2"),
          m_delete(db, "DELETE FROM records WHERE Number = ?1")
    {}

    std::optional<std::int64_t> numberAhead() override { return std::nullopt; }

    // A null number is the next free one.
    std::int64_t insert(std::optional<std::int64_t> number, const std::string& name, double kol, double cena) override
    {
        m_begin.run();
        m_insert.bind(1, number).bind(2, name).bind(3, kol).bind(4, cena).run();
        m_commit.run();
        // The connection remembers only its latest insert, so the number is read before another
        // one can replace it.
        return sqlite3_last_insert_rowid(m_db);
    }
    void updateKol(std::int64_t number, double kol) override
    {
        m_begin.run();
        m_update.bind(1, kol).bind(2, number).run();
        m_commit.run();
    }
    void addKol(std::int64_t number, double change) override
    {
        m_begin.run();
        m_add.bind(1, change).bind(2, number).run();
        m_commit.run();
    }
    void remove(std::int64_t number) override
    {
        m_begin.run();
        m_delete.bind(1, number).run();
        m_commit.run();
    }

private:
    sqlite3* m_db;
    Query m_begin, m_commit, m_insert, m_update, m_add, m_delete;
};

class SqliteFloor : public Floor {
public:
    explicit SqliteFloor(const std::string& path)
    {
        const std::string uri = "file:" + std::filesystem::absolute(path).string();
        const int rc =
            sqlite3_open_v2(uri.c_str(), &m_db, SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_READWRITE, "unix");
        if (rc != SQLITE_OK) {
            // A failed open can still leave a handle that has to be closed, and the message
            // belongs to it, hence the copy before closing.
            const std::string message = sqlite3_errmsg(m_db);
            sqlite3_close_v2(m_db);
            throw std::runtime_error(message);
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        // Statements that name the collation or the engine's functions fail to prepare without
        // these, so they are registered before any cursor, writer or find exists.
        engine::registerCollation(m_db);
        engine::registerNameMatch(m_db);
        engine::registerWordStarts(m_db);
        // With a WAL file, FULL syncs the log at each commit, which is what makes a commit
        // durable.
        Query(m_db, "PRAGMA synchronous = FULL").rows();
    }
    // The member queries are destroyed after this body, so their statements are still open here.
    // sqlite3_close_v2 allows that and puts off the real closing until the last one is finalized;
    // sqlite3_close would refuse.
    ~SqliteFloor() override { sqlite3_close_v2(m_db); }
    SqliteFloor(const SqliteFloor&) = delete;
    SqliteFloor& operator=(const SqliteFloor&) = delete;

    std::unique_ptr<FloorCursor> cursor(Order order, bool ranged) override
    {
        return std::make_unique<SqliteCursor>(m_db, order, ranged);
    }
    std::unique_ptr<FloorWriter> writer() override { return std::make_unique<SqliteWriter>(m_db); }
    std::int64_t highestNumber() override
    {
        const auto rows = Query(m_db, std::string(kSelect) + " ORDER BY Number DESC LIMIT 1").rows();
        return rows.empty() ? 0 : rows.front().number;
    }
    // The count from the FTS5 table; a few matches looked up and sorted, many met walking the
    // name index testing each name with the engine's function, as the engine does.
    // Three letters and more: the trigram table, its matches sorted when they are few, the
    // ordering's index walked testing each name when many. Word starts: the entries of the start
    // in the ordering's order, a seek whatever their number.
    std::pair<std::vector<FloorRow>, std::int64_t> findPart(const std::string& text, bool wordStart, Order order,
                                                            int limit, std::int64_t countUpTo) override
    {
        // A find ordered by Number goes by Name as well.
        const std::string column = order == Order::Cena ? "Cena" : "Name";
        const std::string collated = " COLLATE " + std::string(engine::kCaseInsensitiveCollation);
        // One set of statements for each pair of word start and ordering, as the SQL differs
        // between them. A null count marks a set not prepared yet.
        FindQueries& queries = m_finds[{wordStart, order}];
        if (!queries.count && wordStart) {
            // The four zeros fill the columns that rows() expects, so the count arrives as the
            // number of a single row. The inner LIMIT stops the counting early.
            queries.count = std::make_unique<Query>(
                m_db,
                "SELECT count(*), 0, 0, 0, 0 FROM (SELECT Number FROM \"records.starts\" WHERE start = ?1 LIMIT ?2)");
            queries.sorted = std::make_unique<Query>(
                m_db, "SELECT r.Number, r.Name, r.Kol, r.Cena, r.Itogo FROM \"records.starts\" AS s JOIN records AS r"
                      " ON r.Number = s.Number WHERE s.start = ?1 ORDER BY s."
                          + column + collated + ", s.Number LIMIT ?2");
        } else if (!queries.count) {
            const std::string matching = "SELECT rowid FROM \"records.names\" WHERE \"records.names\" MATCH ?1";
            const std::string ordered = " ORDER BY " + column + collated + ", Number LIMIT ?2";
            queries.count =
                std::make_unique<Query>(m_db, "SELECT count(*), 0, 0, 0, 0 FROM (" + matching + " LIMIT ?2)");
            queries.sorted =
                std::make_unique<Query>(m_db, std::string(kSelect) + " WHERE Number IN (" + matching + ")" + ordered);
            queries.tested = std::make_unique<Query>(
                m_db, std::string(kSelect) + " WHERE " + engine::nameMatchFunctionOf(false) + "(Name, ?1)" + ordered);
        }
        // Inside double quotes FTS5 takes the text as one phrase, so "ab cd" is not split into two
        // separate terms. The name-testing function gets the text without them.
        const std::string argument = wordStart ? text : "\"" + text + "\"";
        // Counts one past the threshold: with countUpTo 1000, a result of 1001 means "more than
        // 1000" and not an exact total. The caller gets this capped count.
        const std::int64_t count = queries.count->bind(1, argument).bind(2, countUpTo + 1).rows().front().number;
        Query& rows =
            wordStart || count <= countUpTo ? queries.sorted->bind(1, argument) : queries.tested->bind(1, text);
        // Here ?2 is the number of rows wanted; in the count statement it was the cap.
        return {rows.bind(2, std::int64_t{limit}).rows(), count};
    }
    std::vector<FloorJournalLine> history(std::int64_t number, int limit) override
    {
        if (!m_history) {
            m_history = std::make_unique<Query>(m_db, kHistorySql);
        }
        return m_history->bind(1, number).bind(2, std::int64_t{limit}).journalLines();
    }
    void removeAfter(std::int64_t number) override
    {
        // A one-off statement, finalized at the end of the line. Outside a transaction SQLite
        // commits it by itself.
        Query(m_db, "DELETE FROM records WHERE Number > ?1").bind(1, number).run();
    }
    std::int64_t lastJournalEntry() override
    {
        // max() over an empty journal is NULL; coalesce makes it 0, so removeJournalAfter(0) then
        // clears whatever positive entries came later.
        return Query(m_db, "SELECT coalesce(max(entry), 0) FROM journal").integer();
    }
    void removeJournalAfter(std::int64_t entry) override
    {
        Query(m_db, "DELETE FROM journal WHERE entry > ?1").bind(1, entry).run();
    }
    bool changedElsewhere() override
    {
        if (!m_dataVersion) {
            // The value of data_version changes when another connection commits to the file, not
            // for this connection's own commits, and is comparable only within one connection.
            m_dataVersion = std::make_unique<Query>(m_db, "PRAGMA data_version");
        }
        const std::int64_t version = m_dataVersion->integer();
        // The first call compares with the initial 0 and so only sets the baseline; its answer
        // says nothing about other writers. Each call also takes over the new version, so one
        // change is reported once.
        const bool changed = version != m_seenVersion;
        m_seenVersion = version;
        return changed;
    }

private:
    sqlite3* m_db = nullptr;
    std::unique_ptr<Query> m_dataVersion, m_history;
    struct FindQueries {
        std::unique_ptr<Query> count, sorted, tested;
    };
    std::map<std::pair<bool, Order>, FindQueries> m_finds;  // by word start and ordering
    std::int64_t m_seenVersion = 0;
};

}  // namespace

std::unique_ptr<Floor> openSqliteFloor(const std::string& path)
{
    return std::make_unique<SqliteFloor>(path);
}

}  // namespace bench
