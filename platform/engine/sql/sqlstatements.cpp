/*
 * Spells the SQL for a table's reads and saves, and orders the arguments for its reads; it runs
 * nothing itself. Values are bound by position, so the order in which a statement lists its
 * parameter types is the order its arguments must follow. Reads have fixed slots, which
 * readArguments fills. Writes number their parameters as the text grows, and the dialect supplies
 * whatever differs between servers.
 */
#include "sqlstatements.h"

#include "sqltext.h"

#include <algorithm>
#include <tuple>

namespace engine::sql {

namespace {

// The separator depends on text being there already, so an empty first term would leave none
// before the second.
std::string joined(const std::vector<std::string>& terms, const char* separator)
{
    std::string text;
    for (const std::string& term : terms) {
        text += (text.empty() ? "" : separator) + term;
    }
    return text;
}

}  // namespace

// A field added to the shape that changes the SQL must join both ties, or a lookup by shape would
// take two different statements for one.
bool ReadShape::operator<(const ReadShape& other) const
{
    return std::tie(index, ranged, direction, seek, inclusive)
           < std::tie(other.index, other.ranged, other.direction, other.seek, other.inclusive);
}

SqlType sqlTypeOf(const ColumnDef& column)
{
    switch (column.type) {
    case ColumnType::AutoInc:
        return SqlType::Integer;
    case ColumnType::String:
        return SqlType::Text;
    case ColumnType::Float:
    case ColumnType::Currency:
        return SqlType::Real;
    }
    // A column type not listed above is bound as text.
    return SqlType::Text;
}

std::string createTableSql(const SqlDialect& dialect, const std::vector<ColumnDef>& columns)
{
    std::vector<std::string> declarations;
    for (const ColumnDef& column : columns) {
        declarations.push_back(dialect.columnSql(column));
    }
    return "CREATE TABLE " + dialect.table() + " (" + joined(declarations, ", ") + ")";
}

// The leading arguments are taken by value and extended, so calls can be chained. For an update
// the order is the changes, then the row number, then the expected values.
std::vector<Value> argumentsOf(const ColumnValues& values, std::vector<Value> first)
{
    for (const ColumnValue& value : values) {
        first.push_back(value.value);
    }
    return first;
}

// The number column's position is its distance from the first element, so numberColumnOf must
// return an element of this same vector, not a copy.
SqlStatements::SqlStatements(const SqlDialect& dialect, const std::vector<ColumnDef>& columns)
    : m_dialect(dialect),
      m_columns(columns),
      m_numberColumn(static_cast<int>(&numberColumnOf(columns) - columns.data()))
{}

std::string SqlStatements::columnName(int column) const
{
    return sqlIdentifier(m_columns.at(static_cast<std::size_t>(column)).name);
}

std::string SqlStatements::allColumns() const
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        names.push_back(columnName(static_cast<int>(i)));
    }
    return joined(names, ", ");
}

// Only the index's first field counts as its key. A field that matches no column falls back to the
// number column, and an index without fields throws.
const ColumnDef& SqlStatements::keyColumnOf(const IndexDef& index) const
{
    const auto key = std::find_if(m_columns.begin(), m_columns.end(),
                                  [&](const ColumnDef& column) { return column.name == index.fields.at(0); });
    return key != m_columns.end() ? *key : m_columns.at(static_cast<std::size_t>(m_numberColumn));
}

// Slots count from 1, so the list's size after adding is the new parameter's slot.
int SqlStatements::addParameter(Statement& statement, SqlType type) const
{
    statement.parameters.push_back(type);
    return static_cast<int>(statement.parameters.size());
}

