#pragma once

#include "tabledriver.h"

#include <string>
#include <vector>

namespace engine {

// Tables in a PostgreSQL database, the location's address a libpq URI
// ("postgresql://host:port/dbname"). Each open is a connection of its own. An address holding a
// password is refused: passwords belong in ~/.pgpass or PGPASSWORD, not in an alias.
class PgDriver : public TableDriver {
public:
    bool serves(const Location& location) const override;
    std::unique_ptr<StoredTable> open(const Location& location, const std::string& tableName) override;
    // In one transaction: the table, its indexes, its description, and the functions it uses.
    void create(const Location& location, const std::string& tableName, const std::vector<ColumnDef>& columns,
                const std::vector<IndexDef>& indexes) override;
    // The columns, indexes, functions and trigger the description calls for.
    void check(const Location& location, const std::string& tableName) override;
    void drop(const Location& location, const std::string& tableName) override;
};

}  // namespace engine
