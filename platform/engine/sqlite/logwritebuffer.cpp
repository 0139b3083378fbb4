#include "logwritebuffer.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {

namespace {

// SQLite's own layer writes at most 128 KiB - 1 bytes in one call; a page is at most 64 KiB.
constexpr int kGatherCapacity = 64 * 1024;
// A frame of the log: a header, then the page. The header's bytes 4-7 hold, in the last frame
// of a commit, the table's size in pages after it; zero in every other frame.
constexpr int kFrameHeaderSize = 24;

struct LogFile;

// A table file: SQLite's shared-memory index of its log goes through it, and with that every
// moment a commit is made visible or the write lock let go.
struct TableFile {
    sqlite3_file base;
    sqlite3_file* beneath;
    sqlite3_filename name;
    LogFile* log;  // while the log of this connection is open
};

// A table's log: the writes gathered since the last call that went through to the disk.
struct LogFile {
    sqlite3_file base;
    sqlite3_file* beneath;
    TableFile* table;  // while the table file of this connection is open
    sqlite3_int64 gatheredAt;
    int gatheredSize;
    unsigned char* gathered;  // kGatherCapacity bytes, or none when the memory was not had
    bool commitFrame;         // the header just gathered is a commit's last frame's
};

// Each file of the layer beneath follows its part of this layer, at kOwnPartSize.
constexpr int kOwnPartSize = (static_cast<int>(std::max(sizeof(TableFile), sizeof(LogFile))) + 7) / 8 * 8;

sqlite3_vfs* layerBeneath = nullptr;

// The table files open in the process, found by the name SQLite gave them (the name of a log
// leads back to the very same pointer: sqlite3_filename_database).
std::mutex tablesGuard;
std::vector<TableFile*> openTables;

template <class File>
File* as(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file);
}

template <class File>
sqlite3_file* beneath(sqlite3_file* file)
{
    return as<File>(file)->beneath;
}

int writeGathered(LogFile* log)
{
    if (log->gatheredSize == 0) {
        return SQLITE_OK;
    }
    const int size = log->gatheredSize;
    log->gatheredSize = 0;
    return log->beneath->pMethods->xWrite(log->beneath, log->gathered, size, log->gatheredAt);
}

void writeGatheredOf(TableFile* table)
{
    if (table->log != nullptr) {
        writeGathered(table->log);
    }
}

bool follows(const LogFile* log, sqlite3_int64 offset)
{
    return log->gatheredSize == 0 || offset == log->gatheredAt + log->gatheredSize;
}

