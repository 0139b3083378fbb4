/*
 * Lays a test VFS over SQLite's default one: registerShim() makes the copy SQLite will use,
 * openThrough() opens the real file in the memory behind the shim's part, and the methods from
 * passThroughMethods() forward to it. Both functions need the same `header`, since one sizes that
 * memory and the other finds the real file in it.
 */
#include "vfsshim.h"

#include <cstring>

namespace testsupport {

namespace {

int passClose(sqlite3_file* file)
{
    // A real file without methods never opened, so there is nothing to close.
    const int rc = realFile(file)->pMethods != nullptr ? realFile(file)->pMethods->xClose(realFile(file)) : SQLITE_OK;
    file->pMethods = nullptr;
    return rc;
}

template <auto Method, class... Arguments>
auto pass(sqlite3_file* file, Arguments... arguments)
{
    return (realFile(file)->pMethods->*Method)(realFile(file), arguments...);
}

}  // namespace

sqlite3_vfs* registerShim(const char* name, int header,
                          int (*open)(sqlite3_vfs*, sqlite3_filename, sqlite3_file*, int, int*),
                          int (*remove)(sqlite3_vfs*, const char*, int))
{
    sqlite3_initialize();
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    // Lives as long as the process: SQLite keeps the registered VFS.
    auto* shim = new sqlite3_vfs(*real);
    shim->zName = name;
    // SQLite allocates this many bytes per file: a 16-byte shim part over a 120-byte real file
    // needs 136.
    shim->szOsFile = header + real->szOsFile;
    shim->xOpen = open;
    if (remove != nullptr) {
        shim->xDelete = remove;
    }
    shim->pNext = nullptr;
    sqlite3_vfs_register(shim, 1);
    return real;
}

sqlite3_io_methods passThroughMethods()
{
    using M = sqlite3_io_methods;
    return {
        3,
        passClose,
        pass<&M::xRead, void*, int, sqlite3_int64>,
        pass<&M::xWrite, const void*, int, sqlite3_int64>,
        pass<&M::xTruncate, sqlite3_int64>,
        pass<&M::xSync, int>,
        pass<&M::xFileSize, sqlite3_int64*>,
        pass<&M::xLock, int>,
        pass<&M::xUnlock, int>,
        pass<&M::xCheckReservedLock, int*>,
        pass<&M::xFileControl, int, void*>,
        pass<&M::xSectorSize>,
        pass<&M::xDeviceCharacteristics>,
        pass<&M::xShmMap, int, int, int, void volatile**>,
        pass<&M::xShmLock, int, int, int>,
        pass<&M::xShmBarrier>,
        pass<&M::xShmUnmap, int>,
        pass<&M::xFetch, sqlite3_int64, int, void**>,
        pass<&M::xUnfetch, sqlite3_int64, void*>,
    };
}

int openThrough(sqlite3_vfs* real, int header, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags,
                const sqlite3_io_methods* methods)
{
    auto* shim = reinterpret_cast<ShimFile*>(file);
    shim->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + header);
    std::memset(shim->real, 0, static_cast<std::size_t>(real->szOsFile));
    const int rc = real->xOpen(real, name, shim->real, flags, outFlags);
    // SQLite calls xClose after a failed open if pMethods is set, so the shim gets methods only
    // when the real file has them. Zeroing the real file first makes that test reliable.
    file->pMethods = shim->real->pMethods != nullptr ? methods : nullptr;
    return rc;
}

}  // namespace testsupport
