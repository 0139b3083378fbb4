#include "sqlitetable.h"

#include "engineerror.h"
#include "lockwait.h"
#include "sqlitecollation.h"
#include "sqltext.h"

#include <sqlite3.h>

#include <algorithm>
#include <tuple>

namespace engine {

namespace {

ColumnType columnTypeOf(const std::string& declared, bool primaryKey, const std::vector<std::string>& context)
{
    if (primaryKey && declared == "INTEGER") {
        return ColumnType::AutoInc;
    }
    if (declared.rfind("VARCHAR(", 0) == 0) {
        return ColumnType::String;
    }
    if (declared == "FLOAT") {
        return ColumnType::Float;
    }
    if (declared == "CURRENCY REAL") {
        return ColumnType::Currency;
    }
    throw EngineError(kNotATable, "Unknown column type: " + declared, context);
}

int stringSize(const std::string& declared)
{
    const auto open = declared.find('(');
    return open == std::string::npos ? 0 : std::atoi(declared.c_str() + open + 1);
}

// Rows of one insertAll beyond which the indexes are built afresh rather than row by row.
constexpr std::size_t kManyRows = 10000;

// Whether a read from `from` takes every row of its key: a search for the key alone, which is
// then one seek on the key (the rows of the key, then those beyond it).
bool startsAtWholeKey(const ReadFrom& from, Direction direction)
{
    const std::int64_t before = direction == Direction::Forward ? kLowestNumber : kHighestNumber;
    return from.inclusive && from.position.number == before;
}

// A failure of the file or its locks rather than of the statement: it may leave the connection
// confused, so the connection is opened again.
bool isDiskFailure(int rc)
{
    const int primary = rc & 0xFF;
    return primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_PROTOCOL;
}

}  // namespace

void SqliteCloser::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

SqliteTable::SqliteTable(SqliteHandle db, Connector connect, std::unique_ptr<TableFileLock> lock, bool readOnly,
                         std::vector<std::string> context)
    : m_lock(std::move(lock)),
      m_db(std::move(db)),
      m_connect(std::move(connect)),
      m_readOnly(readOnly),
      m_context(std::move(context))
{
    readColumns();
    readIndexes();
    m_dataVersion = dataVersion();
}

SqliteTable::~SqliteTable()
{
    forgetStatements();
}

void SqliteTable::forgetStatements()
{
    m_readStatements.clear();
    m_statements.clear();
}

void SqliteTable::readColumns()
{
    SqliteStatement info(m_db.get(), "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)", m_context);
    info.bind(1, std::string(kRowsTable));
    while (info.step()) {
        const std::string declared = asText(info.column(1));
        ColumnDef column;
        column.name = asText(info.column(0));
        column.type = columnTypeOf(declared, asInteger(info.column(3)) == 1, m_context);
        column.size = column.type == ColumnType::String ? stringSize(declared) : 0;
        column.required = asInteger(info.column(2)) != 0;
        if (column.type == ColumnType::AutoInc) {
            m_autoIncColumn = static_cast<int>(m_columns.size());
        }
        m_columns.push_back(column);
    }
    if (m_autoIncColumn < 0) {
        throw EngineError(kNotATable, "Table has no auto-increment column", m_context);
    }
}

void SqliteTable::readIndexes()
{
    const std::string& number = m_columns[static_cast<std::size_t>(m_autoIncColumn)].name;
    m_indexes.push_back(primaryIndexOn(number));

    SqliteStatement list(m_db.get(),
                         "SELECT m.name, l.\"unique\" FROM sqlite_master m JOIN pragma_index_list(?1) l"
                         " ON l.name = m.name WHERE m.type = 'index' ORDER BY m.rowid",
                         m_context);
    list.bind(1, std::string(kRowsTable));
    while (list.step()) {
        IndexDef index = readIndex(asText(list.column(0)), number);
        index.unique = asInteger(list.column(1)) != 0;
        index.tieBreakField = number;
        m_indexes.push_back(index);
    }
}

// The index as declared, whichever layout the file has: the key columns before the row number,
// compared as the first of them is.
IndexDef SqliteTable::readIndex(const std::string& name, const std::string& numberColumn)
{
    IndexDef index;
    index.name = name;
    SqliteStatement info(m_db.get(),
                         "SELECT cid, name, \"desc\", coll FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno",
                         m_context);
    info.bind(1, name);
    std::vector<std::string> keyColumns;
    while (info.step()) {
        if (asInteger(info.column(0)) < 0) {
            index.expression = true;
        }
        if (keyColumns.empty()) {
            index.caseInsensitive = asText(info.column(3)) == kCaseInsensitiveCollation;
            index.descending = asInteger(info.column(2)) != 0;
        }
        keyColumns.push_back(asText(info.column(1)));
    }
    index.fields = declaredFields(keyColumns, numberColumn);
    return index;
}

SqliteStatement& SqliteTable::statement(const std::string& sql)
{
    auto& cached = m_statements[sql];
    if (!cached) {
        cached = std::make_unique<SqliteStatement>(m_db.get(), sql, m_context);
    }
    return *cached;
}

std::vector<std::string> SqliteTable::preparedReads() const
{
    std::vector<std::string> reads;
    const std::string fromRows = " FROM " + sqlIdentifier(kRowsTable);
    for (const auto& [sql, statement] : m_statements) {
        if (sql.rfind("SELECT", 0) == 0 && sql.find(fromRows) != std::string::npos) {
            reads.push_back(sql);
        }
    }
    return reads;
}

// Keyset SQL: the rows of the index in its order, from one end or beyond a (key, number)
// position bound to ?1 and ?2. A position in a secondary index is passed in two reads, the rows
// of the same key beyond the number, then the rows beyond the key: each is one seek on the
// index, where a single row-value comparison would seek the key alone and step over every row
// that shares it. A position before every row of its key (a search for the key) is one read
// from the key on. The collation goes on the right-hand side of comparisons so that SQLite seeks
// the index instead of scanning.
std::string SqliteTable::readSql(const IndexDef& index, const ReadShape& shape) const
{
    const bool forward = shape.direction == Direction::Forward;
    const std::string number = sqlIdentifier(index.tieBreakField);
    const std::string collate = index.caseInsensitive ? std::string(" COLLATE ") + kCaseInsensitiveCollation : "";
    const std::string key = index.primary ? number : sqlIdentifier(index.fields.front());
    const std::string order = forward ? "" : " DESC";
    const std::string beyond = forward ? ">" : "<";

    std::string columns;
    for (const ColumnDef& column : m_columns) {
        columns += (columns.empty() ? "" : ", ") + sqlIdentifier(column.name);
    }
    std::vector<std::string> conditions;
    if (shape.seek == Seek::SameKey && !index.primary) {
        conditions.push_back(key + " = ?1" + collate);
    }
    if (shape.seek == Seek::SameKey) {
        conditions.push_back(number + " " + beyond + (shape.inclusive ? "=" : "") + " ?2");
    }
    if (shape.seek == Seek::BeyondKey) {
        conditions.push_back(key + " " + beyond + (shape.inclusive ? "=" : "") + " ?1" + collate);
    }
    if (shape.ranged) {
        conditions.push_back(key + " >= ?3" + collate + " AND " + key + " <= ?4" + collate);
    }
    std::string sql = "SELECT " + columns + " FROM " + sqlIdentifier(kRowsTable);
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    }
    sql += " ORDER BY " + key + collate + order;
    if (!index.primary) {
        sql += ", " + number + order;
    }
    return sql + " LIMIT ?5";
}

