#pragma once

#include <sqlite3.h>

namespace testsupport {

// A test VFS laid over the process's default one. Each of its files starts with a ShimFile; the
// real VFS's file follows the shim's own part.
struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real;
};

inline sqlite3_file* realFile(sqlite3_file* file)
{
    return reinterpret_cast<ShimFile*>(file)->real;
}

// Registers the shim as the new default VFS: a copy of the default one named `name` whose files
// have a shim part of `header` bytes, opened by `open` (and deleted by `remove`, when given).
// Returns the real VFS, which the shim's methods call through to.
sqlite3_vfs* registerShim(const char* name, int header,
                          int (*open)(sqlite3_vfs*, sqlite3_filename, sqlite3_file*, int, int*),
                          int (*remove)(sqlite3_vfs*, const char*, int) = nullptr);

// File methods that each go straight through to the real file: a shim replaces those it watches.
sqlite3_io_methods passThroughMethods();

// Opens `name` with the real VFS as the file behind the shim file `file` (whose shim part is
// `header` bytes); the shim file gets `methods`.
int openThrough(sqlite3_vfs* real, int header, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags,
                const sqlite3_io_methods* methods);

}  // namespace testsupport