bool isCommitFrameHeader(const void* data, int size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    return size == kFrameHeaderSize && (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
}

// A commit goes to the disk with its last page, so that whatever fails to write fails the
// commit. A log whose table file is unknown to this layer has nobody to tell it that a
// transaction ended without a commit: its writes go through at once.
int logWrite(sqlite3_file* file, const void* data, int size, sqlite3_int64 offset)
{
    LogFile* log = as<LogFile>(file);
    const bool commitEnds = std::exchange(log->commitFrame, isCommitFrameHeader(data, size));
    if (!follows(log, offset) || log->gatheredSize + size > kGatherCapacity) {
        if (const int rc = writeGathered(log); rc != SQLITE_OK) {
            return rc;
        }
    }
    if (log->table == nullptr || log->gathered == nullptr || size > kGatherCapacity) {
        return log->beneath->pMethods->xWrite(log->beneath, data, size, offset);
    }
    if (log->gatheredSize == 0) {
        log->gatheredAt = offset;
    }
    std::memcpy(log->gathered + log->gatheredSize, data, static_cast<std::size_t>(size));
    log->gatheredSize += size;
    return commitEnds ? writeGathered(log) : SQLITE_OK;
}

int logClose(sqlite3_file* file)
{
    LogFile* log = as<LogFile>(file);
    const int written = writeGathered(log);
    {
        const std::lock_guard<std::mutex> lock(tablesGuard);
        if (log->table != nullptr) {
            log->table->log = nullptr;
        }
    }
    const int closed = log->beneath->pMethods->xClose(log->beneath);
    sqlite3_free(log->gathered);
    file->pMethods = nullptr;
    return written != SQLITE_OK ? written : closed;
}

// Any other call on the log: what was gathered goes to the disk first.
template <auto Method, class... Arguments>
int logAfterGathered(sqlite3_file* file, Arguments... arguments)
{
    LogFile* log = as<LogFile>(file);
    if (const int rc = writeGathered(log); rc != SQLITE_OK) {
        return rc;
    }
    return (log->beneath->pMethods->*Method)(log->beneath, arguments...);
}

template <class File, auto Method, class... Arguments>
auto through(sqlite3_file* file, Arguments... arguments)
{
    return (beneath<File>(file)->pMethods->*Method)(beneath<File>(file), arguments...);
}

// A commit is made visible (the index's header behind a barrier) and the write lock let go
// through the shared-memory index: the log's gathered writes reach the disk before either. A
// commit was written with its last page already; what may still be gathered here are pages
// that a transaction too large for SQLite's cache wrote early, and that a rollback left
// behind, beyond the log's end: written before the lock goes, another program's next commit
// writes over them, not they over it.
template <auto Method, class... Arguments>
auto tableAfterLogGathered(sqlite3_file* file, Arguments... arguments)
{
    writeGatheredOf(as<TableFile>(file));
    return through<TableFile, Method>(file, arguments...);
}

int tableClose(sqlite3_file* file)
{
    TableFile* table = as<TableFile>(file);
    writeGatheredOf(table);
    {
        const std::lock_guard<std::mutex> lock(tablesGuard);
        openTables.erase(std::remove(openTables.begin(), openTables.end(), table), openTables.end());
        if (table->log != nullptr) {
            table->log->table = nullptr;
        }
    }
    const int closed = table->beneath->pMethods->xClose(table->beneath);
    file->pMethods = nullptr;
    return closed;
}

using Methods = sqlite3_io_methods;

// A log is never mapped into memory nor shared through SQLite's shared memory: version 1.
const sqlite3_io_methods kLogMethods = {
    1,
    logClose,
    logAfterGathered<&Methods::xRead, void*, int, sqlite3_int64>,
    logWrite,
    logAfterGathered<&Methods::xTruncate, sqlite3_int64>,
    logAfterGathered<&Methods::xSync, int>,
    logAfterGathered<&Methods::xFileSize, sqlite3_int64*>,
    logAfterGathered<&Methods::xLock, int>,
    logAfterGathered<&Methods::xUnlock, int>,
    logAfterGathered<&Methods::xCheckReservedLock, int*>,
    logAfterGathered<&Methods::xFileControl, int, void*>,
    through<LogFile, &Methods::xSectorSize>,
    through<LogFile, &Methods::xDeviceCharacteristics>,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

const sqlite3_io_methods kTableMethods = {
    3,
    tableClose,
    through<TableFile, &Methods::xRead, void*, int, sqlite3_int64>,
    through<TableFile, &Methods::xWrite, const void*, int, sqlite3_int64>,
    through<TableFile, &Methods::xTruncate, sqlite3_int64>,
    through<TableFile, &Methods::xSync, int>,
    through<TableFile, &Methods::xFileSize, sqlite3_int64*>,
    through<TableFile, &Methods::xLock, int>,
    through<TableFile, &Methods::xUnlock, int>,
    through<TableFile, &Methods::xCheckReservedLock, int*>,
    through<TableFile, &Methods::xFileControl, int, void*>,
    through<TableFile, &Methods::xSectorSize>,
    through<TableFile, &Methods::xDeviceCharacteristics>,
    through<TableFile, &Methods::xShmMap, int, int, int, void volatile**>,
    tableAfterLogGathered<&Methods::xShmLock, int, int, int>,
    tableAfterLogGathered<&Methods::xShmBarrier>,
    tableAfterLogGathered<&Methods::xShmUnmap, int>,
    through<TableFile, &Methods::xFetch, sqlite3_int64, int, void**>,
    through<TableFile, &Methods::xUnfetch, sqlite3_int64, void*>,
};

// Opens the file of the layer beneath behind this layer's part of `file`; `file` gets
// `methods` once the file beneath has some.
int openBeneath(sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags, const sqlite3_io_methods* methods,
                sqlite3_file*& own)
{
    own = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kOwnPartSize);
    std::memset(own, 0, static_cast<std::size_t>(layerBeneath->szOsFile));
    const int rc = layerBeneath->xOpen(layerBeneath, name, own, flags, outFlags);
    file->pMethods = own->pMethods != nullptr && own->pMethods->iVersion >= methods->iVersion ? methods : nullptr;
    if (file->pMethods == nullptr && own->pMethods != nullptr) {
        own->pMethods->xClose(own);
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    return rc;
}

int openTable(sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    TableFile* table = as<TableFile>(file);
    table->name = name;
    table->log = nullptr;
    const int rc = openBeneath(name, file, flags, outFlags, &kTableMethods, table->beneath);
    if (file->pMethods != nullptr) {
        const std::lock_guard<std::mutex> lock(tablesGuard);
        openTables.push_back(table);
    }
    return rc;
}

int openLog(sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    LogFile* log = as<LogFile>(file);
    log->table = nullptr;
    log->gatheredAt = 0;
    log->gatheredSize = 0;
    log->commitFrame = false;
    log->gathered = static_cast<unsigned char*>(sqlite3_malloc(kGatherCapacity));
    const int rc = openBeneath(name, file, flags, outFlags, &kLogMethods, log->beneath);
    if (file->pMethods == nullptr) {
        sqlite3_free(log->gathered);
        return rc;
    }
    const sqlite3_filename tableName = sqlite3_filename_database(name);
    const std::lock_guard<std::mutex> lock(tablesGuard);
    const auto table = std::find_if(openTables.begin(), openTables.end(),
                                    [&](const TableFile* open) { return open->name == tableName; });
    if (table != openTables.end() && (*table)->log == nullptr) {
        log->table = *table;
        (*table)->log = log;
    }
    return rc;
}

// Files other than a table and its log (a rollback journal, temporary files) are the layer
// beneath's own, in the space SQLite gave.
int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    if ((flags & SQLITE_OPEN_MAIN_DB) != 0) {
        return openTable(name, file, flags, outFlags);
    }
    if ((flags & SQLITE_OPEN_WAL) != 0) {
        return openLog(name, file, flags, outFlags);
    }
    return layerBeneath->xOpen(layerBeneath, name, file, flags, outFlags);
}

}  // namespace

void installLogWriteBuffer()
{
    static const bool installed = [] {
        sqlite3_initialize();
        layerBeneath = sqlite3_vfs_find(nullptr);
        // Registered for the life of the process, as SQLite requires.
        static sqlite3_vfs layer = *layerBeneath;
        layer.zName = "sklad-log-writes";
        layer.szOsFile = kOwnPartSize + layerBeneath->szOsFile;
        layer.xOpen = openFile;
        layer.pNext = nullptr;
        return sqlite3_vfs_register(&layer, 1) == SQLITE_OK;
    }();
    (void)installed;
}

}  // namespace engine
