/*
 * Reads and writes one PostgreSQL table over a connection it owns. Reads fetch a limited number of
 * rows in an index's order, starting at a given (key, number) position, so no cursor stays open on
 * the server between calls. Updates and deletes name the row by its number and the values it was
 * read with; zero rows changed means that somebody else got there first. Single-row writes go
 * through one wrapper that handles a lost connection, while bulk loading has its own transaction.
 * Parameter types and values are gathered separately and must stay in the same order.
 */
#include "pgtable.h"

#include "engineerror.h"
#include "pgschema.h"
#include "sqltext.h"

#include <algorithm>

namespace engine {

namespace {

// Rows of one insertAll beyond which the indexes are built afresh rather than row by row.
constexpr std::int64_t kManyRows = 10000;

const char* const kNothingSavedText =
    "Connection to the server was lost: nothing was saved. Save again once the server answers";
// For a loss whose outcome stays open: the look at the table afterwards failed too, or the
// connection went while a bulk load was being committed.
const char* const kMaybeSavedText =
    "Connection to the server was lost while saving: the change may have been saved. Save again once the server "
    "answers, or cancel to see what the table holds";

// The same failure told in other words: its context lines stay.
EngineError retold(const EngineError& error, const char* text)
{
    // The first line of the message is the failure itself and the lines after it are context.
    // "Gone\nTable: a" becomes the new text followed by "\nTable: a"; a message of one line is
    // replaced whole. The error code is kept, so callers can still tell a lost server by it.
    const std::string message = error.what();
    const auto context = message.find('\n');
    return EngineError(error.code(), text + (context == std::string::npos ? std::string() : message.substr(context)));
}

// The arguments of a row compared value for value: its number, then each value.
std::vector<Value> rowArguments(std::int64_t number, const ColumnValues& values)
{
    // The order is the one sameRowSql() numbers its parameters in: the number first, then the
    // values as they come.
    std::vector<Value> arguments = {number};
    for (const ColumnValue& value : values) {
        arguments.push_back(value.value);
    }
    return arguments;
}

// Parameters of a statement as it is built: "$1", "$2"... each with its type.
class Parameters {
public:
    std::string add(PgType type)
    {
        m_types.push_back(type);
        // Numbered by the size after the push, so the first call gives "$1" and the type of "$n"
        // is at index n - 1. The order of the calls is therefore the order in which values must be
        // bound.
        return "$" + std::to_string(m_types.size());
    }
    const std::vector<PgType>& types() const { return m_types; }

private:
    std::vector<PgType> m_types;
};

}  // namespace

PgTable::PgTable(std::unique_ptr<PgConnection> connection, const std::string& tableName)
    : m_connection(std::move(connection)),
      m_tableName(tableName),
      m_table(sqlIdentifier(tableName))
{
    // Looked up first, so that a missing table is reported as such before its columns and indexes
    // are read.
    const Value oid = pgschema::tableOid(*m_connection, tableName);
    if (isBlank(oid)) {
        throw EngineError(kTableNotFound, "Table does not exist", m_connection->context());
    }
    m_oid = asInteger(oid);
    m_columns = pgschema::readColumns(*m_connection, tableName);
    m_indexes = pgschema::readIndexes(*m_connection, tableName, m_columns);
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        // The auto-increment column is what identifies a row everywhere below: in positions,
        // comparisons, conflicts and the result of an insert.
        if (m_columns[i].type == ColumnType::AutoInc) {
            m_numberColumn = static_cast<int>(i);
        }
    }
    // Lacking any one of the three privileges makes the whole table read only, and so does a
    // server in recovery, which accepts no writes. With INSERT and UPDATE granted but not DELETE,
    // the inner condition is false and NOT turns it into true.
    m_readOnly =
        asInteger(m_connection
                      ->run("SELECT NOT (has_table_privilege($1::oid, 'INSERT') AND has_table_privilege($1::oid,"
                            " 'UPDATE') AND has_table_privilege($1::oid, 'DELETE')) OR pg_is_in_recovery()",
                            {PgType::Int8}, {oid})
                      .scalar())
        != 0;
    // Every read walks an index. For a narrow range the planner may estimate that fetching the
    // rows some other way and sorting them is cheaper; when the estimate is wrong that reads the
    // whole range, so the other ways are ruled out for this connection.
    m_connection->setUp("SET enable_seqscan = off; SET enable_bitmapscan = off; SET enable_sort = off;"
                        " SET enable_incremental_sort = off");
    // A LISTEN ends with its session, so it is given to setUp(), which repeats it on every new
    // connection.
    m_connection->setUp("LISTEN " + sqlIdentifier(pgschema::kChangesChannel));
}

