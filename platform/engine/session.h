#pragma once

#include "location.h"
#include "storedtable.h"
#include "tabledriver.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

// The running engine: the drivers it was given, and the aliases that lead to their locations.
// Each open re-reads the alias file, so an alias changed meanwhile takes effect at the next open.
// The drivers are asked in the order given which of them an address belongs to: the table
// files' driver, which takes any plain path, comes last.
class Session {
public:
    explicit Session(std::vector<std::unique_ptr<TableDriver>> drivers);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The table `tableName` where `alias` points, accepted by `check` when one is given
    // (TableDriver::openChecked). Throws EngineError, or what `check` throws.
    std::unique_ptr<StoredTable> openTable(const std::string& alias, const std::string& tableName,
                                           const OpenCheck& check = {});
    std::unique_ptr<StoredTable> open(const Location& location, const std::string& tableName,
                                      const OpenCheck& check = {});
    void create(const Location& location, const std::string& tableName, const std::vector<ColumnDef>& columns,
                const std::vector<IndexDef>& indexes);
    void check(const Location& location, const std::string& tableName);
    void repairNameIndex(const Location& location, const std::string& tableName);
    void drop(const Location& location, const std::string& tableName);
    void backup(const Location& location, const std::string& tableName, const std::string& target,
                FreshFile::Existing existing = FreshFile::Existing::Refuse);
    void restore(const std::string& source, const Location& location, const std::string& tableName);
    void grant(const Location& location, const std::string& tableName, const std::string& login, Right right);
    void revoke(const Location& location, const std::string& tableName, const std::string& login);
    std::vector<std::pair<std::string, Right>> rights(const Location& location, const std::string& tableName);

    // The location a text names (an alias's address): the first driver that reads it as one of
    // its own. Throws EngineError when none does, or when the driver refuses the address.
    Location locationOf(const std::string& text) const;
    // The driver that serves `location`. Throws EngineError when none does.
    TableDriver& driverFor(const Location& location);
    const TableDriver& driverFor(const Location& location) const;
    // Whether `location` is a folder of table files (TableDriver::keepsFiles).
    bool keepsFiles(const Location& location) const { return driverFor(location).keepsFiles(); }

private:
    std::vector<std::unique_ptr<TableDriver>> m_drivers;
};

// The session of the program's own drivers, made at its first use: that starts the engine, and
// throws EngineInitError when it cannot start.
Session& standardSession();

}  // namespace engine