bool SqliteTable::ReadShape::operator<(const ReadShape& other) const
{
    return std::tie(index, ranged, direction, seek, inclusive)
           < std::tie(other.index, other.ranged, other.direction, other.seek, other.inclusive);
}

SqliteStatement& SqliteTable::readStatement(const IndexDef& index, const ReadShape& shape)
{
    SqliteStatement*& cached = m_readStatements[shape];
    if (cached == nullptr) {
        cached = &statement(readSql(index, shape));
    }
    return *cached;
}

std::vector<Row> SqliteTable::read(const IndexDef& index, const std::optional<KeyRange>& range, Direction direction,
                                   const std::optional<ReadFrom>& from, int limit)
{
    const auto query = [&](Seek seek, bool inclusive) -> SqliteStatement& {
        return readStatement(index, {index.name, range.has_value(), direction, seek, inclusive});
    };
    if (!from) {
        return readRows(query(Seek::FromEnd, false), range, nullptr, limit);
    }
    if (!index.primary && startsAtWholeKey(*from, direction)) {
        return readRows(query(Seek::BeyondKey, true), range, &*from, limit);
    }
    std::vector<Row> rows = readRows(query(Seek::SameKey, from->inclusive), range, &*from, limit);
    if (!index.primary && static_cast<int>(rows.size()) < limit) {
        std::vector<Row> beyond =
            readRows(query(Seek::BeyondKey, false), range, &*from, limit - static_cast<int>(rows.size()));
        rows.insert(rows.end(), std::make_move_iterator(beyond.begin()), std::make_move_iterator(beyond.end()));
    }
    return rows;
}

