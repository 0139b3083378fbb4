// A loadable SQLite extension that gives any program using SQLite, the sqlite3 shell among
// them, the case-insensitive order of the table files' indexes, so that it can read, count,
// check and change them:  sqlite3 -cmd '.load /usr/lib/x86_64-linux-gnu/sklad/skladcollation' Sklad.DB
#include "sqlitecollation.h"
#include <engine/collation.h>

#include <sqlite3ext.h>

SQLITE_EXTENSION_INIT1

namespace {

int compare(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    return engine::compareCaseInsensitive(
        std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(lengthA)),
        std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(lengthB)));
}

}  // namespace

extern "C" int sqlite3_skladcollation_init(sqlite3* db, char**, const sqlite3_api_routines* api)
{
    SQLITE_EXTENSION_INIT2(api);
    return sqlite3_create_collation_v2(db, engine::kCaseInsensitiveCollation, SQLITE_UTF8, nullptr, compare, nullptr);
}
