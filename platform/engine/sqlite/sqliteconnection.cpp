/*
 * Runs SQL on one SQLite connection and turns failures of the file into exceptions that tell the
 * caller what may still stand. Calls pass through guarded, which opens a connection marked broken
 * again before the work and marks it broken when the disk fails. Inside it, run executes a kept
 * prepared statement and gathers its rows. Write transactions take the write lock at their start
 * and move the file's state on just before COMMIT. The last seen data_version is the baseline for
 * telling others' commits, and is taken anew on every reconnect.
 */
#include "sqliteconnection.h"

#include "fileidentity.h"

#include <engine/sql/lostsavetext.h>

#include <sqlite3.h>

#include <string>

namespace engine {

namespace {

// A failure of the file or its locks rather than of the statement.
bool isDiskFailure(int rc)
{
    // Extended codes keep the primary code in their low byte: SQLITE_IOERR_FSYNC is 1034, and 1034
    // & 0xFF gives 10, SQLITE_IOERR.
    const int primary = rc & 0xFF;
    return primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_PROTOCOL;
}

}  // namespace

void SqliteCloser::operator()(sqlite3* db) const
{
    // The v2 close tolerates statements not yet finalized: the connection then lingers until the
    // last of them is gone.
    sqlite3_close_v2(db);
}

SqliteConnection::SqliteConnection(SqliteHandle db, Connector connect, std::unique_ptr<TableFileLock> lock,
                                   std::vector<std::string> context)
    : SqlConnection(std::move(context)),
      m_lock(std::move(lock)),
      m_db(std::move(db)),
      m_connect(std::move(connect))
{
    // Sets the baseline for changedElsewhere. This runs outside guarded, so a failure here leaves
    // the constructor as it was thrown.
    m_dataVersion = dataVersion();
}

SqliteConnection::~SqliteConnection() = default;

// Runs a call on the connection, opening it again first after a failure of the file.
template <class Call>
auto SqliteConnection::guarded(Call call)
{
    // Reopening stands outside the try: if it fails, its own exception goes to the caller and the
    // call is not run.
    if (m_broken) {
        reconnect();
    }
    try {
        return call();
    } catch (const sql::ConnectionLost&) {
        m_broken = true;
        throw;
    } catch (const EngineError& failure) {
        // The connection's latest error code decides, not the exception. A statement's own
        // failure, such as a broken constraint, passes through and the connection stays in use.
        if (!isDiskFailure(sqlite3_extended_errcode(m_db.get()))) {
            throw;
        }
        m_broken = true;
        throw sql::ConnectionLost(failure);
    }
}

void SqliteConnection::reconnect()
{
    // The statements were prepared on the old handle, so they go before it is replaced. If
    // connecting throws, m_broken stays set and the next use tries again.
    m_statements.clear();
    m_db = m_connect();
    m_broken = false;
    m_dataVersion = dataVersion();
}

SqliteStatement& SqliteConnection::prepared(const std::string& sql)
{
    // The exact text is the key. If preparing throws, an empty entry stays behind, which the test
    // below treats as not yet prepared.
    auto& statement = m_statements[sql];
    if (!statement) {
        statement = std::make_unique<SqliteStatement>(m_db.get(), sql, context());
    }
    return *statement;
}

// Runs a statement to its end: the rows it gives, the statement reset afterwards.
std::vector<sql::SqlRow> SqliteConnection::run(const sql::Statement& statement, const std::vector<Value>& arguments)
{
    SqliteStatement& query = prepared(statement.sql);
    // SQLite numbers parameters from 1, so arguments[0] is bound to ?1.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        query.bind(static_cast<int>(i) + 1, arguments[i]);
    }
    const int columns = query.columnCount();
    std::vector<sql::SqlRow> rows;
    while (query.step()) {
        sql::SqlRow& row = rows.emplace_back();
        row.reserve(static_cast<std::size_t>(columns));
        for (int column = 0; column < columns; ++column) {
            row.push_back(query.column(column));
        }
    }
    // Outside a transaction, the reset ends the read that the statement holds open on the file.
    query.reset();
    countReadWork(query.takeSteps());
    return rows;
}

std::vector<sql::SqlRow> SqliteConnection::query(const sql::Statement& statement, const std::vector<Value>& arguments)
{
    return guarded([&] { return run(statement, arguments); });
}

// A commit that fails on the disk may or may not have reached it. A full disk fails the write
// of the log before its commit record, so that nothing of it counts.
template <class Call>
auto SqliteConnection::inDoubtOnDiskFailure(Call call)
{
    try {
        return guarded(call);
    } catch (const sql::ConnectionLost& failure) {
        // Other codes stay a plain ConnectionLost. Either way guarded has already marked the
        // connection broken.
        if (failure.code() == kWriteFailed) {
            throw sql::CommitInDoubt(failure);
        }
        throw;
    }
}