std::vector<Row> SqliteTable::readRows(SqliteStatement& query, const std::optional<KeyRange>& range,
                                       const ReadFrom* from, int limit)
{
    if (from != nullptr) {
        query.bind(1, from->position.key);
        query.bind(2, from->position.number);
    }
    if (range) {
        query.bind(3, range->low);
        query.bind(4, range->high);
    }
    query.bind(5, static_cast<std::int64_t>(limit));

    std::vector<Row> rows;
    const LockWaitScope lockWait;
    try {
        while (query.step()) {
            Row row;
            row.values.reserve(m_columns.size());
            for (std::size_t i = 0; i < m_columns.size(); ++i) {
                row.values.push_back(query.column(static_cast<int>(i)));
            }
            row.number = asInteger(row.values[static_cast<std::size_t>(m_autoIncColumn)]);
            rows.push_back(std::move(row));
        }
    } catch (const EngineError&) {
        const int rc = sqlite3_extended_errcode(m_db.get());
        query.reset();
        if (lockWait.waitWasDeclined()) {
            throw SilentAbort();
        }
        if (isDiskFailure(rc)) {
            reconnect();
        }
        throw;
    }
    query.reset();
    m_rowsRead += rows.size();
    m_readWork += query.takeSteps();
    return rows;
}

// Runs `write` as one durable transaction. A transaction that fails on the disk leaves its
// outcome in doubt: the connection is closed and opened again before anything else, and
// `reached` then tells whether the change is in the table after all. Only when it is not is the
// failure reported, saying whether the change may still have reached the file (the data was
// written but syncing it failed, so it may reappear when the file is next recovered) or
// certainly did not.
template <class Write, class Reached>
void SqliteTable::inTransaction(Write write, Reached reached)
{
    checkWritable();
    const LockWaitScope lockWait;
    try {
        execute(m_db.get(), "BEGIN IMMEDIATE", m_context);
        write();
        execute(m_db.get(), "COMMIT", m_context);
    } catch (const EngineError& failure) {
        const int rc = sqlite3_extended_errcode(m_db.get());
        sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        if (lockWait.waitWasDeclined()) {
            throw SilentAbort();
        }
        if (!isDiskFailure(rc)) {
            throw;
        }
        if (reconnect() && reached()) {
            return;
        }
        throwSaveFailure(rc);
    }
}

