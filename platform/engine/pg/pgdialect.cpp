#include "pgdialect.h"

#include "pgschema.h"

#include <engine/sql/sqltext.h>

namespace engine {

PgDialect::PgDialect(const std::string& tableName, const std::string& numberColumn)
    : SqlDialect(sqlIdentifier(tableName), {true, true}),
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
    return {"SELECT indexrelid::regclass::text, pg_get_indexdef(indexrelid) FROM pg_index WHERE indrelid = "
                + sqlLiteral(table()) + "::regclass AND NOT indisprimary",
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

}  // namespace engine