Statement SqlStatements::read(const IndexDef& index, const ReadShape& shape) const
{
    const ColumnDef& keyColumn = keyColumnOf(index);
    const bool forward = shape.direction == Direction::Forward;
    const std::string number = columnName(m_numberColumn);
    const std::string key = index.primary ? number : m_dialect.keyTerm(index, keyColumn);
    const auto argument = [&](int slot) {
        return index.primary ? m_dialect.parameter(slot) : m_dialect.keyArgument(index, keyColumn, slot);
    };
    // Forward gives > or >=, backward < or <=, the second of each when the starting position
    // itself belongs to the read.
    const std::string beyond = std::string(forward ? " >" : " <") + (shape.inclusive ? "= " : " ");
    const std::string order = forward ? "" : " DESC";

    std::vector<std::string> conditions;
    // In the primary index the key is the number, so every seek but FromEnd comes down to one
    // comparison.
    if (shape.seek != Seek::FromEnd && index.primary) {
        conditions.push_back(number + beyond + m_dialect.parameter(kNumberSlot));
    } else if (shape.seek == Seek::SameKey) {
        // Going forward from key Bolt, number 7, exclusive: SameKey gives Bolt's rows from 8 on,
        // and BeyondKey gives the keys after Bolt. KeyAndNumber gets both in one read, as a pair
        // compares by its number only where the keys are equal.
        conditions.push_back(key + " = " + argument(kKeySlot));
        conditions.push_back(number + beyond + m_dialect.parameter(kNumberSlot));
    } else if (shape.seek == Seek::BeyondKey) {
        conditions.push_back(key + beyond + argument(kKeySlot));
    } else if (shape.seek == Seek::KeyAndNumber) {
        conditions.push_back("(" + key + ", " + number + ")" + beyond + "(" + argument(kKeySlot) + ", "
                             + m_dialect.parameter(kNumberSlot) + ")");
    }
    // Both ends of the range belong to it, whichever way the read goes.
    if (shape.ranged) {
        conditions.push_back(key + " >= " + argument(kLowSlot) + " AND " + key + " <= " + argument(kHighSlot));
    }
    Statement statement;
    statement.sql = "SELECT " + allColumns() + " FROM " + m_dialect.table();
    if (!conditions.empty()) {
        statement.sql += " WHERE " + joined(conditions, " AND ");
    }
    statement.sql += " ORDER BY " + (index.primary ? number : m_dialect.orderTerm(index, keyColumn)) + order;
    if (!index.primary) {
        // Equal keys are ordered by number, in the key's own direction. Without this a read
        // continued from a (key, number) position could skip or repeat rows.
        statement.sql += ", " + number + order;
    }
    statement.sql += " LIMIT " + m_dialect.parameter(kLimitSlot);
    const SqlType keyType = sqlTypeOf(keyColumn);
    // All the slots are declared even when the text uses fewer, so key, number, the two range ends
    // and limit keep their places in every shape.
    statement.parameters = {keyType, SqlType::Integer, keyType, keyType, SqlType::Integer};
    return statement;
}

// The condition may use parameter 1 alone, bound as text, because parameter 2 is the limit.
Statement SqlStatements::rowsWhere(const IndexDef& index, const std::string& condition) const
{
    const std::string number = columnName(m_numberColumn);
    std::string order = number;
    if (!index.primary) {
        order = m_dialect.orderTerm(index, keyColumnOf(index)) + ", " + number;
    }
    return {"SELECT " + allColumns() + " FROM " + m_dialect.table() + " WHERE " + condition + " ORDER BY " + order
                + " LIMIT " + m_dialect.parameter(2),
            {SqlType::Text, SqlType::Integer}};
}

// Column names carry the table's name, since the joined table may have columns of the same name.
// `other` brings its own ON clause, and the parameters are as in rowsWhere.
Statement SqlStatements::rowsJoined(const std::string& other, const std::string& condition,
                                    const std::string& order) const
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        names.push_back(m_dialect.table() + "." + columnName(static_cast<int>(i)));
    }
    return {"SELECT " + joined(names, ", ") + " FROM " + m_dialect.table() + " JOIN " + other + " WHERE " + condition
                + " ORDER BY " + order + " LIMIT " + m_dialect.parameter(2),
            {SqlType::Text, SqlType::Integer}};
}

std::vector<Value> SqlStatements::readArguments(const IndexDef& index, const std::optional<KeyRange>& range,
                                                const ReadFrom* from, int limit) const
{
    const ColumnDef& keyColumn = keyColumnOf(index);
    // Slots that are not filled keep default values: a read from the end without a range sets only
    // the last one, the limit.
    std::vector<Value> arguments(kLimitSlot);
    const auto at = [&](ReadSlot slot) -> Value& { return arguments[static_cast<std::size_t>(slot - 1)]; };
    if (from != nullptr) {
        // Keys go through keyValue so that they have the form in which keyArgument compares them.
        at(kKeySlot) = m_dialect.keyValue(index, keyColumn, from->position.key);
        at(kNumberSlot) = from->position.number;
    }
    if (range) {
        at(kLowSlot) = m_dialect.keyValue(index, keyColumn, range->low);
        at(kHighSlot) = m_dialect.keyValue(index, keyColumn, range->high);
    }
    at(kLimitSlot) = std::int64_t{limit};
    return arguments;
}