bool SqliteTable::reconnect()
{
    forgetStatements();
    try {
        m_db = m_connect();
        m_dataVersion = dataVersion();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void SqliteTable::throwSaveFailure(int rc) const
{
    std::vector<std::string> lines = m_context;
    lines.insert(lines.begin(), std::string("Detail: ") + sqlite3_errstr(rc));
    if ((rc & 0xFF) == SQLITE_FULL) {
        throw EngineError(kDiskFull, "The disk is full: nothing was saved. Free some space, then save again", lines);
    }
    if (rc == SQLITE_IOERR_FSYNC || rc == SQLITE_IOERR_DIR_FSYNC) {
        throw EngineError(kWriteFailed,
                          "The table file could not be written to the disk (input/output error): the change may have "
                          "been saved. Save again once the disk works, or cancel to see what the table holds",
                          lines);
    }
    throw EngineError(kWriteFailed,
                      "The table file could not be written (input/output error): nothing was saved. Save again once "
                      "the disk works",
                      lines);
}

// Whether a row `number` holding `values` is in the table.
bool SqliteTable::holds(std::int64_t number, const ColumnValues& values)
{
    SqliteStatement& query = statement("SELECT 1 FROM " + sqlIdentifier(kRowsTable) + sameRowSql(values, 1));
    query.bind(1, number);
    bindValues(query, values, 2);
    return !isBlank(query.scalar());
}

void SqliteTable::checkWritable() const
{
    if (m_readOnly) {
        throw EngineError(kTableReadOnly, "Table is read only", m_context);
    }
}

std::string SqliteTable::numberColumn() const
{
    return sqlIdentifier(m_columns[static_cast<std::size_t>(m_autoIncColumn)].name);
}

SqliteStatement& SqliteTable::insertStatement(const ColumnValues& values)
{
    std::string names;
    std::string slots;
    for (std::size_t i = 0; i < values.size(); ++i) {
        names += (i == 0 ? "" : ", ") + sqlIdentifier(m_columns.at(static_cast<std::size_t>(values[i].column)).name);
        slots += (i == 0 ? "?" : ", ?") + std::to_string(i + 1);
    }
    if (values.empty()) {
        return statement("INSERT INTO " + sqlIdentifier(kRowsTable) + " DEFAULT VALUES");
    }
    return statement("INSERT INTO " + sqlIdentifier(kRowsTable) + " (" + names + ") VALUES (" + slots + ")");
}

void SqliteTable::bindValues(SqliteStatement& statement, const ColumnValues& values, int first)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        statement.bind(first + static_cast<int>(i), values[i].value);
    }
}

// The highest number ever given to a row: AUTOINCREMENT gives the next row the one after it.
std::int64_t SqliteTable::lastNumberGiven()
{
    SqliteStatement& query = statement("SELECT seq FROM sqlite_sequence WHERE name = ?1");
    query.bind(1, std::string(kRowsTable));
    return asInteger(query.scalar());
}

std::int64_t SqliteTable::insert(const ColumnValues& values)
{
    const ColumnValues writable = withoutColumn(values, m_autoIncColumn);
    std::int64_t number = 0;
    inTransaction(
        [&] {
            number = lastNumberGiven() + 1;
            SqliteStatement& statement = insertStatement(writable);
            bindValues(statement, writable, 1);
            statement.run();
            number = sqlite3_last_insert_rowid(m_db.get());
        },
        [&] { return holds(number, writable); });
    return number;
}

// Many rows go in faster without the indexes, which are then built again sorted, all within the
// one transaction (other programs see the new rows and the indexes together, at the commit).
// The rows are inserted as they come until there are more of them than kManyRows and than the
// table held: building the indexes again costs as much as the whole table. Numbers kept move
// AUTOINCREMENT's counter past the highest of them by themselves.
void SqliteTable::insertAll(const RowSource& rows, Numbering numbering)
{
    ColumnValues columns;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (static_cast<int>(i) != m_autoIncColumn || numbering == Numbering::Keep) {
            columns.push_back({static_cast<int>(i), {}});
        }
    }
    inTransaction(
        [&] {
            SqliteStatement& statement = insertStatement(columns);
            const auto many =
                std::max(kManyRows, static_cast<std::size_t>(std::max<std::int64_t>(lastNumberGiven(), 0)));
            std::vector<std::string> droppedIndexes;
            std::size_t inserted = 0;
            for (std::vector<Value> values; rows(values); ++inserted) {
                if (inserted == many) {
                    droppedIndexes = dropSecondaryIndexes();
                }
                for (ColumnValue& column : columns) {
                    column.value = static_cast<std::size_t>(column.column) < values.size()
                                       ? values[static_cast<std::size_t>(column.column)]
                                       : Value();
                }
                bindValues(statement, columns, 1);
                statement.run();
            }
            for (const std::string& index : droppedIndexes) {
                execute(m_db.get(), index.c_str(), m_context);
            }
        },
        [] { return false; });
}

