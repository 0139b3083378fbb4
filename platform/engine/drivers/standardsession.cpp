// The program's own drivers, in one place: the only file that knows which drivers exist. The
// table files' driver, which takes any plain path, comes last.
#include <engine/pg/pgdriver.h>
#include <engine/session.h>
#include <engine/sqlite/sqlitedriver.h>

namespace engine {

Session& standardSession()
{
    static Session session = [] {
        std::vector<std::unique_ptr<TableDriver>> drivers;
        drivers.push_back(std::make_unique<PgDriver>());
        drivers.push_back(std::make_unique<SqliteDriver>());
        return Session(std::move(drivers));
    }();
    return session;
}

}  // namespace engine