// Gives only the head of the insert, leaving statement.sql alone, so that the caller or the
// dialect decides what follows. Types and slots are added in the order of the columns.
std::string SqlStatements::insertInto(const std::vector<int>& columns, Statement& statement,
                                      std::vector<std::string>& slots) const
{
    std::vector<std::string> names;
    for (int column : columns) {
        names.push_back(columnName(column));
        const SqlType type = sqlTypeOf(m_columns.at(static_cast<std::size_t>(column)));
        slots.push_back(m_dialect.parameter(addParameter(statement, type)));
    }
    return "INSERT INTO " + m_dialect.table() + " (" + joined(names, ", ") + ")";
}

Statement SqlStatements::insert(const std::vector<int>& columns) const
{
    Statement statement;
    std::vector<std::string> slots;
    const std::string into = insertInto(columns, statement, slots);
    statement.sql = into + " VALUES (" + joined(slots, ", ") + ")";
    return statement;
}

Statement SqlStatements::numberedInsert(const ColumnValues& values) const
{
    // The number comes first, as the dialect's numberedInsert expects, and so must its argument.
    // The values must not include the number column, or it would be named twice.
    std::vector<int> columns = {m_numberColumn};
    for (const ColumnValue& value : values) {
        columns.push_back(value.column);
    }
    Statement statement;
    std::vector<std::string> slots;
    const std::string into = insertInto(columns, statement, slots);
    statement.sql = m_dialect.numberedInsert(into, slots);
    return statement;
}

// " WHERE Number = p AND col IS p+1 ...": the row as it was read, compared value for value.
std::string SqlStatements::sameRow(const ColumnValues& expected, Statement& statement) const
{
    std::string sql =
        " WHERE " + columnName(m_numberColumn) + " = " + m_dialect.parameter(addParameter(statement, SqlType::Integer));
    for (const ColumnValue& value : expected) {
        const SqlType type = sqlTypeOf(m_columns.at(static_cast<std::size_t>(value.column)));
        // A plain = is never true between two NULLs, so a row with a blank expected value would
        // not match.
        sql +=
            " AND " + m_dialect.sameValue(columnName(value.column), m_dialect.parameter(addParameter(statement, type)));
    }
    return sql;
}

// Changes no row when an expected value differs by now. With two changes and one expected value,
// SET takes parameters 1 and 2, the number 3 and the expected value 4. There must be at least one
// change, or SET has nothing to assign.
Statement SqlStatements::update(const ColumnValues& changes, const ColumnValues& expected) const
{
    Statement statement;
    std::vector<std::string> assignments;
    for (const ColumnValue& change : changes) {
        const SqlType type = sqlTypeOf(m_columns.at(static_cast<std::size_t>(change.column)));
        assignments.push_back(columnName(change.column) + " = " + m_dialect.parameter(addParameter(statement, type)));
    }
    statement.sql = "UPDATE " + m_dialect.table() + " SET " + joined(assignments, ", ");
    statement.sql += sameRow(expected, statement);
    return statement;
}

// The number is parameter 1 and the expected values follow; with none expected, the number alone
// decides.
Statement SqlStatements::remove(const ColumnValues& expected) const
{
    Statement statement;
    statement.sql = "DELETE FROM " + m_dialect.table();
    statement.sql += sameRow(expected, statement);
    return statement;
}

// Goes by number alone, so it finds the row whatever its other columns hold now.
Statement SqlStatements::lookup() const
{
    Statement statement;
    statement.sql = "SELECT " + allColumns() + " FROM " + m_dialect.table() + " WHERE " + columnName(m_numberColumn)
                    + " = " + m_dialect.parameter(addParameter(statement, SqlType::Integer));
    return statement;
}

}  // namespace engine::sql
