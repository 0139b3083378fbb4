/*
 * Adapts the engine's case-insensitive comparison to SQLite's collation callback and registers it
 * on a connection under the name that the table files' indexes declare.
 */
#include "sqlitecollation.h"

#include <engine/collation.h>

#include <sqlite3.h>

namespace engine {

namespace {

int compareForSqlite(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    // SQLite passes lengths in bytes and promises no terminating zero, so each view takes its
    // length explicitly.
    return compareCaseInsensitive(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(lengthA)),
                                  std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(lengthB)));
}

}  // namespace

int registerCollation(sqlite3* db)
{
    return sqlite3_create_collation_v2(db, kCaseInsensitiveCollation, SQLITE_UTF8, nullptr, compareForSqlite, nullptr);
}

}  // namespace engine
