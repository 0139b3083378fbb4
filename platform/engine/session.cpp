/*
 * Routes each table operation to the driver that the location names, and keeps no state but the
 * list of drivers. An alias or address text first becomes a Location through locationOf, which
 * asks the drivers in turn; from then on driverFor finds the driver by its name alone. Either
 * search throws kTableNotFound when it runs out of drivers.
 */
#include "session.h"

#include "addresspassword.h"
#include "aliases.h"
#include "engineerror.h"

#include <utility>

namespace engine {

// Takes the drivers over in the order given; each entry is dereferenced unchecked, so none may be
// null.
Session::Session(std::vector<std::unique_ptr<TableDriver>> drivers) : m_drivers(std::move(drivers))
{}

std::unique_ptr<StoredTable> Session::openTable(const std::string& alias, const std::string& tableName,
                                                const OpenCheck& check)
{
    return open(locationOf(AliasRegistry().addressOf(alias)), tableName, check);
}

std::unique_ptr<StoredTable> Session::open(const Location& location, const std::string& tableName,
                                           const OpenCheck& check)
{
    return driverFor(location).openChecked(location, tableName, check);
}

void Session::create(const Location& location, const std::string& tableName, const std::vector<ColumnDef>& columns,
                     const std::vector<IndexDef>& indexes)
{
    driverFor(location).create(location, tableName, columns, indexes);
}

void Session::check(const Location& location, const std::string& tableName)
{
    driverFor(location).check(location, tableName);
}

void Session::repairNameIndex(const Location& location, const std::string& tableName)
{
    driverFor(location).repairNameIndex(location, tableName);
}

void Session::drop(const Location& location, const std::string& tableName)
{
    driverFor(location).drop(location, tableName);
}

void Session::backup(const Location& location, const std::string& tableName, const std::string& target,
                     FreshFile::Existing existing)
{
    driverFor(location).backup(location, tableName, target, existing);
}

void Session::restore(const std::string& source, const Location& location, const std::string& tableName)
{
    // The location is the destination here, and it picks the driver; `source` is passed on
    // unexamined.
    driverFor(location).restore(source, location, tableName);
}

void Session::grant(const Location& location, const std::string& tableName, const std::string& login, Right right)
{
    driverFor(location).grant(location, tableName, login, right);
}

void Session::revoke(const Location& location, const std::string& tableName, const std::string& login)
{
    driverFor(location).revoke(location, tableName, login);
}

std::vector<std::pair<std::string, Right>> Session::rights(const Location& location, const std::string& tableName)
{
    return driverFor(location).rights(location, tableName);
}

Location Session::locationOf(const std::string& text) const
{
    for (const auto& driver : m_drivers) {
        // An empty result means the text is not this driver's and the search goes on, while an
        // exception from locate ends it.
        if (std::optional<Location> location = driver->locate(text)) {
            return *location;
        }
    }
    // The text may be an address with a password in it, which must not reach the error's context.
    throw EngineError(kTableNotFound, "No driver for the location", {"Location: " + withoutPassword(text)});
}

TableDriver& Session::driverFor(const Location& location)
{
    // as_const selects the const overload; without it this function would call itself endlessly.
    // Casting const away is valid because the list owns non-const drivers.
    return const_cast<TableDriver&>(std::as_const(*this).driverFor(location));
}

const TableDriver& Session::driverFor(const Location& location) const
{
    for (const auto& driver : m_drivers) {
        // The address plays no part, so a Location built by hand must carry the exact driver name.
        if (location.driver == driver->name()) {
            return *driver;
        }
    }
    throw EngineError(kTableNotFound, "No driver for the location", {"Location: " + withoutPassword(location.address)});
}

}  // namespace engine
