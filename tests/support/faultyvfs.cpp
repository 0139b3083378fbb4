#include "faultyvfs.h"

#include <sqlite3.h>

#include <cstring>

namespace testsupport {

namespace {

using Operation = FaultyVfs::Operation;

// A file of the shim: its own header, then the real VFS's file.
struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_vfs* realVfs = nullptr;

sqlite3_file* real(sqlite3_file* file)
{
    return reinterpret_cast<ShimFile*>(file)->real;
}

int counted(Operation operation)
{
    return FaultyVfs::install().next(operation);
}

int shimClose(sqlite3_file* file)
{
    const int rc = real(file)->pMethods != nullptr ? real(file)->pMethods->xClose(real(file)) : SQLITE_OK;
    file->pMethods = nullptr;
    return rc;
}

int shimRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    if (const int rc = counted(Operation::Read); rc != SQLITE_OK) {
        return rc;
    }
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}

int shimWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    if (const int rc = counted(Operation::Write); rc != SQLITE_OK) {
        return rc;
    }
    return real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
}

int shimTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    return real(file)->pMethods->xTruncate(real(file), size);
}

int shimSync(sqlite3_file* file, int flags)
{
    if (const int rc = counted(Operation::Sync); rc != SQLITE_OK) {
        return rc;
    }
    return real(file)->pMethods->xSync(real(file), flags);
}

int shimFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return real(file)->pMethods->xFileSize(real(file), size);
}

int shimLock(sqlite3_file* file, int level)
{
    if (const int rc = counted(Operation::Lock); rc != SQLITE_OK) {
        return rc;
    }
    return real(file)->pMethods->xLock(real(file), level);
}

int shimUnlock(sqlite3_file* file, int level)
{
    return real(file)->pMethods->xUnlock(real(file), level);
}

int shimCheckReservedLock(sqlite3_file* file, int* result)
{
    return real(file)->pMethods->xCheckReservedLock(real(file), result);
}

int shimFileControl(sqlite3_file* file, int op, void* argument)
{
    return real(file)->pMethods->xFileControl(real(file), op, argument);
}

int shimSectorSize(sqlite3_file* file)
{
    return real(file)->pMethods->xSectorSize(real(file));
}

int shimDeviceCharacteristics(sqlite3_file* file)
{
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

int shimShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    return real(file)->pMethods->xShmMap(real(file), region, size, extend, memory);
}

// Taking a lock can fail; letting one go cannot.
int shimShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    if ((flags & SQLITE_SHM_LOCK) != 0) {
        if (const int rc = counted(Operation::Lock); rc != SQLITE_OK) {
            return rc;
        }
    }
    return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}

void shimShmBarrier(sqlite3_file* file)
{
    real(file)->pMethods->xShmBarrier(real(file));
}

int shimShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}

int shimFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pointer)
{
    return real(file)->pMethods->xFetch(real(file), offset, amount, pointer);
}

int shimUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer)
{
    return real(file)->pMethods->xUnfetch(real(file), offset, pointer);
}

const sqlite3_io_methods kShimMethods = {
    3,
    shimClose,
    shimRead,
    shimWrite,
    shimTruncate,
    shimSync,
    shimFileSize,
    shimLock,
    shimUnlock,
    shimCheckReservedLock,
    shimFileControl,
    shimSectorSize,
    shimDeviceCharacteristics,
    shimShmMap,
    shimShmLock,
    shimShmBarrier,
    shimShmUnmap,
    shimFetch,
    shimUnfetch,
};

int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* shim = reinterpret_cast<ShimFile*>(file);
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    std::memset(shim->real, 0, static_cast<std::size_t>(realVfs->szOsFile));
    const int rc = realVfs->xOpen(realVfs, name, shim->real, flags, outFlags);
    file->pMethods = shim->real->pMethods != nullptr ? &kShimMethods : nullptr;
    return rc;
}

}  // namespace

FaultyVfs& FaultyVfs::install()
{
    static FaultyVfs vfs;
    static sqlite3_vfs shim = [] {
        sqlite3_initialize();
        realVfs = sqlite3_vfs_find(nullptr);
        sqlite3_vfs copy = *realVfs;
        copy.zName = "faulty";
        copy.szOsFile = static_cast<int>(sizeof(ShimFile)) + realVfs->szOsFile;
        copy.xOpen = shimOpen;
        copy.pNext = nullptr;
        return copy;
    }();
    static const bool registered = sqlite3_vfs_register(&shim, 1) == SQLITE_OK;
    (void)registered;
    return vfs;
}

void FaultyVfs::failAt(Operation operation, int nth, int code, Persistence persistence)
{
    reset();
    m_failing = operation;
    m_failingAt = nth;
    m_code = code;
    m_persistence = persistence;
}

void FaultyVfs::reset()
{
    for (int& count : m_counts) {
        count = 0;
    }
    m_failingAt = 0;
}

int FaultyVfs::count(Operation operation) const
{
    return m_counts[static_cast<int>(operation)];
}

int FaultyVfs::next(Operation operation)
{
    const int reached = ++m_counts[static_cast<int>(operation)];
    const bool failing = m_persistence == Persistence::Lasting ? reached >= m_failingAt : reached == m_failingAt;
    return operation == m_failing && m_failingAt > 0 && failing ? m_code : SQLITE_OK;
}

}  // namespace testsupport
