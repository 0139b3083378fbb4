/*
 * Gives SQL statements the engine's own journalText, as a function of one argument: integers and
 * floats become journal text, while NULL, text and blobs come back unchanged.
 */
#include "sqlitejournaltext.h"

#include <engine/journal.h>

#include <sqlite3.h>

namespace engine {

namespace {

void journalTextForSqlite(sqlite3_context* context, int, sqlite3_value** arguments)
{
    Value value;
    switch (sqlite3_value_type(arguments[0])) {
    case SQLITE_INTEGER:
        value = static_cast<std::int64_t>(sqlite3_value_int64(arguments[0]));
        break;
    case SQLITE_FLOAT:
        value = sqlite3_value_double(arguments[0]);
        break;
    case SQLITE_NULL:
        sqlite3_result_null(context);
        return;
    default:
        sqlite3_result_value(context, arguments[0]);
        return;
    }
    // NULL has already returned, so only an integer or a float reaches this dereference.
    const std::string text = *journalText(value);
    // SQLITE_TRANSIENT makes SQLite copy the text, which is destroyed when this call returns.
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

int registerJournalText(sqlite3* db)
{
    return sqlite3_create_function_v2(db, kJournalTextFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      journalTextForSqlite, nullptr, nullptr, nullptr);
}

}  // namespace engine
