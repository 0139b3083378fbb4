#include "pgdialect.h"

#include "pgcounts.h"
#include "pgnameindex.h"
#include "pgschema.h"
#include "pgwordstarts.h"

#include <engine/sql/sqltext.h>

namespace engine {

PgDialect::PgDialect(const std::string& tableName, const std::string& numberColumn, bool wordStarts)
    : SqlDialect(sqlIdentifier(tableName), {true, true}),
      m_journal(sqlIdentifier(pgschema::journalName(tableName))),
      m_counts(sqlIdentifier(pgcounts::countsName(tableName))),
      m_countLines(sqlIdentifier(pgcounts::countLinesName(tableName))),
      m_wordStarts(sqlIdentifier(pgschema::wordStartsName(tableName))),
      m_hasWordStarts(wordStarts),
      m_sequence("pg_get_serial_sequence(" + sqlLiteral(table()) + ", " + sqlLiteral(numberColumn) + ")::regclass")
{}

std::string PgDialect::parameter(int slot) const
{
    return "$" + std::to_string(slot);
}

std::string PgDialect::sameValue(const std::string& column, const std::string& parameter) const
{
    return column + " IS NOT DISTINCT FROM " + parameter;
}

std::string PgDialect::keyTerm(const IndexDef& index, const ColumnDef& key) const
{
    return pgschema::keyExpression(index, key);
}

std::string PgDialect::keyArgument(const IndexDef&, const ColumnDef&, int slot) const
{
    return parameter(slot);
}

Value PgDialect::keyValue(const IndexDef& index, const ColumnDef& key, const Value& value) const
{
    return pgschema::keyValue(index, key, value);
}

std::string PgDialect::matchingNumbers(const NameSearch& search, const std::string& name, const std::string& number,
                                       const std::string& parameter) const
{
    if (search.wordStart && m_hasWordStarts) {
        return "SELECT " + number + " FROM " + m_wordStarts + " WHERE start = " + parameter;
    }
    return "SELECT " + number + " FROM " + table() + " WHERE " + pgschema::searchCondition(search, name, parameter);
}

std::string PgDialect::nameCondition(const NameSearch& search, const std::string& name,
                                     const std::string& parameter) const
{
    return pgschema::searchCondition(search, name, parameter);
}

Value PgDialect::searchArgument(const NameSearch& search, bool) const
{
    return pgschema::searchPattern(search);
}

std::optional<sql::SqlDialect::OrderedMatches> PgDialect::wordStartsInOrder(const IndexDef& index, const ColumnDef& key,
                                                                            const std::string& number,
                                                                            const std::string& parameter) const
{
    if (!m_hasWordStarts) {
        return std::nullopt;
    }
    const std::string entry = "s." + number;
    const std::string order = index.primary ? entry : pgschema::keyExpression(index, key, "s.") + ", " + entry;
    return OrderedMatches{m_wordStarts + " AS s ON " + entry + " = " + table() + "." + number, "s.start = " + parameter,
                          order};
}

std::optional<std::string> PgDialect::beforeFind() const
{
    return "SELECT set_config('enable_bitmapscan', 'on', true), set_config('enable_sort', 'on', true),"
           " set_config('plan_cache_mode', 'force_custom_plan', true)";
}

sql::Statement PgDialect::newNumber() const
{
    return {"SELECT nextval(" + m_sequence + ")", {}};
}

// A number from the sequence is never given to another row.
std::string PgDialect::numberedInsert(const std::string& into, const std::vector<std::string>& values) const
{
    return into + " VALUES (" + sqlList(values) + ")";
}

sql::Statement PgDialect::secondaryIndexes() const
{
    return {"SELECT indexrelid::regclass::text, pg_get_indexdef(indexrelid) FROM pg_index WHERE indrelid IN ("
                + sqlLiteral(table()) + "::regclass, to_regclass(" + sqlLiteral(m_wordStarts)
                + ")) AND NOT indisprimary",
            {}};
}

// The name as regclass gives it, quoted where it needs to be.
std::string PgDialect::dropIndex(const std::string& name) const
{
    return "DROP INDEX " + name;
}

std::vector<std::string> PgDialect::beforeIndexBuild() const
{
    return {"SET LOCAL maintenance_work_mem = '256MB'"};
}

// The server's autovacuum would mark them too, but only some time after the load.
std::vector<std::string> PgDialect::afterLoad() const
{
    return {"VACUUM (ANALYZE) " + table()};
}

// The sequence moves past the highest number kept, never back, so that a number once given is
// not given again.
std::vector<std::string> PgDialect::afterNumbersKept(const ColumnDef& number) const
{
    return {"SELECT setval(" + m_sequence + ", greatest(m, coalesce(pg_sequence_last_value(" + m_sequence
            + "), 0))) FROM (SELECT max(" + sqlIdentifier(number.name) + ") AS m FROM " + table()
            + ") AS last WHERE m IS NOT NULL"};
}

std::string PgDialect::columnSql(const ColumnDef& column) const
{
    return pgschema::columnSql(column);
}

std::string PgDialect::journalTable() const
{
    return m_journal;
}

std::string PgDialect::journalTime() const
{
    return "to_char(at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";
}

// Conflicts with the row lock every save takes on the journal (and with another pruning's): it
// waits for the saves under way to commit, and those that come later wait for the pruning.
std::vector<std::string> PgDialect::beforePrune() const
{
    return {"LOCK TABLE " + m_journal + " IN SHARE ROW EXCLUSIVE MODE"};
}

std::string PgDialect::journalSince(int slot) const
{
    return "at >= (" + parameter(slot) + "::timestamp AT TIME ZONE 'UTC')";
}

// One statement: the write, and its lines only when it changed a row; it answers how many rows it
// changed. When and who the server fills in itself.
std::vector<sql::BoundStatement> PgDialect::journalled(sql::BoundStatement write,
                                                       const std::vector<JournalEntry>& lines) const
{
    const std::string values = sql::journalValues(*this, lines, write.statement, write.arguments);
    write.statement.sql = "WITH saved AS (" + write.statement.sql + " RETURNING 1), journalled AS (INSERT INTO "
                          + m_journal + " (" + sql::kJournalLineFields + ") SELECT * FROM (" + values
                          + ") AS line WHERE EXISTS (SELECT 1 FROM saved)) SELECT count(*) FROM saved";
    return {std::move(write)};
}

std::int64_t PgDialect::rowsWritten(const std::vector<sql::WriteResult>& results) const
{
    return asInteger(results.front().rows.at(0).at(0));
}

// One statement: the row locked as it now stands (whatever another session committed before),
// changed, and its lines written from what the change saw. A float8 as text is its shortest
// exact form, as journalText gives it.
std::vector<sql::BoundStatement> PgDialect::movement(const sql::MovementTarget& target, const char* kind,
                                                     const Movement& movement, const JournalEntry* note) const
{
    sql::BoundStatement moved{{{}, {sql::SqlType::Integer, sql::SqlType::Real}}, {movement.number, movement.change}};
    const std::string change =
        "UPDATE " + table() + " AS target SET " + target.column + " = coalesce(target." + target.column + ", 0) + $2";
    if (note == nullptr) {
        moved.statement.sql = change + " WHERE " + target.number + " = $1 RETURNING 1";
        return {std::move(moved)};
    }
    moved.statement.parameters.insert(moved.statement.parameters.end(), {sql::SqlType::Text, sql::SqlType::Text});
    moved.arguments.insert(moved.arguments.end(), {std::string(kind), target.field});
    const std::string noteValues = sql::journalValues(*this, {*note}, moved.statement, moved.arguments);
    moved.statement.sql = "WITH seen AS (SELECT " + target.number + ", " + target.column + " FROM " + table()
                          + " WHERE " + target.number + " = $1 FOR UPDATE), moved AS (" + change
                          + " FROM seen WHERE target." + target.number + " = seen." + target.number + " RETURNING seen."
                          + target.column + " AS was_value, target." + target.column
                          + " AS new_value), journalled AS (INSERT INTO " + m_journal + " (" + sql::kJournalLineFields
                          + ") SELECT $1, $3, $4, was_value::text, new_value::text FROM moved UNION ALL SELECT * FROM ("
                          + noteValues + ") AS note WHERE EXISTS (SELECT 1 FROM moved)) SELECT 1 FROM moved";
    return {std::move(moved)};
}

sql::BoundStatement PgDialect::journalInsert(const std::vector<JournalEntry>& lines) const
{
    sql::BoundStatement insert;
    const std::string values = sql::journalValues(*this, lines, insert.statement, insert.arguments);
    insert.statement.sql = "INSERT INTO " + m_journal + " (" + sql::kJournalLineFields + ") " + values;
    return insert;
}

std::string PgDialect::countsTable() const
{
    return m_counts;
}

std::string PgDialect::countLinesTable() const
{
    return m_countLines;
}

// Who and when the server fills in, as for the journal's lines.
sql::BoundStatement PgDialect::newCount(const std::string& title) const
{
    return {{"INSERT INTO " + countsTable() + " (title) VALUES ($1) RETURNING id, title, who, " + journalTime(),
             {sql::SqlType::Text}},
            {title}};
}

}  // namespace engine
