#pragma once

#include <engine/freshfile.h>
#include <engine/journal.h>
#include <engine/storedtable.h>

#include <cstdint>
#include <ostream>
#include <string>

// sklad-admin's look at a table's journal (engine/journal.h): its lines, oldest first, read a page
// at a time, printed one a line or written to a CSV file.
std::uint64_t printHistory(engine::StoredTable& table, const engine::JournalQuery& query, std::ostream& out);
// The CSV file has a header line and the columns entry, at, who, record, kind, field, old_value,
// new_value; written to `to`, which the caller then puts in place.
std::uint64_t exportHistory(engine::StoredTable& table, const engine::JournalQuery& query, engine::FreshFile& to);

// Whether `text` is a time as the journal's lines are compared with: a date "2026-12-01", or a
// date and time in UTC "2026-12-01T10:00:00Z".
bool isJournalTime(const std::string& text);