const ColumnDef& PgTable::keyColumnOf(const IndexDef& index) const
{
    // Only the index's first field is looked up. When no column bears that name, the number column
    // serves as the key. An index without fields throws from at(0).
    const auto key = std::find_if(m_columns.begin(), m_columns.end(),
                                  [&](const ColumnDef& column) { return column.name == index.fields.at(0); });
    return key != m_columns.end() ? *key : m_columns.at(static_cast<std::size_t>(m_numberColumn));
}

std::string PgTable::columnName(int column) const
{
    return sqlIdentifier(m_columns.at(static_cast<std::size_t>(column)).name);
}

// Keyset SQL: the rows beyond a (key, number) position in the index's order, the index's key
// compared as the index holds it so that the server seeks the index.
PgTable::Statement PgTable::readStatement(const IndexDef& index, bool ranged, Direction direction, bool from,
                                          bool inclusive) const
{
    const bool forward = direction == Direction::Forward;
    const ColumnDef& keyColumn = keyColumnOf(index);
    const PgType keyType = pgschema::typeOf(keyColumn);
    const std::string number = columnName(m_numberColumn);
    const std::string key = pgschema::keyExpression(index, keyColumn);
    const std::string order = forward ? "" : " DESC";

    Parameters parameters;
    std::vector<std::string> conditions;
    if (from) {
        // Forward and inclusive gives " >= ", backward and exclusive gives " < ". An inclusive
        // read returns the row at the position again, an exclusive one starts after it.
        const std::string comparison = std::string(forward ? " >" : " <") + (inclusive ? "= " : " ");
        // The number alone fixes a place in the primary index. In other indexes keys may repeat,
        // so the pair is compared as a row: after ("a", 7) comes ("a", 8), then the next key.
        if (index.primary) {
            conditions.push_back(number + comparison + parameters.add(PgType::Int8));
        } else {
            // Added in a statement of its own because C++ does not fix the order in which the
            // operands of + are evaluated: two add() calls in one expression could swap their
            // numbers. The same holds for the low bound of the range.
            const std::string keyParameter = parameters.add(keyType);
            conditions.push_back("(" + key + ", " + number + ")" + comparison + "(" + keyParameter + ", "
                                 + parameters.add(PgType::Int8) + ")");
        }
    }
    if (ranged) {
        const std::string low = parameters.add(keyType);
        conditions.push_back(key + " >= " + low + " AND " + key + " <= " + parameters.add(keyType));
    }
    std::string columns;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        columns += (i == 0 ? "" : ", ") + columnName(static_cast<int>(i));
    }
    std::string sql = "SELECT " + columns + " FROM " + m_table;
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    }
    sql += " ORDER BY " + key + order;
    // Rows with equal keys need the number as a tie-break, in the same direction as the key, or
    // the order would not match the position comparison and rows could be skipped or repeated
    // between reads.
    if (!index.primary) {
        sql += ", " + number + order;
    }
    // The limit is the last parameter. A ranged read from a position in a secondary index uses $1
    // and $2 for the position, $3 and $4 for the range and $5 for the limit; a plain read from the
    // start has just $1.
    sql += " LIMIT " + parameters.add(PgType::Int8);
    return {sql, parameters.types()};
}

