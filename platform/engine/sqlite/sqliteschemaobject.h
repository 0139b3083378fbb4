#pragma once

#include <string>
#include <vector>

struct sqlite3;

namespace engine {

// One object of a table file's schema that the engine makes and checks: its kind and name in
// sqlite_master, and the SQL that makes it, as SQLite keeps it.
struct SchemaObject {
    const char* type;
    std::string name;
    std::string sql;
};

// Whether the file holds the object as the SQL makes it: neither missing nor altered.
bool storedAsMade(sqlite3* db, const SchemaObject& object, const std::vector<std::string>& context);
std::string dropSql(const SchemaObject& object);

}  // namespace engine
