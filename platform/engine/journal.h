#pragma once

#include "tabledef.h"
#include "value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// One line of a table's journal: what one save did to one field of one record, or what a load
// or a pruning did to the table as a whole. Written in the same transaction as the change it
// tells of; the program never changes or deletes a line.
struct JournalEntry {
    std::int64_t entry = 0;             // its place in the journal: later lines have higher ones
    std::string at;                     // when, in UTC: "2026-12-15T21:03:07.123Z"
    std::string who;                    // on a table file the login and host, on a server the role
                                        // and client address the server saw
    std::int64_t record = 0;            // the record's number; 0 for a load or a pruning
    std::string kind;                   // one of the kinds below
    std::string field;                  // the field's column; empty for a load or a pruning
    std::optional<std::string> before;  // the value before, as journalText gives it; none for an
                                        // insert or a blank value
    std::optional<std::string> after;   // the value after; for a load or pruning, how many rows
};

inline constexpr const char* kJournalInsert = "insert";
inline constexpr const char* kJournalUpdate = "update";
inline constexpr const char* kJournalDelete = "delete";
// A save taken back by the writer that made it (StoredTable::undo): an insert whose record is
// deleted again, an update whose fields get their values back, a deletion whose record is stored
// again. Lines written before there were undos tell them as the ordinary save they are.
inline constexpr const char* kJournalUndoInsert = "undo-insert";
inline constexpr const char* kJournalUndoUpdate = "undo-update";
inline constexpr const char* kJournalUndoDelete = "undo-delete";
inline constexpr const char* kJournalLoad = "load";
inline constexpr const char* kJournalPrune = "prune";
// Movements (StoredTable::move): goods received, goods issued, and the undo of either, which is
// a movement of its own.
inline constexpr const char* kJournalReceipt = "receipt";
inline constexpr const char* kJournalIssue = "issue";
inline constexpr const char* kJournalUndoReceipt = "undo-receipt";
inline constexpr const char* kJournalUndoIssue = "undo-issue";
// A stock count applied (StoredTable::applyCount) and its undo: a line for each product whose
// quantity it changed, and one of the count itself (record 0, field kCountNoteMark followed by
// the count's identity, before how many products it changed, after
// the count's title).
inline constexpr const char* kJournalCount = "count";
inline constexpr const char* kJournalUndoCount = "undo-count";
inline constexpr char kCountNoteMark = '#';
bool isCountKind(const std::string& kind);

// A movement of a record writes two lines of its kind: one for the field it moved, with the
// value before and after as its statement saw them, and a note line whose field is
// kMovementNoteMark followed by the movement's identity (a token of its own, found again to
// settle a save in doubt), before the change it added (negative for an issue) and after the
// comment (none when empty).
inline constexpr char kMovementNoteMark = '#';
bool isMovementKind(const std::string& kind);
bool isMovementNote(const JournalEntry& line);
// The note line of a movement of `record` by `change`, under `token`.
JournalEntry movementNote(const char* kind, std::int64_t record, double change, const std::string& comment,
                          const std::string& token);
// A fresh identity for a movement: random, 32 hex digits.
std::string newMovementToken();

// Which lines to read: one record's, or all; from a time on; beyond a line already read.
struct JournalQuery {
    std::optional<std::int64_t> record;
    std::string since;        // lines at or after this time (UTC, as JournalEntry::at); empty for all
    std::int64_t beyond = 0;  // lines after this one (before it, newest first); 0 from the start
    bool newestFirst = false;
    int limit = 100;
};

// The lines a write of record `record` adds: one for each field but the row number whose value
// differs between the row before and after it (nothing before an insert, nothing after a
// deletion). When and who are left for the storage to fill in.
std::vector<JournalEntry> journalLines(const char* kind, std::int64_t record, const ColumnValues& before,
                                       const ColumnValues& after, const std::vector<ColumnDef>& columns);
// The line of a load or a pruning of `rows` rows.
JournalEntry wholeTableLine(const char* kind, std::int64_t rows);

// A value as the journal keeps it: a number in its shortest form that reads back the same (a
// point before decimals, whatever the locale), a text as it is; none for a blank value.
std::optional<std::string> journalText(const Value& value);
// A value of a column of `type` back from its journal text.
Value journalValue(const std::optional<std::string>& text, ColumnType type);

}  // namespace engine
