#include "tabledriver.h"

#include "engineerror.h"

namespace engine {

void TableDriver::backup(const Location& location, const std::string& tableName, const std::string&)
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
