#pragma once

#include <engine/tabledef.h>

#include <string>
#include <vector>

struct sqlite3;

namespace engine {

// The rows of a table file that break its own rules, as a program writing the file behind the
// engine's back could leave them (SQLite keeps any value in any column): a blank in a required
// column, a value of another kind than its column's (text or bytes in a number column, a
// number or bytes in a text column), text longer than its column holds or holding a NUL
// character, an infinite number, a record number below 1. One line per fault found, "Record
// -5: Number is below 1", at most `limit` of them, in one pass over the table. Throws
// EngineError when the file cannot be read.
std::vector<std::string> valueFaults(sqlite3* db, const std::string& tableName, const std::vector<ColumnDef>& columns,
                                     int limit, const std::vector<std::string>& context);

}  // namespace engine
