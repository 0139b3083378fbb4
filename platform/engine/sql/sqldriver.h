#pragma once

#include "sqlconnection.h"
#include "sqldialect.h"

#include <engine/tabledriver.h>

#include <memory>
#include <string>

namespace engine::sql {

// A driver whose tables live in an SQL database: it connects to a table and says how its server
// speaks; the table itself is the one SQL table every such driver shares (sqltable.h).
class SqlDriver : public TableDriver {
public:
    using TableDriver::TableDriver;

    // A table connected to, before it is opened.
    struct Connected {
        std::unique_ptr<SqlConnection> connection;
        std::unique_ptr<SqlDialect> dialect;
        TableDefinition definition;
        bool readOnly = false;
        bool hasJournal = false;
        TableRights rights;
        // False for a table that its driver brings up to date once the program has checked it
        // (a table file of an older layout, or without an identity yet).
        bool upToDate = true;
    };

    // Opens the connected table.
    std::unique_ptr<StoredTable> open(const Location& location, const std::string& tableName) final;
    // Connects to the table for reading and writing, shared with other programs; read-only
    // when it cannot be written. Throws EngineError.
    virtual Connected connect(const Location& location, const std::string& tableName) = 0;

protected:
    static std::unique_ptr<StoredTable> tableOf(Connected connected);
};

}  // namespace engine::sql
