#pragma once

#include <engine/sql/sqldriver.h>

#include <string>
#include <vector>

namespace engine {

// Tables in a PostgreSQL database, the location's address a libpq URI
// ("postgresql://host:port/dbname") or keyword list. Each open is a connection of its own. An
// address holding a password is refused: passwords belong in ~/.pgpass or PGPASSWORD, not in an
// alias.
class PgDriver : public sql::SqlDriver {
public:
    static constexpr const char* kName = "postgresql";

    PgDriver() : SqlDriver(kName) {}

    // In one transaction: the table, its indexes, its description, and the functions it uses.
    void create(const Location& location, const std::string& tableName, const std::vector<ColumnDef>& columns,
                const std::vector<IndexDef>& indexes) override;
    // The columns, indexes, functions and trigger the description calls for.
    void check(const Location& location, const std::string& tableName) override;
    void repairNameIndex(const Location& location, const std::string& tableName) override;
    void drop(const Location& location, const std::string& tableName) override;
    // Rights as the server's roles (pgrights.h).
    void grant(const Location& location, const std::string& tableName, const std::string& login, Right right) override;
    void revoke(const Location& location, const std::string& tableName, const std::string& login) override;
    std::vector<std::pair<std::string, Right>> rights(const Location& location, const std::string& tableName) override;
    // A server address (pgaddress.h); refuses one holding a password.
    std::optional<Location> locate(const std::string& text) const override;
    Connected connect(const Location& location, const std::string& tableName) override;
};

}  // namespace engine
