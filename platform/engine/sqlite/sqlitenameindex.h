#pragma once

#include <engine/namesearch.h>
#include <engine/tabledef.h>

#include <string>
#include <vector>

struct sqlite3;

namespace engine {

// The name index of a table file (namesearch.h), from layout 4 on: two FTS5 tables over the
// search column, each an external-content table reading a view of the names with ё written as е
// (FTS5 folds the letter case itself). "records.names" holds every name's trigrams and answers
// texts of three characters or more anywhere in a name; "records.words" holds its words with a
// prefix index of their first one and two characters and answers word starts. Triggers on the
// rows keep both in the transaction of every write; FTS5's integrity check compares them with
// the rows, and a rebuild makes them again from the rows.

// The layout from which a table file has the name index.
inline constexpr int kNameIndexLayout = 4;
inline constexpr const char* kNameTrigrams = "records.names";
inline constexpr const char* kNameWords = "records.words";

// The SQL that makes the index, its view and its triggers and fills it from the rows; nothing for
// a table without a text column.
std::string createNameIndexSql(const std::vector<ColumnDef>& columns);
// The SQL that drops the index with its view and triggers, where there are.
std::string dropNameIndexSql(const std::vector<ColumnDef>& columns);
// Drops the index with its view and triggers, then makes it again from the rows, in one
// transaction.
void rebuildNameIndex(sqlite3* db, const std::vector<ColumnDef>& columns, const std::vector<std::string>& context);
// What is amiss with the index's tables, view and triggers: missing or altered.
std::vector<std::string> nameIndexObjectFaults(sqlite3* db, const std::vector<ColumnDef>& columns,
                                               const std::vector<std::string>& context);
// Where the index disagrees with the rows, by FTS5's own check. `db` must be writable: the check
// is a statement of the write kind (it writes nothing).
std::vector<std::string> nameIndexRowFaults(sqlite3* db, const std::vector<std::string>& context);

// The SQL functions f(name, folded text) that tell whether a name matches a search (nameMatches),
// for a read that walks an ordering's index and tests each name: one for word starts, one for
// texts anywhere in a name.
int registerNameMatch(sqlite3* db);
const char* nameMatchFunctionOf(bool wordStart);

// The query of an FTS5 table that finds the search: a phrase, a word prefix for word starts.
std::string ftsQueryOf(const NameSearch& search);

}  // namespace engine
