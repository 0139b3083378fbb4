#pragma once

#include "sqliteconnection.h"

#include <string>
#include <vector>

namespace engine {

// How a table file is opened: for reading and writing, for reading (through its log), as a file
// nothing changes (read as it lies on the disk, its log ignored), or made when missing.
enum class OpenMode { ReadWrite, ReadOnly, Immutable, Create };

// A SQLite connection to the file at `path` with the engine's collation and lock waiting. Throws
// EngineError.
SqliteHandle openHandle(const std::string& path, OpenMode mode, const std::vector<std::string>& context);

// The integer a pragma such as "PRAGMA user_version" reads.
int pragmaValue(sqlite3* db, const char* pragma, const std::vector<std::string>& context);

}  // namespace engine
