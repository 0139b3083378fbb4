#include "sqlitedriver.h"

#include "fileidentity.h"
#include "sqliteconnection.h"
#include "sqlitedialect.h"
#include "sqlitelayout.h"
#include "sqlitenameindex.h"
#include "sqlitewordstarts.h"
#include "tablefile.h"
#include "tablefilelock.h"
#include "valuefaults.h"

#include <engine/engineerror.h>
#include <engine/sql/journalcheck.h>
#include <engine/sql/sqltable.h>

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>

#include <filesystem>

namespace engine {

namespace {

// The rows breaking the table's rules that a check names at most.
constexpr int kFaultsTold = 100;

// Who the journal lines this program writes name: "login@host".
// Read once: the user database may be a file or a network service, and a table is opened often.
const std::string& loginAndHost()
{
    static const std::string who = [] {
        const passwd* user = ::getpwuid(::geteuid());
        std::array<char, 256> host{};
        ::gethostname(host.data(), host.size() - 1);
        return std::string(user != nullptr ? user->pw_name : std::to_string(::geteuid()).c_str()) + "@" + host.data();
    }();
    return who;
}

// Reads only: an empty or foreign file is refused without a byte written to it.
void recognise(sqlite3* db, const std::vector<std::string>& context)
{
    if (pragmaValue(db, "PRAGMA application_id", context) != kApplicationId) {
        throw EngineError(kNotATable, "File is not a table of this engine", context);
    }
    if (pragmaValue(db, "PRAGMA user_version", context) > kFormatVersion) {
        throw EngineError(kNotATable, "Table was made by a newer version of the engine", context);
    }
}

// A connection to a file recognised as a table, with the settings of a table in use.
SqliteHandle connectRecognised(const std::string& path, OpenMode mode, const std::vector<std::string>& context)
{
    SqliteHandle db = openHandle(path, mode, context);
    recognise(db.get(), context);
    if (mode == OpenMode::ReadWrite && sqlite3_db_readonly(db.get(), "main") == 0) {
        execute(db.get(), "PRAGMA synchronous = FULL", context);
    }
    return db;
}

sql::SqlDriver::Connected connectTable(const std::string& path, OpenMode mode, const std::vector<std::string>& context)
{
    auto lock = std::make_unique<TableFileLock>(path, TableFileLock::Mode::Shared, context);
    SqliteConnection::Connector connector = [path, mode, context] { return connectRecognised(path, mode, context); };
    SqliteHandle db = connector();
    sql::SqlDriver::Connected table;
    table.readOnly = mode != OpenMode::ReadWrite || sqlite3_db_readonly(db.get(), "main") == 1;
    table.definition = readDefinition(db.get(), context);
    const int layout = pragmaValue(db.get(), "PRAGMA user_version", context);
    table.hasJournal = layout >= kJournalLayout;
    table.upToDate =
        table.readOnly
        || (layout >= kFormatVersion && hasIdentity(db.get(), context) && !hasJournalTimeIndex(db.get(), context));
    table.dialect = std::make_unique<SqliteDialect>(loginAndHost(), layout >= kWordStartLayout);
    table.connection =
        std::make_unique<SqliteConnection>(std::move(db), std::move(connector), std::move(lock), context);
    return table;
}

// Copies every page of `from` into `to` in one step, so the copy is one consistent state.
void copyTable(sqlite3* from, sqlite3* to, const std::vector<std::string>& context)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (backup == nullptr) {
        throwSqliteError(to, sqlite3_errcode(to), context);
    }
    sqlite3_backup_step(backup, -1);
    const int rc = sqlite3_backup_finish(backup);
    if (rc != SQLITE_OK) {
        throwSqliteError(to, rc, context);
    }
}

// Makes `target` a copy of `from`, a table of its own: no file is left behind when copying fails.
void copyIntoNewFile(sqlite3* from, const std::string& target, FreshFile::Existing existing,
                     const std::vector<std::string>& context)
{
    makeWholeFile(
        target, existing,
        [from, &context](sqlite3* copy) {
            copyTable(from, copy, context);
            giveIdentity(copy, IdentityChange::Renew, context);
        },
        context);
}

// The log of the table file at `path` into the file and gone, so that none is left beside a copy
// that takes the table's place: the table stays whole until then. A table too damaged for that
// keeps its log, which the copy then refuses as another table's.
void checkpointAway(const std::string& path, const std::vector<std::string>& context)
{
    try {
        const SqliteHandle table = openHandle(path, OpenMode::ReadWrite, context);
        execute(table.get(), "PRAGMA wal_checkpoint(TRUNCATE)", context);
    } catch (const EngineError&) {
        // too damaged to be read: its log stays
    }
}

// A name beside the table for the copy kept before an upgrade: "Sklad.DB.layout-1.bak", or with
// a number added when that is taken by the copy of an earlier attempt.
std::string upgradeBackupPath(const std::string& path, int layout)
{
    const std::string stem = path + ".layout-" + std::to_string(layout);
    std::error_code error;
    std::string candidate = stem + ".bak";
    for (int attempt = 2; std::filesystem::exists(candidate, error); ++attempt) {
        candidate = stem + "." + std::to_string(attempt) + ".bak";
    }
    return candidate;
}

// A table file of an older layout is brought to today's at its first writable open that no
// other program shares: a copy of it is made beside it first, then one transaction rebuilds its
// indexes. When that cannot be done now (another program has the table open, no room for the
// copy or the indexes) the file stays as it is: every layout holds and reads the same rows.
void upgrade(const std::string& path, int layout, const std::vector<std::string>& context)
{
    const std::string backup = upgradeBackupPath(path, layout);
    try {
        const TableFileLock lock(path, TableFileLock::Mode::Exclusive, context);
        const SqliteHandle db = openHandle(path, OpenMode::ReadWrite, context);
        copyIntoNewFile(db.get(), backup, FreshFile::Existing::Refuse, context);
        const TableDefinition definition = readDefinition(db.get(), context);
        upgradeLayout(db.get(), definition, layout, context);
    } catch (const EngineError&) {
        std::error_code error;
        std::filesystem::remove(backup, error);
    }
}

// Gives a table file that can be written now its identity and state where it has none, drops the
// index its journal no longer keeps, and tells its layout: today's when it cannot be written.
int updatedLayout(const std::string& path, const std::vector<std::string>& context)
{
    const SqliteHandle db = connectRecognised(path, OpenMode::ReadWrite, context);
    if (sqlite3_db_readonly(db.get(), "main") != 0) {
        return kFormatVersion;
    }
    if (!hasIdentity(db.get(), context)) {
        changeFile(
            db.get(), [&] { giveIdentity(db.get(), IdentityChange::WhereMissing, context); }, context);
    }
    if (hasJournalTimeIndex(db.get(), context)) {
        dropJournalTimeIndex(db.get(), context);
    }
    return pragmaValue(db.get(), "PRAGMA user_version", context);
}

// What SQLite's own check of the file finds wrong, one line each.
std::vector<std::string> integrityFaults(sqlite3* db, const std::vector<std::string>& context)
{
    SqliteStatement check(db, "PRAGMA integrity_check", context);
    std::vector<std::string> faults;
    while (check.step()) {
        const Value line = check.column(0);
        if (const auto* text = std::get_if<std::string>(&line); text != nullptr && *text != "ok") {
            faults.push_back(*text);
        }
    }
    check.reset();
    return faults;
}

// Where the name index of a file whose rows and index tables are sound disagrees with the rows.
// FTS5's check is a statement of the write kind (it writes nothing): a file that this program
// cannot write now (a clerk who may only read it) is not compared.
std::vector<std::string> nameIndexRowFaultsOf(const std::string& path, const std::vector<std::string>& context)
{
    const std::string directory = std::filesystem::path(path).parent_path().string();
    if (::access(path.c_str(), W_OK) != 0 || ::access(directory.empty() ? "." : directory.c_str(), W_OK) != 0) {
        return {};
    }
    const SqliteHandle db = connectRecognised(path, OpenMode::ReadWrite, context);
    if (sqlite3_db_readonly(db.get(), "main") != 0) {
        return {};
    }
    return nameIndexRowFaults(db.get(), context);
}

// Refuses a table whose file is missing.
void requireTableFile(const std::string& path, const std::vector<std::string>& context)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        throw EngineError(kTableNotFound, "Table does not exist", context);
    }
}

