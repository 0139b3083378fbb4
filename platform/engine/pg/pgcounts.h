#pragma once

#include "pgconnection.h"

#include <engine/tabledef.h>

#include <string>
#include <vector>

// The stock counts' tables beside a server table (stockcount.h): "<table>.counts" and
// "<table>.count_lines", made with the table, and at the first writable open of a table made
// before counts were kept, where that login may make tables.
namespace engine::pgcounts {

std::string countsName(const std::string& tableName);
std::string countLinesName(const std::string& tableName);
// The SQL that makes both tables.
std::string countsSql(const std::string& tableName);
// The privileges on them: the viewers read them, the quantities group counts (writes them), the
// administrators own them. `groups` quoted, in the order of the rights (pgrights.h).
std::string privilegesSql(const std::string& tableName, const std::vector<std::string>& groups);
// Makes the counts' tables of a table that has none (as its catalogue tells), with their privileges, in a transaction
// of their own; where that cannot be done (the login may not make tables) the table goes on without them, and the count
// calls fail as the server refuses them.
void ensureCounts(PgConnection& connection, const std::string& tableName, const std::vector<ColumnDef>& columns);

}  // namespace engine::pgcounts