std::vector<sql::WriteResult> SqliteConnection::write(const std::vector<sql::BoundStatement>& statements)
{
    return inDoubtOnDiskFailure([&] {
        engine::execute(m_db.get(), "BEGIN IMMEDIATE", context());
        std::vector<sql::WriteResult> results;
        try {
            for (const sql::BoundStatement& statement : statements) {
                sql::WriteResult& result = results.emplace_back();
                result.rows = run(statement.statement, statement.arguments);
                // Must be read before the next statement runs. SQLite moves this count only on
                // INSERT, UPDATE and DELETE, so a SELECT after an UPDATE of one row also reports
                // 1.
                result.changed = static_cast<std::int64_t>(sqlite3_changes64(m_db.get()));
            }
            // Its outcome is not added to the results, which stay one for each statement given, in
            // the same order.
            advanceState();
            engine::execute(m_db.get(), "COMMIT", context());
        } catch (...) {
            rollback();
            throw;
        }
        return results;
    });
}

void SqliteConnection::execute(const std::string& sql)
{
    guarded([&] { engine::execute(m_db.get(), sql.c_str(), context()); });
}

void SqliteConnection::load(const sql::RowLoad& target, const std::function<bool(std::vector<Value>&)>& next)
{
    guarded([&] {
        // Opens no transaction and does not advance the state: the caller brackets the load with
        // begin and commit. Without them SQLite commits each row by itself.
        for (std::vector<Value> row; next(row);) {
            run(target.insert, row);
        }
    });
}

void SqliteConnection::begin()
{
    guarded([&] { engine::execute(m_db.get(), "BEGIN IMMEDIATE", context()); });
}

void SqliteConnection::commit()
{
    // Guarded apart from the COMMIT: a disk failure while advancing the state comes before any
    // commit, so it is not reported as in doubt.
    guarded([&] { advanceState(); });
    inDoubtOnDiskFailure([&] { engine::execute(m_db.get(), "COMMIT", context()); });
}

// Run last in every write transaction (fileidentity.h).
void SqliteConnection::advanceState()
{
    const sql::BoundStatement& advance = stateAdvance();
    run(advance.statement, advance.arguments);
}

void SqliteConnection::rollback()
{
    // SQLite ends the transaction itself after some errors, and a failed BEGIN never opened one.
    // The result of ROLLBACK is ignored so that callers can rethrow the first failure.
    if (sqlite3_get_autocommit(m_db.get()) == 0) {
        sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

std::int64_t SqliteConnection::dataVersion()
{
    return asInteger(prepared("PRAGMA data_version").scalar());
}

bool SqliteConnection::changedElsewhere()
{
    // Reconnecting takes a new baseline, so what others did meanwhile can't be told: a change is
    // assumed. If the file can't be opened, the answer is false and the connection stays broken
    // for the next call to retry.
    if (m_broken) {
        try {
            reconnect();
        } catch (const EngineError&) {
            return false;
        }
        return true;
    }
    return guarded([&] {
        const std::int64_t version = dataVersion();
        const bool changed = version != m_dataVersion;
        m_dataVersion = version;
        return changed;
    });
}

void SqliteConnection::reconnectAndFence()
{
    reconnect();
    guarded([&] {
        try {
            engine::execute(m_db.get(), "BEGIN IMMEDIATE", context());
            const std::int64_t layout = asInteger(prepared("PRAGMA user_version").scalar());
            engine::execute(m_db.get(), ("PRAGMA user_version = " + std::to_string(layout)).c_str(), context());
            advanceState();
            engine::execute(m_db.get(), "COMMIT", context());
        } catch (...) {
            rollback();
            throw;
        }
    });
}

// A full disk is told as such only where nothing stands: a commit under way may have reached the
// disk before the space ran out.
LostSave SqliteConnection::failedSave(const sql::ConnectionLost& failure, sql::SaveDoubt doubt) const
{
    // A full disk with the save in doubt falls through to the kWriteFailed text below, which does
    // not claim that nothing was saved.
    const bool full = failure.code() == kDiskFull && doubt == sql::SaveDoubt::None;
    const auto told = [&](bool undo) {
        if (full) {
            return retold(failure, kDiskFull,
                          undo ? "The disk is full: nothing was undone. Free some space, then undo again"
                               : "The disk is full: nothing was saved. Free some space, then save again");
        }
        const char* failed = doubt == sql::SaveDoubt::ThisSave
                                 ? "The table file could not be written to the disk (input/output error)"
                                 : "The table file could not be written (input/output error)";
        return retold(failure, kWriteFailed, sql::lostSaveText(failed, doubt, undo, "once the disk works"));
    };
    // Both wordings are made now, the one for a save first, then the one for an undo.
    return LostSave(told(false), told(true));
}

}  // namespace engine
