#include "tablefile.h"

#include "logwritebuffer.h"
#include "sqlitecollation.h"
#include "sqlitejournaltext.h"
#include "sqlitenameindex.h"
#include "sqlitewordstarts.h"

#include <engine/freshfile.h>
#include <engine/lockwait.h>

#include <sqlite3.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

namespace engine {

namespace {

// A "file:" URI for the path, so that read-only and immutable opens can be asked for. The
// authority is left empty, so a path that begins with "//" stays a path.
std::string fileUri(const std::string& path, OpenMode mode)
{
    std::string uri = "file://";
    for (char ch : std::filesystem::absolute(path).string()) {
        if (ch == '?' || ch == '#' || ch == '%') {
            static const char* const kHex = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[(static_cast<unsigned char>(ch) >> 4) & 0xF];
            uri += kHex[static_cast<unsigned char>(ch) & 0xF];
        } else {
            uri += ch;
        }
    }
    if (mode == OpenMode::ReadOnly) {
        uri += "?mode=ro";
    } else if (mode == OpenMode::Immutable) {
        uri += "?mode=ro&immutable=1";
    }
    return uri;
}

// What a table needs free to be opened and saved to: its shared-memory index (32 KiB) and a log
// of a few saves, with room to spare.
constexpr std::uintmax_t kRoomNeeded = 1024 * 1024;

// The bytes free to this program on the file system of `directory`; root may use the blocks
// kept for it.
std::uintmax_t freeBytes(const std::string& directory)
{
    struct statvfs disk {};
    if (::statvfs(directory.c_str(), &disk) != 0) {
        return kRoomNeeded;
    }
    const std::uintmax_t blocks = ::geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
    return blocks * disk.f_frsize;
}

// What SQLite left beside a part that failed; the part itself goes with its FreshFile.
void removeSideFiles(const std::optional<FreshFile>& part)
{
    std::error_code error;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        if (part) {
            std::filesystem::remove(part->path() + suffix, error);
        }
    }
}

}  // namespace

void makeWholeFile(const std::string& path, FreshFile::Existing existing, const std::function<void(sqlite3*)>& fill,
                   const std::vector<std::string>& context)
{
    std::optional<FreshFile> part;
    try {
        part.emplace(path);
        {
            SqliteHandle db = openHandle(part->path(), OpenMode::Create, context);
            fill(db.get());
            // Everything into the file itself, on the disk: the log it leaves is not renamed.
            execute(db.get(), "PRAGMA wal_checkpoint(TRUNCATE)", context);
        }
        part->place(existing);
    } catch (const FileWriteError& failure) {
        removeSideFiles(part);
        const bool exists = std::string(failure.what()) == kExistsText;
        throw EngineError(kWriteFailed, exists ? kExistsText : "The table file could not be written", context);
    } catch (...) {
        removeSideFiles(part);
        throw;
    }
}

SideFiles::SideFiles(const std::string& tablePath)
{
    for (const char* suffix : {"-wal", "-shm"}) {
        std::error_code error;
        if (!std::filesystem::exists(tablePath + suffix, error) && !error) {
            m_missing.push_back(tablePath + suffix);
        }
    }
}

void SideFiles::removeMade() const
{
    for (const std::string& file : m_missing) {
        std::error_code error;
        std::filesystem::remove(file, error);
    }
}

std::optional<EngineError> toldAsFullDisk(const EngineError& failure, const std::string& directory)
{
    const bool diskFailure = failure.code() == kDiskFull || failure.code() == kWriteFailed;
    if (!diskFailure || freeBytes(directory) >= kRoomNeeded) {
        return std::nullopt;
    }
    return retold(failure, kDiskFull,
                  "The disk is full: free at least 1 MB on the disk that holds the table's directory, then open the "
                  "table again");
}

SqliteHandle openHandle(const std::string& path, OpenMode mode, const std::vector<std::string>& context)
{
    int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (mode == OpenMode::ReadWrite) {
        flags |= SQLITE_OPEN_READWRITE;
    } else if (mode == OpenMode::Create) {
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    } else {
        flags |= SQLITE_OPEN_READONLY;
    }
    installLogWriteBuffer();
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(fileUri(path, mode).c_str(), &raw, flags, nullptr);
    SqliteHandle db(raw);
    if (rc != SQLITE_OK) {
        throwSqliteError(db.get(), rc, context);
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_handler(
        db.get(), [](void*, int attempt) { return waitForLockStep(attempt) ? 1 : 0; }, nullptr);
    for (const int registered : {registerCollation(db.get()), registerJournalText(db.get()),
                                 registerNameMatch(db.get()), registerWordStarts(db.get())}) {
        if (registered != SQLITE_OK) {
            throwSqliteError(db.get(), registered, context);
        }
    }
    return db;
}

int pragmaValue(sqlite3* db, const char* pragma, const std::vector<std::string>& context)
{
    return static_cast<int>(asInteger(SqliteStatement(db, pragma, context).scalar()));
}

}  // namespace engine
