// A loadable SQLite extension that gives any program using SQLite, the sqlite3 shell among
// them, the case-insensitive order of the table files' indexes and the word starts their
// triggers keep, so that it can read, count, check and change them:
//   sqlite3 -cmd '.load /usr/lib/x86_64-linux-gnu/sklad/skladcollation' Sklad.DB
#include "sqlitecollation.h"
#include "wordstartlist.h"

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

void nameStarts(sqlite3_context* call, int, sqlite3_value** arguments)
{
    const auto* name = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const auto length = static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]));
    const std::string list = name == nullptr ? "[]" : engine::wordStartList(std::string_view(name, length));
    sqlite3_result_text(call, list.c_str(), static_cast<int>(list.size()), SQLITE_TRANSIENT);
}

}  // namespace

extern "C" int sqlite3_skladcollation_init(sqlite3* db, char**, const sqlite3_api_routines* api)
{
    SQLITE_EXTENSION_INIT2(api);
    const int rc =
        sqlite3_create_collation_v2(db, engine::kCaseInsensitiveCollation, SQLITE_UTF8, nullptr, compare, nullptr);
    if (rc != SQLITE_OK) {
        return rc;
    }
    return sqlite3_create_function_v2(db, engine::kWordStartFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      nameStarts, nullptr, nullptr, nullptr);
}
