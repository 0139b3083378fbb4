/*
 * Puts counting wrappers in front of some of SQLite's file methods and returns a chosen result
 * code in place of the real call. Each wrapper asks the one FaultyVfs object through next() and
 * goes on to the real file only on SQLITE_OK. The counts are kept per kind of operation and shared
 * by the files opened through the shim.
 */
#include "faultyvfs.h"

#include "vfsshim.h"

#include <sqlite3.h>

namespace testsupport {

namespace {

using Operation = FaultyVfs::Operation;

sqlite3_vfs* realVfs = nullptr;

int counted(Operation operation)
{
    return FaultyVfs::install().next(operation);
}

int shimRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    if (const int rc = counted(Operation::Read); rc != SQLITE_OK) {
        return rc;
    }
    return realFile(file)->pMethods->xRead(realFile(file), buffer, amount, offset);
}

int shimWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    if (const int rc = counted(Operation::Write); rc != SQLITE_OK) {
        return rc;
    }
    return realFile(file)->pMethods->xWrite(realFile(file), buffer, amount, offset);
}

int shimSync(sqlite3_file* file, int flags)
{
    if (const int rc = counted(Operation::Sync); rc != SQLITE_OK) {
        return rc;
    }
    return realFile(file)->pMethods->xSync(realFile(file), flags);
}

int shimLock(sqlite3_file* file, int level)
{
    if (const int rc = counted(Operation::Lock); rc != SQLITE_OK) {
        return rc;
    }
    return realFile(file)->pMethods->xLock(realFile(file), level);
}

// Taking a lock can fail; letting one go cannot.
int shimShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    // An unlock skips the count, so it does not shift the number of a later lock. These locks and
    // those of shimLock share one count.
    if ((flags & SQLITE_SHM_LOCK) != 0) {
        if (const int rc = counted(Operation::Lock); rc != SQLITE_OK) {
            return rc;
        }
    }
    return realFile(file)->pMethods->xShmLock(realFile(file), offset, n, flags);
}

const sqlite3_io_methods kShimMethods = [] {
    sqlite3_io_methods methods = passThroughMethods();
    methods.xRead = shimRead;
    methods.xWrite = shimWrite;
    methods.xSync = shimSync;
    methods.xLock = shimLock;
    methods.xShmLock = shimShmLock;
    return methods;
}();

int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    return openThrough(realVfs, static_cast<int>(sizeof(ShimFile)), name, file, flags, outFlags, &kShimMethods);
}

}  // namespace

FaultyVfs& FaultyVfs::install()
{
    static FaultyVfs vfs;
    // The static initializer registers the shim on the first call only, and keeps in realVfs the
    // VFS that shimOpen passes on to.
    static const bool registered =
        (realVfs = registerShim("faulty", static_cast<int>(sizeof(ShimFile)), shimOpen)) != nullptr;
    (void)registered;
    return vfs;
}

void FaultyVfs::failAt(Operation operation, int nth, int code, Persistence persistence)
{
    // reset() sets m_failingAt to 0, so it has to run before the new fault is stored.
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
    // Zero alone disarms the fault; the other fields may keep their old values.
    m_failingAt = 0;
}

int FaultyVfs::count(Operation operation) const
{
    return m_counts[static_cast<int>(operation)];
}

int FaultyVfs::next(Operation operation)
{
    // After failAt(Operation::Write, 3, code), writes 1 and 2 pass and write 3 gets the code;
    // write 4 passes with Once and fails with Lasting. A third sync passes, as its kind is not
    // m_failing. The m_failingAt > 0 test matters for Lasting, where any count is at least 0.
    const int reached = ++m_counts[static_cast<int>(operation)];
    const bool failing = m_persistence == Persistence::Lasting ? reached >= m_failingAt : reached == m_failingAt;
    return operation == m_failing && m_failingAt > 0 && failing ? m_code : SQLITE_OK;
}

}  // namespace testsupport
