// The floor on a server: plain libpq calls on the driver's own connection, running the driver's
// own read statements (the same SQL text, so the same plans), values in and out in the binary
// format and decoded straight into rows. What it leaves out is everything the dataset adds.
#include "floor.h"

#include <engine/location.h>
#include <engine/pg/pgconnection.h>
#include <engine/session.h>
#include <engine/sql/sqltable.h>
#include <stock/goodsschema.h>

#include <libpq-fe.h>

#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>

namespace bench {

namespace {

// Object ids of PostgreSQL's built-in types, the same on every server, so they can be named
// without a look-up in its catalogue.
constexpr Oid kInt8 = 20;
constexpr Oid kText = 25;
constexpr Oid kFloat8 = 701;

// One parameter in the binary format; SQL NULL when it has no bytes.
struct Parameter {
    // Used only when the statement is prepared; an execution sends just the bytes.
    Oid type;
    std::optional<std::string> bytes;
};

// PostgreSQL's binary format puts the highest byte first, whatever the client's own order. A
// 64-bit 258 becomes six zero bytes, then 1, then 2. The cast to unsigned keeps a negative
// number's bits as they are: -1 gives eight bytes of 0xFF.
template <class Integer>
std::string bigEndian(Integer value)
{
    std::string bytes;
    for (int shift = static_cast<int>(sizeof(Integer) * 8) - 8; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((static_cast<std::uint64_t>(value) >> shift) & 0xFFu);
    }
    return bytes;
}

// Reads exactly eight bytes, so the column must be int8 or float8; a narrower one would be read
// past its end. The cast to unsigned char keeps a byte of 0x80 or more from spreading its sign
// over the bytes gathered before it.
std::uint64_t fromBigEndian(const char* bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

Parameter integer(std::int64_t value)
{
    return {kInt8, bigEndian(value)};
}

// A float8 travels as its IEEE 754 bits in big-endian order. The bits are copied with memcpy, as a
// cast to an integer would convert the number instead.
Parameter real(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return {kFloat8, bigEndian(bits)};
}

Parameter text(const std::string& value)
{
    return {kText, value};
}

// The engine's value of a parameter of `type`, as the driver binds it.
Parameter parameterOf(engine::sql::SqlType type, const engine::Value& value)
{
    // A blank value is sent as NULL with the int8 type, whichever type the statement declares for
    // it; the early return also keeps blanks away from the conversions below.
    if (engine::isBlank(value)) {
        return {kInt8, std::nullopt};
    }
    switch (type) {
    case engine::sql::SqlType::Integer:
        return integer(engine::asInteger(value));
    case engine::sql::SqlType::Real:
        // The value must hold a double already: std::get throws on any other alternative, a whole
        // number included.
        return real(std::get<double>(value));
    case engine::sql::SqlType::Text:
        return text(engine::asText(value));
    }
    // Reached only if the type is none of the three named above.
    return text(engine::asText(value));
}

// NULL reads as 0. The test has to come first, because libpq gives an empty string for NULL and
// decoding would run past it.
double realAt(const PGresult* result, int row, int column)
{
    if (PQgetisnull(result, row, column) != 0) {
        return 0;
    }
    const std::uint64_t bits = fromBigEndian(PQgetvalue(result, row, column));
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// NULL comes out as an empty string here; optionalTextAt is for the columns where the two must
// stay apart.
std::string textAt(const PGresult* result, int row, int column)
{
    return {PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column))};
}

std::optional<std::string> optionalTextAt(const PGresult* result, int row, int column)
{
    if (PQgetisnull(result, row, column) != 0) {
        return std::nullopt;
    }
    return textAt(result, row, column);
}

// A record's journal lines, newest first, with the time in the text the driver reads it in.
constexpr const char* kHistorySql =
    "SELECT entry, to_char(at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), who, kind, field,"
    " old_value, new_value FROM \"Sklad.DB.journal\" WHERE record = $1 ORDER BY record DESC, entry DESC LIMIT $2";

// A connection's statements, prepared once each under a name of the floor's own.
class Statements {
public:
    explicit Statements(PGconn* connection) : m_connection(connection) {}