// Opens the table file at `path` in `directory`: for writing where it can be written.
sql::SqlDriver::Connected connectFile(const std::string& directory, const std::string& path,
                                      const std::vector<std::string>& context)
{
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) {
        throw EngineError(kDirectoryNotFound, "Directory does not exist", context);
    }
    requireTableFile(path, context);
    if (::access(path.c_str(), R_OK) != 0) {
        throw EngineError(kAccessDenied, "Permission denied", context);
    }
    refuseForeignLog(path, context);
    const bool writable = ::access(path.c_str(), W_OK) == 0 && ::access(directory.c_str(), W_OK) == 0;
    if (writable) {
        return connectTable(path, OpenMode::ReadWrite, context);
    }
    try {
        return connectTable(path, OpenMode::ReadOnly, context);
    } catch (const EngineError& failure) {
        // A WAL table whose shared-memory file cannot be created or written cannot be read
        // through it: SQLite reports that as a failed open or as a read-only database.
        if (failure.code() != kTableNotFound && failure.code() != kTableReadOnly) {
            throw;
        }
        return connectTable(path, OpenMode::Immutable, context);
    }
}

// A failed open leaves no file behind that it made, unless another program opened the table
// meanwhile and uses them.
void removeMadeWhenAlone(const SideFiles& sideFiles, const std::string& path)
{
    try {
        const TableFileLock alone(path, TableFileLock::Mode::Exclusive, {});
        sideFiles.removeMade();
    } catch (const EngineError&) {
        // another program has the table open now: the files are its own
    }
}

