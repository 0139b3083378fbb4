#include "sqldriver.h"

#include "sqltable.h"

namespace engine::sql {

std::unique_ptr<StoredTable> SqlDriver::open(const Location& location, const std::string& tableName)
{
    Connected table = connect(location, tableName);
    return std::make_unique<SqlTable>(std::move(table.connection), std::move(table.dialect),
                                      std::move(table.definition), table.readOnly, table.hasJournal);
}

}  // namespace engine::sql
