#include "logframewriter.h"

#include <sqlite3.h>

#include <cstring>
#include <utility>

namespace engine {

namespace {

constexpr int kFrameHeaderSize = 24;

// A log file: the file of the layer beneath follows this part, at kLogPartSize.
struct LogFile {
    sqlite3_file base;
    sqlite3_file* beneath;
    sqlite3_int64 heldAt;  // where the held header goes; negative when none is held
    unsigned char held[kFrameHeaderSize];
    unsigned char* frame;  // a header and its page together, kept from frame to frame
    int frameCapacity;
};

constexpr int kLogPartSize = (static_cast<int>(sizeof(LogFile)) + 7) / 8 * 8;

sqlite3_vfs* layerBeneath = nullptr;

LogFile* logOf(sqlite3_file* file)
{
    return reinterpret_cast<LogFile*>(file);
}

int writeBeneath(LogFile* log, const void* data, int size, sqlite3_int64 offset)
{
    return log->beneath->pMethods->xWrite(log->beneath, data, size, offset);
}

int writeHeldHeader(LogFile* log)
{
    if (log->heldAt < 0) {
        return SQLITE_OK;
    }
    return writeBeneath(log, log->held, kFrameHeaderSize, std::exchange(log->heldAt, -1));
}

bool reserveFrame(LogFile* log, int size)
{
    if (log->frameCapacity >= size) {
        return true;
    }
    sqlite3_free(log->frame);
    log->frame = static_cast<unsigned char*>(sqlite3_malloc(size));
    log->frameCapacity = log->frame != nullptr ? size : 0;
    return log->frame != nullptr;
}

// The page that follows the held header: both in one write. Without memory for that, each
// goes on its own, as SQLite would have written them.
int writeFrame(LogFile* log, const void* page, int size)
{
    const int frameSize = kFrameHeaderSize + size;
    if (!reserveFrame(log, frameSize)) {
        const sqlite3_int64 pageAt = log->heldAt + kFrameHeaderSize;
        const int rc = writeHeldHeader(log);
        return rc != SQLITE_OK ? rc : writeBeneath(log, page, size, pageAt);
    }
    std::memcpy(log->frame, log->held, kFrameHeaderSize);
    std::memcpy(log->frame + kFrameHeaderSize, page, static_cast<std::size_t>(size));
    return writeBeneath(log, log->frame, frameSize, std::exchange(log->heldAt, -1));
}

int logWrite(sqlite3_file* file, const void* data, int size, sqlite3_int64 offset)
{
    LogFile* log = logOf(file);
    if (log->heldAt >= 0 && offset == log->heldAt + kFrameHeaderSize) {
        return writeFrame(log, data, size);
    }
    if (const int rc = writeHeldHeader(log); rc != SQLITE_OK) {
        return rc;
    }
    if (size != kFrameHeaderSize) {
        return writeBeneath(log, data, size, offset);
    }
    std::memcpy(log->held, data, kFrameHeaderSize);
    log->heldAt = offset;
    return SQLITE_OK;
}

int logClose(sqlite3_file* file)
{
    LogFile* log = logOf(file);
    const int written = writeHeldHeader(log);
    const int closed = log->beneath->pMethods->xClose(log->beneath);
    sqlite3_free(log->frame);
    file->pMethods = nullptr;
    return written != SQLITE_OK ? written : closed;
}

// Any other operation on the log: the held header is written first.
template <auto Method, class... Arguments>
int afterHeldHeader(sqlite3_file* file, Arguments... arguments)
{
    LogFile* log = logOf(file);
    if (const int rc = writeHeldHeader(log); rc != SQLITE_OK) {
        return rc;
    }
    return (log->beneath->pMethods->*Method)(log->beneath, arguments...);
}

template <auto Method>
int asBeneath(sqlite3_file* file)
{
    return (logOf(file)->beneath->pMethods->*Method)(logOf(file)->beneath);
}

// A log is never mapped into memory nor shared through SQLite's shared memory: version 1.
using Methods = sqlite3_io_methods;
const sqlite3_io_methods kLogMethods = {
    1,
    logClose,
    afterHeldHeader<&Methods::xRead, void*, int, sqlite3_int64>,
    logWrite,
    afterHeldHeader<&Methods::xTruncate, sqlite3_int64>,
    afterHeldHeader<&Methods::xSync, int>,
    afterHeldHeader<&Methods::xFileSize, sqlite3_int64*>,
    afterHeldHeader<&Methods::xLock, int>,
    afterHeldHeader<&Methods::xUnlock, int>,
    afterHeldHeader<&Methods::xCheckReservedLock, int*>,
    afterHeldHeader<&Methods::xFileControl, int, void*>,
    asBeneath<&Methods::xSectorSize>,
    asBeneath<&Methods::xDeviceCharacteristics>,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Every file but a log is the layer beneath's own, in the space SQLite gave.
int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    if ((flags & SQLITE_OPEN_WAL) == 0) {
        return layerBeneath->xOpen(layerBeneath, name, file, flags, outFlags);
    }
    LogFile* log = logOf(file);
    log->beneath = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kLogPartSize);
    log->heldAt = -1;
    log->frame = nullptr;
    log->frameCapacity = 0;
    std::memset(log->beneath, 0, static_cast<std::size_t>(layerBeneath->szOsFile));
    const int rc = layerBeneath->xOpen(layerBeneath, name, log->beneath, flags, outFlags);
    file->pMethods = log->beneath->pMethods != nullptr ? &kLogMethods : nullptr;
    return rc;
}

}  // namespace

void installLogFrameWriter()
{
    static const bool installed = [] {
        sqlite3_initialize();
        layerBeneath = sqlite3_vfs_find(nullptr);
        // Registered for the life of the process, as SQLite requires.
        static sqlite3_vfs layer = *layerBeneath;
        layer.zName = "sklad-log-frames";
        layer.szOsFile = kLogPartSize + layerBeneath->szOsFile;
        layer.xOpen = openFile;
        layer.pNext = nullptr;
        return sqlite3_vfs_register(&layer, 1) == SQLITE_OK;
    }();
    (void)installed;
}

}  // namespace engine
