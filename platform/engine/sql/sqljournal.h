#pragma once

#include "sqlconnection.h"
#include "unsettledsave.h"

#include <engine/journal.h>

#include <optional>
#include <string>
#include <vector>

namespace engine::sql {

class SqlDialect;

// The lines a save adds (journal.h): for a new row each value it stores; for a change each field
// whose value changes, before and after; for a deletion each value the row held.
std::vector<JournalEntry> journalLinesOf(const Save& save, const std::vector<ColumnDef>& columns);

// The journal's columns that a line fills, in the order journalValues gives them.
inline constexpr const char* kJournalLineFields = "record, kind, field, old_value, new_value";
// The journal's columns as JournalEntry holds them, `at` given as `time`.
std::string journalEntryColumns(const std::string& time);

// "VALUES (r, k, f, b, a), ...": the lines as parameters of `statement`, numbered after those it
// has, their values appended to `arguments`.
std::string journalValues(const SqlDialect& dialect, const std::vector<JournalEntry>& lines, Statement& statement,
                          std::vector<Value>& arguments);

// A journal line read back.
JournalEntry journalEntryOf(const SqlRow& row);

}  // namespace engine::sql
