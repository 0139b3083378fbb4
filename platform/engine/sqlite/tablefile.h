#pragma once

#include "sqliteconnection.h"

#include <engine/engineerror.h>
#include <engine/freshfile.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// How a table file is opened: for reading and writing, for reading (through its log), as a file
// nothing changes (read as it lies on the disk, its log ignored), or made when missing.
enum class OpenMode { ReadWrite, ReadOnly, Immutable, Create };

// A SQLite connection to the file at `path` with the engine's collation and lock waiting. Throws
// EngineError.
SqliteHandle openHandle(const std::string& path, OpenMode mode, const std::vector<std::string>& context);

// The files SQLite makes beside a table file in use, its log and its shared-memory index: notes
// which of them are missing, so that what a failed open made can be removed again.
class SideFiles {
public:
    explicit SideFiles(const std::string& tablePath);
    // Removes those that were missing at this object's making. Only while no program has the
    // table open (an exclusive TableFileLock).
    void removeMade() const;

private:
    std::vector<std::string> m_missing;
};

// `failure`, an open's of a table in `directory`, told again when the disk there is full: the
// disk is full, and how much to free. None for any other failure.
std::optional<EngineError> toldAsFullDisk(const EngineError& failure, const std::string& directory);

// Makes a new table file at `path` by `fill` on a connection to a fresh file of its own beside it
// (FreshFile), which takes the name only once it is whole and on the disk: a power cut or a
// failure on the way leaves `path` as it was. A file at `path` is replaced or, refused, kept
// (kWriteFailed with kExistsText). Throws EngineError, or what `fill` throws.
void makeWholeFile(const std::string& path, FreshFile::Existing existing, const std::function<void(sqlite3*)>& fill,
                   const std::vector<std::string>& context);

// The integer a pragma such as "PRAGMA user_version" reads.
int pragmaValue(sqlite3* db, const char* pragma, const std::vector<std::string>& context);

}  // namespace engine