std::vector<Row> PgTable::read(const IndexDef& index, const std::optional<KeyRange>& range, Direction direction,
                               const std::optional<ReadFrom>& from, int limit)
{
    const Statement statement =
        readStatement(index, range.has_value(), direction, from.has_value(), from && from->inclusive);
    // Each distinct SQL text is remembered once. Values are parameters, so the texts vary only
    // with the index, the direction and which conditions are present, and the list stays short.
    if (std::find(m_reads.begin(), m_reads.end(), statement.sql) == m_reads.end()) {
        m_reads.push_back(statement.sql);
    }
    const ColumnDef& keyColumn = keyColumnOf(index);
    // Must follow readStatement() step by step: the position's key (left out for the primary
    // index), its number, the low and high bounds, the limit.
    std::vector<Value> values;
    if (from) {
        if (!index.primary) {
            values.push_back(pgschema::keyValue(index, keyColumn, from->position.key));
        }
        values.push_back(from->position.number);
    }
    if (range) {
        values.push_back(pgschema::keyValue(index, keyColumn, range->low));
        values.push_back(pgschema::keyValue(index, keyColumn, range->high));
    }
    values.push_back(std::int64_t{limit});

    const PgResult result = m_connection->run(statement.sql, statement.types, values);
    std::vector<Row> rows(static_cast<std::size_t>(result.rows()));
    for (int i = 0; i < result.rows(); ++i) {
        Row& row = rows[static_cast<std::size_t>(i)];
        row.values.reserve(m_columns.size());
        for (std::size_t column = 0; column < m_columns.size(); ++column) {
            row.values.push_back(result.value(i, static_cast<int>(column)));
        }
        // The number is among the selected columns, since the statement selects all of m_columns
        // in order; it is copied out as the row's identity.
        row.number = asInteger(row.values[static_cast<std::size_t>(m_numberColumn)]);
    }
    m_rowsRead += rows.size();
    return rows;
}

void PgTable::checkWritable() const
{
    if (m_readOnly) {
        throw EngineError(kTableReadOnly, "Table is read only", m_connection->context());
    }
}

// Runs `write`, one statement and so one transaction. Before it, a connection the server closed
// is made again. When the connection is lost while the statement runs, its outcome is unknown:
// once connected again, `reached` tells whether the change is in the table after all.
template <class Write, class Reached>
void PgTable::writeOnce(Write write, Reached reached)
{
    checkWritable();
    // Nothing of the write has been sent at this point, so a failure here can say for certain that
    // nothing was saved.
    try {
        m_connection->ensureConnected();
    } catch (const EngineError& failure) {
        throw retold(failure, kNothingSavedText);
    }
    try {
        write();
    } catch (const EngineError& failure) {
        // Any other error is the server's or throwConflict()'s own answer, so the outcome is known
        // and the error goes on unchanged.
        if (failure.code() != kServerLost) {
            throw;
        }
        bool done = false;
        // The check needs a new connection. If connecting or checking fails, the outcome stays
        // unknown and the caller is told so. If the change is found in the table, the loss is
        // swallowed and the write counts as done.
        try {
            m_connection->reconnect();
            done = reached();
        } catch (const EngineError&) {
            throw retold(failure, kMaybeSavedText);
        }
        if (!done) {
            throw retold(failure, kNothingSavedText);
        }
    }
}

// Appends a type and a value for each column in step. Called on an empty statement, it gives the
// columns $1, $2 and so on, which insert() and update() rely on when they write their slots by
// position.
void PgTable::bindColumns(const ColumnValues& values, Statement& statement, std::vector<Value>& bound) const
{
    for (const ColumnValue& value : values) {
        statement.types.push_back(pgschema::typeOf(m_columns.at(static_cast<std::size_t>(value.column))));
        bound.push_back(value.value);
    }
}

