#pragma once

struct sqlite3;

namespace engine {

// The SQL function that gives a number as the journal keeps it (journalText): a movement's
// statements write the value they saw in that form.
inline constexpr const char* kJournalTextFunction = "sklad_journal_text";

// Registers it on a connection. Returns the SQLite result code.
int registerJournalText(sqlite3* db);

}  // namespace engine