// Runs `read`, which opens the table file at `path` and closes it again, then removes the log
// and shared-memory files that reading made beside the file (a read-only connection cannot),
// unless another program has the table open by then.
template <class Read>
void readingLeavesNothing(const std::string& path, Read read)
{
    const SideFiles sideFiles(path);
    try {
        read();
    } catch (...) {
        removeMadeWhenAlone(sideFiles, path);
        throw;
    }
    removeMadeWhenAlone(sideFiles, path);
}

// What a check finds wrong in the table file: its storage and indexes (SQLite's own check), the
// rows breaking the table's rules, then the goods against their journal lines, all read from one
// state of the file; then the name index against the goods.
std::vector<std::string> faultsIn(const std::string& path, const std::vector<std::string>& context)
{
    auto lock = std::make_unique<TableFileLock>(path, TableFileLock::Mode::Shared, context);
    SqliteConnection::Connector connector = [path, context] {
        return connectRecognised(path, OpenMode::ReadOnly, context);
    };
    SqliteConnection connection(connector(), connector, std::move(lock), context);
    connection.execute("BEGIN");
    const TableDefinition definition = readDefinition(connection.handle(), context);
    std::vector<std::string> faults = integrityFaults(connection.handle(), context);
    for (std::string& fault : valueFaults(connection.handle(), kRowsTable, definition.columns, kFaultsTold, context)) {
        faults.push_back(std::move(fault));
    }
    const int layout = pragmaValue(connection.handle(), "PRAGMA user_version", context);
    if (faults.empty() && layout >= kJournalLayout) {
        faults = sql::journalFaults(connection, SqliteDialect(), definition.columns);
    }
    if (faults.empty() && layout >= kWordStartLayout) {
        faults = nameIndexObjectFaults(connection.handle(), definition, context);
    }
    connection.rollback();
    if (faults.empty() && layout >= kWordStartLayout) {
        faults = nameIndexRowFaultsOf(path, context);
    }
    return faults;
}

// Puts a copy of the backup at `source` in place of the table file at `path`, which no program
// may have open.
void restoreFrom(const std::string& source, const std::string& path, const std::vector<std::string>& context)
{
    const TableFileLock backupLock(source, TableFileLock::Mode::Shared, context);
    const SqliteHandle backup = connectRecognised(source, OpenMode::ReadOnly, context);
    readDefinition(backup.get(), context);
    std::error_code error;
    std::unique_ptr<TableFileLock> lock;
    if (std::filesystem::exists(path, error)) {
        lock = std::make_unique<TableFileLock>(path, TableFileLock::Mode::Exclusive, context);
    }
    if (lock) {
        checkpointAway(path, context);
    }
    copyIntoNewFile(backup.get(), path, FreshFile::Existing::Replace, context);
}

std::vector<std::string> contextOf(const Location& location, const std::string& tableName)
{
    return {"Directory: " + location.address, "Table: " + tableName};
}

std::string pathOf(const Location& location, const std::string& tableName)
{
    return (std::filesystem::path(location.address) / tableName).string();
}

}  // namespace

SqliteDriver::SqliteDriver() : SqlDriver(kName)
{
    const int rc = sqlite3_initialize();
    if (rc != SQLITE_OK) {
        throw EngineInitError(rc);
    }
}

std::optional<Location> SqliteDriver::locate(const std::string& text) const
{
    return Location{kName, text};
}

sql::SqlDriver::Connected SqliteDriver::connect(const Location& location, const std::string& tableName)
{
    const std::string path = pathOf(location, tableName);
    const std::vector<std::string> context = contextOf(location, tableName);
    const SideFiles sideFiles(path);
    try {
        return connectFile(location.address, path, context);
    } catch (const EngineError& failure) {
        removeMadeWhenAlone(sideFiles, path);
        if (const std::optional<EngineError> full = toldAsFullDisk(failure, location.address)) {
            throw *full;
        }
        throw;
    }
}