// " WHERE Number = $n AND col IS NOT DISTINCT FROM $n+1 ...": the row as it was read, compared
// value for value, its parameters numbered after those the statement has.
std::string PgTable::sameRowSql(const ColumnValues& expected, Statement& statement) const
{
    statement.types.push_back(PgType::Int8);
    std::string sql = " WHERE " + columnName(m_numberColumn) + " = $" + std::to_string(statement.types.size());
    for (const ColumnValue& value : expected) {
        statement.types.push_back(pgschema::typeOf(m_columns.at(static_cast<std::size_t>(value.column))));
        // IS NOT DISTINCT FROM treats two nulls as equal, where = would yield null and the row
        // would never match. After two assignments the number is $3 and the first expected value
        // $4.
        sql += " AND " + columnName(value.column) + " IS NOT DISTINCT FROM $" + std::to_string(statement.types.size());
    }
    return sql;
}

// With no values this asks only whether a row of that number exists; with values, whether the row
// still has exactly these.
bool PgTable::holds(std::int64_t number, const ColumnValues& values)
{
    Statement statement;
    statement.sql = "SELECT 1 FROM " + m_table + sameRowSql(values, statement);
    return m_connection->run(statement.sql, statement.types, rowArguments(number, values)).rows() > 0;
}

// Called after a write matched no row: if the number is still there, the values must have
// differed, otherwise the row is gone. It always throws.
void PgTable::throwConflict(std::int64_t number, const char* changedText)
{
    if (holds(number, {})) {
        throw EngineError(kRecordChanged, changedText, m_connection->context());
    }
    throw EngineError(kRecordNotFound, kDeletedText, m_connection->context());
}

std::int64_t PgTable::insert(const ColumnValues& values)
{
    // A number among the values is dropped, as the server assigns it; RETURNING brings it back.
    const ColumnValues given = withoutColumn(values, m_numberColumn);
    Statement statement;
    std::vector<Value> bound;
    bindColumns(given, statement, bound);
    std::string names;
    std::string slots;
    for (std::size_t i = 0; i < given.size(); ++i) {
        names += (i == 0 ? "" : ", ") + columnName(given[i].column);
        slots += (i == 0 ? "$" : ", $") + std::to_string(i + 1);
    }
    // PostgreSQL accepts no empty column list, so a row without any given value is inserted with
    // DEFAULT VALUES.
    statement.sql = "INSERT INTO " + m_table
                    + (given.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + slots + ")") + " RETURNING "
                    + columnName(m_numberColumn);
    std::int64_t number = 0;
    // The number a lost insert was given is unknown, so whether it arrived cannot be told.
    writeOnce([&] { number = asInteger(m_connection->run(statement.sql, statement.types, bound).scalar()); },
              [] { return false; });
    return number;
}

void PgTable::update(std::int64_t number, const ColumnValues& expected, const ColumnValues& changes)
{
    const ColumnValues assigned = withoutColumn(changes, m_numberColumn);
    // An UPDATE needs at least one assignment, so a change naming nothing but the number column
    // ends here without asking the server.
    if (assigned.empty()) {
        return;
    }
    Statement statement;
    std::vector<Value> bound;
    bindColumns(assigned, statement, bound);
    std::string assignments;
    for (std::size_t i = 0; i < assigned.size(); ++i) {
        assignments += (i == 0 ? "" : ", ") + columnName(assigned[i].column) + " = $" + std::to_string(i + 1);
    }
    // The assignments must be bound before sameRowSql() runs, because it numbers its parameters
    // after the types already there. The compared values are then appended to the bound ones in
    // that same order.
    statement.sql = "UPDATE " + m_table + " SET " + assignments + sameRowSql(expected, statement);
    const std::vector<Value> compared = rowArguments(number, expected);
    bound.insert(bound.end(), compared.begin(), compared.end());
    // After a lost connection the update counts as done when the row of this number holds the
    // expected values with the assigned ones applied.
    writeOnce(
        [&] {
            if (m_connection->run(statement.sql, statement.types, bound).changed() == 0) {
                throwConflict(number, kChangedBeforeSaveText);
            }
        },
        [&] { return holds(number, withChanges(expected, assigned)); });
}