    // Sends the parameters and asks for the result in binary. The caller owns the PGresult and
    // must clear it; a failure throws instead, so a returned result is a good one.
    PGresult* run(const std::string& sql, const std::vector<Parameter>& parameters)
    {
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        std::vector<Oid> types;
        for (const Parameter& parameter : parameters) {
            // These pointers lead into the caller's parameters, which must stay unchanged until
            // the execution returns. The length goes beside each, since binary values have no
            // terminator.
            values.push_back(parameter.bytes ? parameter.bytes->data() : nullptr);
            lengths.push_back(parameter.bytes ? static_cast<int>(parameter.bytes->size()) : 0);
            formats.push_back(1);
            types.push_back(parameter.type);
        }
        // The look-up itself adds an entry for a new text, so the size already counts it: the
        // first statement is named floor_1. An empty name means not prepared yet. The parameter
        // types of that first run are fixed with the statement, and later runs of the same text
        // pass only values.
        std::string& name = m_names[sql];
        if (name.empty()) {
            name = "floor_" + std::to_string(m_names.size());
            check(PQprepare(m_connection, name.c_str(), sql.c_str(), static_cast<int>(types.size()), types.data()));
        }
        PGresult* result = PQexecPrepared(m_connection, name.c_str(), static_cast<int>(values.size()), values.data(),
                                          lengths.data(), formats.data(), 1);
        if (PQresultStatus(result) != PGRES_TUPLES_OK && PQresultStatus(result) != PGRES_COMMAND_OK) {
            // The status is neither of the accepted ones, so check is certain to clear the result
            // and throw.
            check(result);
        }
        return result;
    }

    // Decodes by position, not by column name: every text passed here has to select number, name,
    // quantity, price and total in that order.
    std::vector<FloorRow> rows(const std::string& sql, const std::vector<Parameter>& parameters)
    {
        PGresult* result = run(sql, parameters);
        std::vector<FloorRow> rows(static_cast<std::size_t>(PQntuples(result)));
        for (int i = 0; i < PQntuples(result); ++i) {
            FloorRow& row = rows[static_cast<std::size_t>(i)];
            row.number = static_cast<std::int64_t>(fromBigEndian(PQgetvalue(result, i, 0)));
            row.name.assign(PQgetvalue(result, i, 1), static_cast<std::size_t>(PQgetlength(result, i, 1)));
            row.kol = realAt(result, i, 2);
            row.cena = realAt(result, i, 3);
            row.itogo = realAt(result, i, 4);
        }
        PQclear(result);
        return rows;
    }

    // Takes the columns in the order kHistorySql lists them; a change to one needs the same change
    // in the other.
    std::vector<FloorJournalLine> journalLines(const std::string& sql, const std::vector<Parameter>& parameters)
    {
        PGresult* result = run(sql, parameters);
        std::vector<FloorJournalLine> lines(static_cast<std::size_t>(PQntuples(result)));
        for (int i = 0; i < PQntuples(result); ++i) {
            FloorJournalLine& line = lines[static_cast<std::size_t>(i)];
            line.entry = static_cast<std::int64_t>(fromBigEndian(PQgetvalue(result, i, 0)));
            line.at = textAt(result, i, 1);
            line.who = textAt(result, i, 2);
            line.kind = textAt(result, i, 3);
            line.field = textAt(result, i, 4);
            // An absent old or new value stays distinct from an empty text.
            line.before = optionalTextAt(result, i, 5);
            line.after = optionalTextAt(result, i, 6);
        }
        PQclear(result);
        return lines;
    }

    void command(const std::string& sql, const std::vector<Parameter>& parameters) { PQclear(run(sql, parameters)); }

    // A statement that cannot be prepared (VACUUM), with no parameters.
    void unprepared(const std::string& sql) { check(PQexec(m_connection, sql.c_str())); }

    // Takes the first column of the first row as an int8, with no test for an empty result or
    // NULL. The statement must therefore yield a row with a value, as nextval, count and an insert
    // with RETURNING do.
    std::int64_t number(const std::string& sql, const std::vector<Parameter>& parameters)
    {
        PGresult* result = run(sql, parameters);
        const auto value = static_cast<std::int64_t>(fromBigEndian(PQgetvalue(result, 0, 0)));
        PQclear(result);
        return value;
    }

private:
    // Takes over the result and clears it on both paths. Status and message are taken before that,
    // and the throw comes after it, so nothing leaks. Only PGRES_COMMAND_OK passes: a statement
    // that returns rows would count as failed, so unprepared cannot run a SELECT.
    void check(PGresult* result)
    {
        const bool failed = PQresultStatus(result) != PGRES_COMMAND_OK;
        const std::string message = PQerrorMessage(m_connection);
        PQclear(result);
        if (failed) {
            throw std::runtime_error(message);
        }
    }

