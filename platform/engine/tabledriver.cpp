/*
 * Supplies what a driver inherits when it does not override the optional operations. Opening with
 * a check builds on the driver's own open(), while backups and rights end in a kNotSupported error
 * that carries the location and the table name. Repairing the name index succeeds without doing
 * anything.
 */
#include "tabledriver.h"

#include "engineerror.h"

namespace engine {

std::unique_ptr<StoredTable> TableDriver::openChecked(const Location& location, const std::string& tableName,
                                                      const OpenCheck& check)
{
    std::unique_ptr<StoredTable> table = open(location, tableName);
    if (check) {
        // When `check` throws, unwinding destroys `table`, so the caller never receives a refused
        // one. The check runs only after open() has returned, so this default fits a driver whose
        // open() changes nothing in the table.
        check(*table);
    }
    return table;
}

void TableDriver::backup(const Location& location, const std::string& tableName, const std::string&,
                         FreshFile::Existing)
{
    throw EngineError(kNotSupported, "Backups are made of table files only",
                      {"Location: " + location.address, "Table: " + tableName});
}

void TableDriver::restore(const std::string&, const Location& location, const std::string& tableName)
{
    throw EngineError(kNotSupported, "Backups are restored into table files only",
                      {"Location: " + location.address, "Table: " + tableName});
}

namespace {

// Returns the error instead of throwing it: the `throw` stands in each caller, which lets rights()
// end without a list to return.
EngineError noRights(const Location& location, const std::string& tableName)
{
    return EngineError(kNotSupported,
                       "Rights are granted on a server's tables; a table file follows its file's permissions",
                       {"Location: " + location.address, "Table: " + tableName});
}

}  // namespace

void TableDriver::grant(const Location& location, const std::string& tableName, const std::string&, Right)
{
    throw noRights(location, tableName);
}

void TableDriver::revoke(const Location& location, const std::string& tableName, const std::string&)
{
    throw noRights(location, tableName);
}

std::vector<std::pair<std::string, Right>> TableDriver::rights(const Location& location, const std::string& tableName)
{
    throw noRights(location, tableName);
}

// A table in memory finds names in its rows themselves: there is nothing apart to repair.
void TableDriver::repairNameIndex(const Location&, const std::string&)
{}

}  // namespace engine
