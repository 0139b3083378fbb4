#pragma once

#include "tabledriver.h"

#include <string>
#include <vector>

namespace engine {

// Tables in a directory, one SQLite database file per table ("Sklad.DB"), recognised by its
// application id, shared between programs through WAL mode and a busy timeout. Every index
// ends with the row number implicitly: SQLite appends the rowid, which is the Number column.
class SqliteDriver : public TableDriver {
public:
    // Starts SQLite; throws EngineInitError when it cannot start.
    SqliteDriver();

    bool serves(const Location& location) const override;
    std::unique_ptr<StoredTable> open(const Location& location, const std::string& tableName) override;
    // Refuses a path where any file already exists, and a directory that does not exist.
    void create(const Location& location, const std::string& tableName, const std::vector<ColumnDef>& columns,
                const std::vector<IndexDef>& indexes) override;
    // SQLite's full integrity check and the engine's own checks.
    void check(const Location& location, const std::string& tableName) override;
};

}  // namespace engine
