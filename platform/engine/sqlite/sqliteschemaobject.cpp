/*
 * Compares a schema object with the SQL text SQLite keeps for it, character for character, and
 * builds its DROP statement. A missing object reads as blank and so counts as not stored.
 */
#include "sqliteschemaobject.h"

#include "sqlitestatement.h"

#include <engine/sql/sqltext.h>

namespace engine {

bool storedAsMade(sqlite3* db, const SchemaObject& object, const std::vector<std::string>& context)
{
    SqliteStatement stored(db, "SELECT sql FROM sqlite_master WHERE type = ?1 AND name = ?2", context);
    stored.bind(1, std::string(object.type));
    stored.bind(2, object.name);
    return stored.scalar() == Value(object.sql);
}

std::string dropSql(const SchemaObject& object)
{
    return std::string("DROP ") + object.type + " IF EXISTS " + sqlIdentifier(object.name);
}

}  // namespace engine
