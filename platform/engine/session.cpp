#include "session.h"

#include "engineerror.h"
#include "sqlitedriver.h"

#include <sqlite3.h>

namespace engine {

Session::Session()
{
    const int rc = sqlite3_initialize();
    if (rc != SQLITE_OK) {
        throw EngineInitError(rc);
    }
    addDriver(std::make_unique<SqliteDriver>());
}

Session::~Session()
{
    m_drivers.clear();
    sqlite3_shutdown();
}

Session& Session::instance()
{
    static Session session;
    return session;
}

void Session::addDriver(std::unique_ptr<TableDriver> driver)
{
    m_drivers.push_back(std::move(driver));
}

std::unique_ptr<StoredTable> Session::openTable(const std::string& alias, const std::string& tableName)
{
    const std::string directory = AliasRegistry().directoryOf(alias);
    for (const auto& driver : m_drivers) {
        if (driver->servesTable(tableName)) {
            return driver->open(directory, tableName);
        }
    }
    throw EngineError(kTableNotFound, "Unknown table type: " + tableName,
                      {"Alias: " + alias, "Table: " + tableName});
}

}  // namespace engine
