#include "tabledriver.h"

#include "engineerror.h"

namespace engine {

std::unique_ptr<StoredTable> TableDriver::openChecked(const Location& location, const std::string& tableName,
                                                      const OpenCheck& check)
{
    std::unique_ptr<StoredTable> table = open(location, tableName);
    if (check) {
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

}  // namespace engine
