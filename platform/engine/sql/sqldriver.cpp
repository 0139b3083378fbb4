/*
 * Hands what a driver connected to over to the shared SQL table, unopened.
 */
#include "sqldriver.h"

#include "sqltable.h"

namespace engine::sql {

std::unique_ptr<StoredTable> SqlDriver::open(const Location& location, const std::string& tableName)
{
    return tableOf(connect(location, tableName));
}

std::unique_ptr<StoredTable> SqlDriver::tableOf(Connected connected)
{
    // The connection and dialect are moved, so from here on the table alone owns them.
    return std::make_unique<SqlTable>(std::move(connected.connection), std::move(connected.dialect),
                                      std::move(connected.definition), connected.readOnly, connected.hasJournal,
                                      std::move(connected.rights));
}

}  // namespace engine::sql