void PgTable::remove(std::int64_t number, const ColumnValues& expected)
{
    Statement statement;
    statement.sql = "DELETE FROM " + m_table + sameRowSql(expected, statement);
    const std::vector<Value> bound = rowArguments(number, expected);
    // After a lost connection the delete counts as done once no row has this number, whatever the
    // values were.
    writeOnce(
        [&] {
            if (m_connection->run(statement.sql, statement.types, bound).changed() == 0) {
                throwConflict(number, kChangedBeforeDeleteText);
            }
        },
        [&] { return !holds(number, {}); });
}

// COPY in one transaction. Many rows go in faster without the secondary indexes, which are then
// built again sorted: once more rows came than kManyRows and than the table held, the rest
// follow in a second COPY with the indexes dropped (other connections wait for the commit
// meanwhile). Numbers kept move the identity past the highest of them, never back, so that
// numbers once given are not given again.
void PgTable::insertAll(const RowSource& rows, Numbering numbering)
{
    // Checked here directly, since a bulk load does not pass through writeOnce().
    checkWritable();
    std::vector<int> columns;
    std::vector<PgType> types;
    std::string names;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        // Unless numbers are kept, the number column is left out of the COPY and the server fills
        // it in.
        if (static_cast<int>(i) != m_numberColumn || numbering == Numbering::Keep) {
            columns.push_back(static_cast<int>(i));
            types.push_back(pgschema::typeOf(m_columns[i]));
            names += (names.empty() ? "" : ", ") + columnName(static_cast<int>(i));
        }
    }
    const std::string copy = "COPY " + m_table + " (" + names + ") FROM STDIN (FORMAT binary)";
    try {
        m_connection->begin();
        // The highest number stands in for the count of rows held, without counting them. A
        // highest number of 300 gives a threshold of 10000, one of 25000 gives 25000.
        const std::int64_t many = std::max(kManyRows, highestNumber());
        std::int64_t copied = 0;
        bool more = false;
        std::vector<Value> row;
        const auto next = [&](std::vector<Value>& values) {
            // Ends the first COPY before asking the source for another row, so no row is taken and
            // lost. With `more` set, the second COPY passes this test and carries on from the same
            // source.
            if (copied == many && !more) {
                more = true;
                return false;
            }
            if (!rows(row)) {
                return false;
            }
            values.clear();
            for (int column : columns) {
                const auto at = static_cast<std::size_t>(column);
                // The source's row is indexed by table column, also when the number column is
                // skipped. A row that is too short is filled up with blanks.
                values.push_back(at < row.size() ? row[at] : Value());
            }
            ++copied;
            return true;
        };
        m_connection->copyIn(copy, types, next);
        if (more) {
            const std::vector<std::string> indexes = dropSecondaryIndexes();
            m_connection->copyIn(copy, types, next);
            // SET LOCAL lasts until the transaction ends, so the larger memory serves the index
            // builds below and nothing after them.
            m_connection->execute("SET LOCAL maintenance_work_mem = '256MB'");
            for (const std::string& index : indexes) {
                m_connection->execute(index);
            }
        }
        if (numbering == Numbering::Keep) {
            keepNumbersGiven();
        }
    } catch (const EngineError& failure) {
        // Everything so far is inside the open transaction, so a loss of the connection here means
        // for certain that nothing was saved.
        m_connection->rollback();
        if (failure.code() == kServerLost) {
            throw retold(failure, kNothingSavedText);
        }
        throw;
    } catch (...) {
        // Catches what is not an EngineError, such as an exception thrown by the row source, so
        // that the transaction does not stay open.
        m_connection->rollback();
        throw;
    }
    // Kept apart from the block above because a connection lost during the commit leaves the
    // outcome unknown, which calls for the other text.
    try {
        m_connection->commit();
    } catch (const EngineError& failure) {
        if (failure.code() == kServerLost) {
            throw retold(failure, kMaybeSavedText);
        }
        throw;
    }
}

