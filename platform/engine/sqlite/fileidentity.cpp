#include "fileidentity.h"

#include "tablefile.h"
#include "tablefilelock.h"

#include <engine/engineerror.h>

#include <sqlite3.h>

#include <filesystem>
#include <optional>

namespace engine {

namespace {

// The name of the identity's row in sqlite_sequence, beside those of the tables.
const std::string kIdentityRow = "table file identity";
// A log no longer than its header holds no page.
constexpr std::uintmax_t kLogHeaderSize = 32;

// Blank for a file without one, also for one that is no table of this engine.
Value identityOf(const std::string& path, OpenMode mode, const std::vector<std::string>& context)
{
    const SqliteHandle db = openHandle(path, mode, context);
    SqliteStatement sequence(db.get(), "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'", context);
    if (asInteger(sequence.scalar()) == 0) {
        return {};
    }
    SqliteStatement read(db.get(), "SELECT seq FROM sqlite_sequence WHERE name = ?1", context);
    read.bind(1, kIdentityRow);
    return read.scalar();
}

bool holdsPages(const std::string& log)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(log, error);
    return !error && size > kLogHeaderSize;
}

// The identity the file holds once its log is replayed, read without a byte written to either:
// the shared-memory index that a read makes is removed again when it was not there before. Only
// while no other program has the table open.
Value identityThroughLog(const std::string& path, const std::vector<std::string>& context)
{
    const SideFiles sideFiles(path);
    try {
        const Value identity = identityOf(path, OpenMode::ReadOnly, context);
        sideFiles.removeMade();
        return identity;
    } catch (const EngineError&) {
        sideFiles.removeMade();
        throw;
    }
}

// The identity the file itself holds, its log left aside; blank when it cannot be read. A power
// cut in the middle of a checkpoint leaves the file alone inconsistent until its own log is
// replayed: then nothing can be told, and the log is taken as its own, which it is.
Value ownIdentity(const std::string& path, const std::vector<std::string>& context)
{
    try {
        return identityOf(path, OpenMode::Immutable, context);
    } catch (const EngineError&) {
        return {};
    }
}

}  // namespace

void giveIdentity(sqlite3* db, IdentityChange change, const std::vector<std::string>& context)
{
    if (change == IdentityChange::Renew) {
        SqliteStatement drop(db, "DELETE FROM sqlite_sequence WHERE name = ?1", context);
        drop.bind(1, kIdentityRow);
        drop.run();
    }
    SqliteStatement add(db,
                        "INSERT INTO sqlite_sequence (name, seq) SELECT ?1, random()"
                        " WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?1)",
                        context);
    add.bind(1, kIdentityRow);
    add.run();
}

bool hasIdentity(sqlite3* db, const std::vector<std::string>& context)
{
    SqliteStatement read(db, "SELECT count(*) FROM sqlite_sequence WHERE name = ?1", context);
    read.bind(1, kIdentityRow);
    return asInteger(read.scalar()) != 0;
}

void refuseForeignLog(const std::string& path, const std::vector<std::string>& context)
{
    const std::string log = path + "-wal";
    if (!holdsPages(log)) {
        return;
    }
    std::optional<TableFileLock> alone;
    try {
        alone.emplace(path, TableFileLock::Mode::Exclusive, context);
    } catch (const EngineError&) {
        return;  // a program has the table open: the log is its own
    }
    const Value own = ownIdentity(path, context);
    if (isBlank(own) || identityThroughLog(path, context) == own) {
        return;
    }
    std::vector<std::string> lines = {"Log: " + log};
    lines.insert(lines.end(), context.begin(), context.end());
    throw EngineError(kTableDamaged,
                      "The log file beside the table belongs to another table: move it out of the folder, then "
                      "open the table again",
                      lines);
}

}  // namespace engine
