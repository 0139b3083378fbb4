// The program's own drivers, in one place: the only file that knows which drivers exist.
#include "pgdriver.h"
#include "session.h"
#include "sqlitedriver.h"

namespace engine {

Session& standardSession()
{
    static Session session = [] {
        std::vector<std::unique_ptr<TableDriver>> drivers;
        drivers.push_back(std::make_unique<SqliteDriver>());
        drivers.push_back(std::make_unique<PgDriver>());
        return Session(std::move(drivers));
    }();
    return session;
}

}  // namespace engine