std::int64_t PgTable::highestNumber()
{
    const std::string number = columnName(m_numberColumn);
    return asInteger(
        m_connection->run("SELECT " + number + " FROM " + m_table + " ORDER BY " + number + " DESC LIMIT 1", {}, {})
            .scalar());
}

// Drops every index but the primary key's and returns the SQL that creates each again.
std::vector<std::string> PgTable::dropSecondaryIndexes()
{
    // The definitions are fetched before anything is dropped, as the server can no longer give
    // them afterwards. The cast through regclass yields a name already quoted where needed, fit to
    // go straight into DROP INDEX.
    const PgResult found = m_connection->run(
        "SELECT indexrelid::regclass::text, pg_get_indexdef(indexrelid) FROM pg_index WHERE indrelid = $1::oid"
        " AND NOT indisprimary",
        {PgType::Int8}, {m_oid});
    std::vector<std::string> creates;
    for (int i = 0; i < found.rows(); ++i) {
        m_connection->execute("DROP INDEX " + std::get<std::string>(found.value(i, 0)));
        creates.push_back(std::get<std::string>(found.value(i, 1)));
    }
    return creates;
}

void PgTable::keepNumbersGiven()
{
    // Takes the larger of the highest number in the table and the last one the sequence gave: 50
    // and 80 leave it at 80, 120 and 80 move it to 120. An unused sequence counts as 0, and an
    // empty table changes nothing. The table name is passed quoted because the server parses it as
    // an identifier, while the column name is taken literally.
    m_connection->run("SELECT setval(s, greatest(m, coalesce(pg_sequence_last_value(s), 0)))"
                      " FROM (SELECT pg_get_serial_sequence($1, $2)::regclass AS s, (SELECT max("
                          + columnName(m_numberColumn) + ") FROM " + m_table + ") AS m) AS last WHERE m IS NOT NULL",
                      {PgType::Text, PgType::Text},
                      {m_table, m_columns[static_cast<std::size_t>(m_numberColumn)].name});
}

std::string PgTable::planOf(const std::string& sql)
{
    // The statement must have been run on this connection before, since the plan is asked for by
    // its prepared name.
    const std::string name = m_connection->preparedName(sql);
    const PgResult types = m_connection->run(
        "SELECT unnest(parameter_types)::text FROM pg_prepared_statements WHERE name = $1", {PgType::Text}, {name});
    std::string arguments;
    for (int i = 0; i < types.rows(); ++i) {
        const std::string type = std::get<std::string>(types.value(i, 0));
        // EXPLAIN EXECUTE needs an argument for each parameter, so sample values are made up by
        // type. Types text, bigint, bigint give a short text, 5 and 5. Without ANALYZE the
        // statement is planned but not run.
        arguments += (i == 0 ? "" : ", ") + std::string(type == "text" ? "'м'" : type == "bigint" ? "5" : "10");
    }
    const PgResult plan = m_connection->run("EXPLAIN EXECUTE " + name + "(" + arguments + ")", {}, {});
    std::string lines;
    for (int i = 0; i < plan.rows(); ++i) {
        lines += std::get<std::string>(plan.value(i, 0)) + "\n";
    }
    return lines;
}

bool PgTable::changedElsewhere()
{
    // The channel is the same for every table, so the table's oid as text picks out the
    // announcements about this one. A connection made again also answers true, as announcements
    // may have been missed.
    return m_connection->notified(pgschema::kChangesChannel, std::to_string(m_oid));
}

}  // namespace engine