    // Borrowed: nothing here closes it, and it must outlive this object.
    PGconn* m_connection;
    // From SQL text to the name of its prepared statement, which lives on the server as long as
    // the connection does.
    std::map<std::string, std::string> m_names;
};

// Reads goods in one order. Each public read only picks a direction, a starting row and whether
// that row counts; read() turns these into the driver's statement and runs it. The cursor keeps
// references to the floor's statements and table, so it must not outlive the floor.
class ServerCursor : public FloorCursor {
public:
    ServerCursor(Statements& statements, engine::sql::SqlTable& table, Order order, bool ranged)
        : m_statements(statements),
          m_table(table),
          m_order(order),
          m_ranged(ranged),
          m_index(table.indexes().at(indexOf(order)))
    {}

    std::vector<FloorRow> first(int limit) override { return read(engine::Direction::Forward, nullptr, false, limit); }
    std::vector<FloorRow> last(int limit) override { return read(engine::Direction::Backward, nullptr, false, limit); }
    std::vector<FloorRow> after(const FloorRow& row, int limit, bool inclusive) override
    {
        return read(engine::Direction::Forward, &row, inclusive, limit);
    }
    std::vector<FloorRow> before(const FloorRow& row, int limit) override
    {
        return read(engine::Direction::Backward, &row, false, limit);
    }
    // As the window's search does: from the name, before any number.
    std::vector<FloorRow> fromName(const std::string& name, int limit) override
    {
        // With the lowest possible number the start lies before all goods of that name, so of
        // three alike numbered 5, 9 and 12 none is skipped. key() takes the name only under
        // Order::Name, so the search needs a cursor in that order.
        FloorRow row;
        row.name = name;
        row.number = engine::kLowestNumber;
        return read(engine::Direction::Forward, &row, true, limit);
    }

private:
    // The goods' indexes: by number, by price ("C"), by name ("N").
    static std::size_t indexOf(Order order) { return order == Order::Number ? 0 : order == Order::Cena ? 1 : 2; }

    // The ordering value alone; read() adds the number, which tells goods with equal names or
    // prices apart.
    engine::Value key(const FloorRow& row) const
    {
        return m_order == Order::Name ? engine::Value(row.name) : engine::Value(row.cena);
    }

    // Bounds apply only when the cursor was made ranged and a range is set; otherwise the read
    // runs over the whole index. Only the bounds of the cursor's own kind are used: names for
    // Order::Name, prices for the rest.
    std::optional<engine::KeyRange> keyRange() const
    {
        if (!m_ranged || !range()) {
            return std::nullopt;
        }
        if (m_order == Order::Name) {
            return engine::KeyRange{range()->lowName, range()->highName};
        }
        return engine::KeyRange{range()->lowCena, range()->highCena};
    }

    // The statement the driver runs for the read, and its arguments as the driver binds them.
    std::vector<FloorRow> read(engine::Direction direction, const FloorRow* from, bool inclusive, int limit)
    {
        // Left empty for first and last, which start from an end of the index or of the range.
        std::optional<engine::ReadFrom> position;
        if (from != nullptr) {
            position = engine::ReadFrom{{key(*from), from->number}, inclusive};
        }
        const auto [statement, arguments] = m_table.firstStatementOf(m_index, keyRange(), direction, position, limit);
        // The argument values and the statement's declared types run in parallel; at() throws if
        // there are more arguments than types. A read whose text has come up before reuses its
        // prepared statement.
        std::vector<Parameter> parameters;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            parameters.push_back(parameterOf(statement.parameters.at(i), arguments[i]));
        }
        return m_statements.rows(statement.sql, parameters);
    }

