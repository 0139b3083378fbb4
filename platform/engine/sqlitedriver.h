#pragma once

#include "tabledriver.h"

#include <string>
#include <vector>

namespace engine {

// Tables with the extension ".DB": one SQLite database file per table, recognised by its
// application id, shared between programs through WAL mode and a busy timeout.
class SqliteDriver : public TableDriver {
public:
    bool servesTable(const std::string& tableName) const override;
    std::unique_ptr<StoredTable> open(const std::string& directory, const std::string& tableName) override;

    // Creates a new, empty table file. Refuses a path where any file already exists.
    static void createTable(const std::string& path, const std::vector<ColumnDef>& columns,
                            const std::vector<IndexDef>& indexes);
    // Runs SQLite's full integrity check and the engine's own checks; throws EngineError on a fault.
    static void checkTable(const std::string& path);
};

}  // namespace engine