std::unique_ptr<StoredTable> SqliteDriver::openChecked(const Location& location, const std::string& tableName,
                                                       const OpenCheck& check)
{
    Connected connected = connect(location, tableName);
    const bool upToDate = connected.upToDate;
    std::unique_ptr<StoredTable> table = tableOf(std::move(connected));
    if (check) {
        check(*table);
    }
    if (upToDate) {
        return table;
    }
    const std::string path = pathOf(location, tableName);
    const std::vector<std::string> context = contextOf(location, tableName);
    const int layout = updatedLayout(path, context);
    if (layout >= kFormatVersion) {
        return table;
    }
    table.reset();
    upgrade(path, layout, context);
    return TableDriver::openChecked(location, tableName, check);
}

void SqliteDriver::create(const Location& location, const std::string& tableName, const std::vector<ColumnDef>& columns,
                          const std::vector<IndexDef>& indexes)
{
    const std::string path = pathOf(location, tableName);
    const std::vector<std::string> context = {"Table: " + path};
    std::error_code error;
    if (!std::filesystem::is_directory(location.address, error)) {
        throw EngineError(kDirectoryNotFound, "Directory does not exist", context);
    }
    if (std::filesystem::exists(path, error)) {
        throw EngineError(kWriteFailed, "A file of that name already exists", context);
    }
    std::string sql = "BEGIN; PRAGMA application_id = " + std::to_string(kApplicationId) + "; PRAGMA user_version = "
                      + std::to_string(kFormatVersion) + "; " + sql::createTableSql(SqliteDialect(), columns) + ";"
                      + createJournalSql() + ";" + createCountsSql() + ";";
    for (const IndexDef& index : indexes) {
        if (!index.primary) {
            sql += createIndexSql(index, columns) + ";";
        }
    }
    sql += createNameIndexSql({columns, indexes});
    makeWholeFile(
        path, FreshFile::Existing::Refuse,
        [&sql, &context](sqlite3* db) {
            execute(db, "PRAGMA journal_mode = WAL", context);
            execute(db, sql.c_str(), context);
            giveIdentity(db, IdentityChange::Renew, context);
            execute(db, "COMMIT", context);
        },
        context);
}

void SqliteDriver::check(const Location& location, const std::string& tableName)
{
    const std::string path = pathOf(location, tableName);
    const std::vector<std::string> context = {"Table: " + path};
    requireTableFile(path, context);
    refuseForeignLog(path, context);
    std::vector<std::string> faults;
    readingLeavesNothing(path, [&] { faults = faultsIn(path, context); });
    if (!faults.empty()) {
        faults.insert(faults.end(), context.begin(), context.end());
        throw EngineError(kTableDamaged, "Table is damaged", faults);
    }
}

void SqliteDriver::repairNameIndex(const Location& location, const std::string& tableName)
{
    const std::string path = pathOf(location, tableName);
    const std::vector<std::string> context = {"Table: " + path};
    requireTableFile(path, context);
    refuseForeignLog(path, context);
    const TableFileLock lock(path, TableFileLock::Mode::Shared, context);
    const SqliteHandle db = connectRecognised(path, OpenMode::ReadWrite, context);
    rebuildNameIndex(db.get(), readDefinition(db.get(), context), context);
}

void SqliteDriver::drop(const Location& location, const std::string& tableName)
{
    const std::string path = pathOf(location, tableName);
    const std::vector<std::string> context = {"Table: " + path};
    requireTableFile(path, context);
    const TableFileLock lock(path, TableFileLock::Mode::Exclusive, context);
    std::error_code error;
    for (const char* suffix : {"-wal", "-shm", ""}) {
        std::filesystem::remove(path + suffix, error);
        if (error) {
            throw EngineError(kAccessDenied, "Permission denied", {"Detail: " + error.message(), "Table: " + path});
        }
    }
}

void SqliteDriver::backup(const Location& location, const std::string& tableName, const std::string& target,
                          FreshFile::Existing existing)
{
    const std::vector<std::string> context = {"Table: " + pathOf(location, tableName), "Backup: " + target};
    std::error_code error;
    if (existing == FreshFile::Existing::Refuse && std::filesystem::exists(target, error)) {
        throw EngineError(kWriteFailed, kExistsText, context);
    }
    const std::string path = pathOf(location, tableName);
    refuseForeignLog(path, context);
    const TableFileLock lock(path, TableFileLock::Mode::Shared, context);
    const SqliteHandle source = connectRecognised(path, OpenMode::ReadOnly, context);
    copyIntoNewFile(source.get(), target, existing, context);
}

void SqliteDriver::restore(const std::string& source, const Location& location, const std::string& tableName)
{
    const std::string path = pathOf(location, tableName);
    const std::vector<std::string> context = {"Table: " + path, "Backup: " + source};
    readingLeavesNothing(source, [&] { restoreFrom(source, path, context); });
}

}  // namespace engine