    Statements& m_statements;
    engine::sql::SqlTable& m_table;
    Order m_order;
    bool m_ranged;
    const engine::IndexDef& m_index;
};

// The driver's writes are single statements, each its own transaction.
class ServerWriter : public FloorWriter {
public:
    explicit ServerWriter(Statements& statements) : m_statements(statements) {}

    std::optional<std::int64_t> numberAhead() override
    {
        // The table's name needs its inner quotes, or the dot would split it into schema and
        // table; the column name is taken literally. A number drawn from a sequence is never given
        // back, so one that is not used leaves a gap.
        return m_statements.number("SELECT nextval(pg_get_serial_sequence('\"Sklad.DB\"', 'Number')::regclass)", {});
    }

    std::int64_t insert(std::optional<std::int64_t> number, const std::string& name, double kol, double cena) override
    {
        // With the number known, the insert has nothing to bring back. Without it the server
        // assigns one, and RETURNING fetches it in the same round trip.
        if (number) {
            m_statements.command(
                "INSERT INTO \"Sklad.DB\" (\"Number\", \"Name\", \"Kol\", \"Cena\") VALUES ($1, $2, $3, $4)",
                {integer(*number), text(name), real(kol), real(cena)});
            return *number;
        }
        return m_statements.number(
            "INSERT INTO \"Sklad.DB\" (\"Name\", \"Kol\", \"Cena\") VALUES ($1, $2, $3) RETURNING \"Number\"",
            {text(name), real(kol), real(cena)});
    }
    // Sets the quantity outright, overwriting whatever is there. A number that matches no record
    // changes nothing and raises no error.
    void updateKol(std::int64_t number, double kol) override
    {
        m_statements.command("UPDATE \"Sklad.DB\" SET \"Kol\" = $1 WHERE \"Number\" = $2",
                             {real(kol), integer(number)});
    }
    // The server does the sum on the current value, so changes from several clients add up: from
    // 10, a +5 and a -3 give 12 in either order, with no read beforehand.
    void addKol(std::int64_t number, double change) override
    {
        m_statements.command("UPDATE \"Sklad.DB\" SET \"Kol\" = \"Kol\" + $1 WHERE \"Number\" = $2",
                             {real(change), integer(number)});
    }
    void remove(std::int64_t number) override
    {
        m_statements.command("DELETE FROM \"Sklad.DB\" WHERE \"Number\" = $1", {integer(number)});
    }

private:
    Statements& m_statements;
};

// Opens the table through the engine and runs the floor's statements on that same connection.
// Cursors and writers share one Statements object, so a text prepared by one is ready for the
// others, and none of them may outlive the floor.
class ServerFloor : public Floor {
public:
    explicit ServerFloor(const std::string& uri)
        : m_stored(engine::standardSession().open(engine::standardSession().locationOf(uri), stock::kTableName)),
          m_table(dynamic_cast<engine::sql::SqlTable&>(*m_stored)),
          m_statements(dynamic_cast<engine::PgConnection&>(m_table.connection()).handle())
    {}

