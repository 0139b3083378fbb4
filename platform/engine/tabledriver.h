#pragma once

#include "storedtable.h"

#include <memory>
#include <string>

namespace engine {

// Storage behind a kind of table, chosen by the table name's extension. The SQLite driver
// serves ".DB"; another driver (a server, an in-memory one for tests) can be added beside it.
class TableDriver {
public:
    virtual ~TableDriver() = default;

    virtual bool servesTable(const std::string& tableName) const = 0;
    // Opens the table for reading and writing, shared with other programs; read-only when
    // the file cannot be written. Throws EngineError.
    virtual std::unique_ptr<StoredTable> open(const std::string& directory, const std::string& tableName) = 0;
};

}  // namespace engine