// Drops every index but the primary key's and returns the SQL that creates each again.
std::vector<std::string> SqliteTable::dropSecondaryIndexes()
{
    SqliteStatement list(
        m_db.get(), "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL",
        m_context);
    list.bind(1, std::string(kRowsTable));
    std::vector<std::pair<std::string, std::string>> indexes;
    while (list.step()) {
        indexes.emplace_back(asText(list.column(0)), asText(list.column(1)));
    }
    list.reset();
    std::vector<std::string> creates;
    for (const auto& [name, sql] : indexes) {
        execute(m_db.get(), ("DROP INDEX " + sqlIdentifier(name)).c_str(), m_context);
        creates.push_back(sql);
    }
    return creates;
}

// "WHERE Number = ?n AND col IS ?n+1 ...": the row as it was read, compared value for value.
std::string SqliteTable::sameRowSql(const ColumnValues& expected, int first) const
{
    std::string sql = " WHERE " + numberColumn() + " = ?" + std::to_string(first);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        sql += " AND " + sqlIdentifier(m_columns.at(static_cast<std::size_t>(expected[i].column)).name) + " IS ?"
               + std::to_string(first + 1 + static_cast<int>(i));
    }
    return sql;
}

// After a write that matched no row: tells whether the row was changed or deleted meanwhile.
void SqliteTable::throwConflict(std::int64_t number, const char* changedText)
{
    SqliteStatement& exists =
        statement("SELECT 1 FROM " + sqlIdentifier(kRowsTable) + " WHERE " + numberColumn() + " = ?1");
    exists.bind(1, number);
    if (!isBlank(exists.scalar())) {
        throw EngineError(kRecordChanged, changedText, m_context);
    }
    throw EngineError(kRecordNotFound, kDeletedText, m_context);
}

void SqliteTable::update(std::int64_t number, const ColumnValues& expected, const ColumnValues& changes)
{
    const ColumnValues assigned = withoutColumn(changes, m_autoIncColumn);
    if (assigned.empty()) {
        return;
    }
    std::string assignments;
    for (std::size_t i = 0; i < assigned.size(); ++i) {
        const std::string& name = m_columns.at(static_cast<std::size_t>(assigned[i].column)).name;
        assignments += (i == 0 ? "" : ", ") + sqlIdentifier(name) + " = ?" + std::to_string(i + 1);
    }
    const int first = static_cast<int>(assigned.size()) + 1;
    const std::string sql = "UPDATE " + sqlIdentifier(kRowsTable) + " SET " + assignments + sameRowSql(expected, first);
    inTransaction(
        [&] {
            SqliteStatement& statement = this->statement(sql);
            bindValues(statement, assigned, 1);
            statement.bind(first, number);
            bindValues(statement, expected, first + 1);
            statement.run();
            if (sqlite3_changes(m_db.get()) == 0) {
                throwConflict(number, kChangedBeforeSaveText);
            }
        },
        [&] { return holds(number, withChanges(expected, assigned)); });
}

void SqliteTable::remove(std::int64_t number, const ColumnValues& expected)
{
    const std::string sql = "DELETE FROM " + sqlIdentifier(kRowsTable) + sameRowSql(expected, 1);
    inTransaction(
        [&] {
            SqliteStatement& statement = this->statement(sql);
            statement.bind(1, number);
            bindValues(statement, expected, 2);
            statement.run();
            if (sqlite3_changes(m_db.get()) == 0) {
                throwConflict(number, kChangedBeforeDeleteText);
            }
        },
        [&] { return !holds(number, {}); });
}

std::int64_t SqliteTable::dataVersion()
{
    return asInteger(statement("PRAGMA data_version").scalar());
}

bool SqliteTable::changedElsewhere()
{
    const std::int64_t version = dataVersion();
    const bool changed = version != m_dataVersion;
    m_dataVersion = version;
    return changed;
}

}  // namespace engine