    std::unique_ptr<FloorCursor> cursor(Order order, bool ranged) override
    {
        return std::make_unique<ServerCursor>(m_statements, m_table, order, ranged);
    }
    std::unique_ptr<FloorWriter> writer() override { return std::make_unique<ServerWriter>(m_statements); }
    std::int64_t highestNumber() override
    {
        // One seek at the far end of the number index; an empty table gives 0.
        const auto rows = cursor(Order::Number, false)->last(1);
        return rows.empty() ? 0 : rows.front().number;
    }
    // The engine's statements, the count and then the rows (two round trips), with the session
    // allowed to take the trigram index's matches and sort them, planned for each text; word
    // starts from their own table in the ordering's order.
    std::pair<std::vector<FloorRow>, std::int64_t> findPart(const std::string& folded, bool wordStart, Order order,
                                                            int limit, std::int64_t countUpTo) override
    {
        // The settings belong to the session, so they also hold for the driver's later statements
        // on this connection. The flag is set only after they succeed, so a failed attempt is made
        // again at the next search.
        if (!m_findSetUp) {
            m_statements.unprepared("SET enable_bitmapscan = on; SET enable_sort = on;"
                                    " SET plan_cache_mode = force_custom_plan");
            m_findSetUp = true;
        }
        // Both joined tables have a Number column, so the names need a prefix; this one picks the
        // starts table's own columns for sorting.
        const std::string row = wordStart ? "s." : "";
        // Any order but the price one sorts by folded name. The C collation compares bytes, so the
        // order does not depend on the database's locale.
        const std::string key =
            order == Order::Cena ? row + "\"Cena\"" : "sklad_fold(" + row + "\"Name\") COLLATE \"C\"";
        const std::string orderBy = " ORDER BY " + key + ", " + row + "\"Number\" LIMIT $2";
        std::string matching = "SELECT 1 FROM \"Sklad.DB.starts\" WHERE start = $1";
        std::string rows =
            "SELECT g.\"Number\", g.\"Name\", g.\"Kol\", g.\"Cena\", g.\"Itogo\" FROM \"Sklad.DB.starts\" AS s"
            " JOIN \"Sklad.DB\" AS g ON g.\"Number\" = s.\"Number\" WHERE s.start = $1"
            + orderBy;
        // A part of a word needs no join: the goods table is searched directly, and the columns
        // stay in the same order for rows().
        if (!wordStart) {
            matching = "SELECT 1 FROM \"Sklad.DB\" WHERE sklad_search_fold(\"Name\") LIKE $1";
            rows = "SELECT \"Number\", \"Name\", \"Kol\", \"Cena\", \"Itogo\" FROM \"Sklad.DB\" WHERE"
                   " sklad_search_fold(\"Name\") LIKE $1"
                   + orderBy;
        }
        // For "nail" a word start is compared with nail itself, a part with the pattern %nail%.
        const std::string argument = wordStart ? folded : "%" + folded + "%";
        // Counting stops one past the cap: with countUpTo at 1000 the inner query yields at most
        // 1001 rows, and 1001 means "more than 1000". $2 is this cap here, but the row limit in
        // the next statement.
        const std::int64_t count = m_statements.number("SELECT count(*) FROM (" + matching + " LIMIT $2) AS m",
                                                       {text(argument), integer(countUpTo + 1)});
        return {m_statements.rows(rows, {text(argument), integer(limit)}), count};
    }
    std::vector<FloorJournalLine> history(std::int64_t number, int limit) override
    {
        // The newest lines come first, so the limit drops the oldest.
        return m_statements.journalLines(kHistorySql, {integer(number), integer(limit)});
    }
    // The rows removed are vacuumed away too: left dead at the end of the number index, they
    // would slow the seeks of "last" that come after, until autovacuum came by. The indexes are
    // cleaned even though the dead rows are few, which VACUUM otherwise skips.
    void removeAfter(std::int64_t number) override
    {
        // The record with this very number stays. The delete is a transaction of its own, as it
        // must be: VACUUM refuses to run inside a transaction block.
        m_statements.command("DELETE FROM \"Sklad.DB\" WHERE \"Number\" > $1", {integer(number)});
        m_statements.unprepared("VACUUM (INDEX_CLEANUP ON) \"Sklad.DB\"");
    }
    std::int64_t lastJournalEntry() override
    {
        // On an empty journal max is NULL, which number() cannot tell from a value, hence the 0.
        // Handing the result to removeJournalAfter later removes the lines with higher entries.
        return m_statements.number("SELECT coalesce(max(entry), 0) FROM \"Sklad.DB.journal\"", {});
    }
    // Vacuumed as the records are, for the seeks of the record histories.
    void removeJournalAfter(std::int64_t entry) override
    {
        m_statements.command("DELETE FROM \"Sklad.DB.journal\" WHERE entry > $1", {integer(entry)});
        m_statements.unprepared("VACUUM (INDEX_CLEANUP ON) \"Sklad.DB.journal\"");
    }
    // The driver's own look at the notifications the server sent: no round trip.
    bool changedElsewhere() override { return m_stored->changedElsewhere(); }

private:
    // Owns the table, and with it the connection that the members below borrow; declared first, it
    // is destroyed last.
    std::unique_ptr<engine::StoredTable> m_stored;
    engine::sql::SqlTable& m_table;
    Statements m_statements;
    bool m_findSetUp = false;
};

}  // namespace

std::unique_ptr<Floor> openServerFloor(const std::string& uri)
{
    return std::make_unique<ServerFloor>(uri);
}

}  // namespace bench
