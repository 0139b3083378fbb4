/*
 * Runs SQL on a borrowed connection and turns SQLite's result codes into EngineError. A
 * SqliteStatement is compiled once, then goes through bind, step, column and reset for each run;
 * run and scalar do the stepping and resetting themselves. Failures of preparing, binding and
 * stepping all end in throwSqliteError with the context given at construction. The connection must
 * outlive the statement.
 */
#include "sqlitestatement.h"

#include <engine/engineerror.h>

#include <sqlite3.h>

namespace engine {

namespace {

struct Failure {
    int code;
    const char* text;
};

Failure failureOf(int rc)
{
    // The low byte is the primary code: the extended code 2067 for a unique constraint gives 19,
    // SQLITE_CONSTRAINT.
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {kTableLocked, "Table is locked by another program"};
    case SQLITE_NOTADB:
        return {kNotATable, "File is not a table of this engine"};
    case SQLITE_CORRUPT:
        return {kTableDamaged, "Table is damaged"};
    case SQLITE_CANTOPEN:
        return {kTableNotFound, "Cannot open the table file"};
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return {kAccessDenied, "Permission denied"};
    case SQLITE_READONLY:
        return {kTableReadOnly, "Table is read only"};
    case SQLITE_CONSTRAINT:
        return {kKeyViolation, "Key violation"};
    case SQLITE_FULL:
        return {kDiskFull, "The disk is full"};
    case SQLITE_PROTOCOL:
        return {kTableLocked, "The table file could not be locked (locking protocol)"};
    case SQLITE_IOERR:
        return {kWriteFailed, "The table file could not be read or written (input/output error)"};
    default:
        return {kStorage, ""};
    }
}

}  // namespace

void throwSqliteError(sqlite3* db, int rc, const std::vector<std::string>& context)
{
    const Failure failure = failureOf(rc);
    std::vector<std::string> lines = context;
    // sqlite3_errmsg describes the connection's latest failure, so no other call on it may come
    // between the failure and this one.
    const char* detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (detail != nullptr && *detail != '\0') {
        lines.insert(lines.begin(), std::string("Detail: ") + detail);
    }
    // A code without its own case keeps its low byte: 20 becomes 0x2514.
    throw EngineError(failure.code == kStorage ? (0x2500 | (rc & 0xFF)) : failure.code, failure.text, lines);
}

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql, std::vector<std::string> context)
    : m_db(db),
      m_sql(sql),
      m_context(std::move(context))
{
    // Text after the first statement is ignored. On failure m_stmt stays null, so nothing is left
    // to finalize.
    const int rc = sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        throwSqliteError(m_db, rc, m_context);
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

// Positions count from 1. A statement that has been stepped must be reset before it is bound
// again, or SQLite refuses.
void SqliteStatement::bind(int position, const Value& value)
{
    int rc = SQLITE_OK;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(m_stmt, position, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(m_stmt, position, *real);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so `value` need not outlive the call.
        rc = sqlite3_bind_text(m_stmt, position, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else {
        rc = sqlite3_bind_null(m_stmt, position);
    }
    if (rc != SQLITE_OK) {
        throwSqliteError(m_db, rc, m_context);
    }
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Resetting ends the failed run and keeps its error on the connection for the detail line.
    sqlite3_reset(m_stmt);
    throwSqliteError(m_db, rc, m_context);
}

void SqliteStatement::run()
{
    step();
    reset();
}

Value SqliteStatement::scalar()
{
    // The value is copied out before the reset, which invalidates the row. A NULL and a missing
    // row both give a blank.
    Value value = step() ? column(0) : Value();
    reset();
    return value;
}

// Indexes count from 0, unlike bind positions. Text is copied by its byte count, so embedded zeros
// survive; NULL and blobs come back blank.
Value SqliteStatement::column(int index) const
{
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(m_stmt, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, index);
    case SQLITE_TEXT:
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index)),
                           static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, index)));
    default:
        return {};
    }
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

std::uint64_t SqliteStatement::takeSteps()
{
    return static_cast<std::uint64_t>(sqlite3_stmt_status(m_stmt, SQLITE_STMTSTATUS_VM_STEP, 1));
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
    // sqlite3_reset keeps the bindings; clearing them makes a parameter not bound again NULL
    // instead of the last run's value.
    sqlite3_clear_bindings(m_stmt);
}

void execute(sqlite3* db, const char* sql, const std::vector<std::string>& context)
{
    // Runs the statements in order up to the first failure. A transaction they opened may then
    // still be open, and the caller must roll it back.
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        throwSqliteError(db, rc, context);
    }
}

}  // namespace engine
