#pragma once

#include <engine/namesearch.h>
#include <engine/tabledef.h>

#include <string>
#include <vector>

struct sqlite3;

namespace engine {

// The name index of a table file (namesearch.h): an FTS5 table, "records.names", an
// external-content table of every name's trigrams read from a view of the names with ё written
// as е (FTS5 folds the letter case itself), for texts of three characters or more anywhere in a
// name; and from layout 6 the word starts (sqlitewordstarts.h) for texts of one or two. Triggers
// on the rows keep both in the transaction of every write; the check compares them with the
// rows, and a rebuild makes them again from the rows. Layout 4 had an FTS5 table of the words,
// "records.words", with a prefix index instead of the word starts: a file of that layout that
// cannot be upgraded (one opened for reading only) is still searched through it.

// The layout from which a table file has the name index.
inline constexpr int kNameIndexLayout = 4;
inline constexpr const char* kNameTrigrams = "records.names";
inline constexpr const char* kNameWords = "records.words";

// The SQL that makes the index, its view and its triggers and fills it from the rows; nothing for
// a table without a text column.
std::string createNameIndexSql(const TableDefinition& definition);
// The SQL that drops the index with its view and triggers, where there are, of any layout.
std::string dropNameIndexSql(const TableDefinition& definition);
// The SQL that brings the name index of a file of layout `from` to today's: from layout 4 the
// trigrams are kept and the words give way to the word starts.
std::string upgradeNameIndexSql(const TableDefinition& definition, int from);
// Drops the index with its view and triggers, then makes it again from the rows, in one
// transaction.
void rebuildNameIndex(sqlite3* db, const TableDefinition& definition, const std::vector<std::string>& context);
// What is amiss with the index's tables, view and triggers: missing or altered; then, where they
// are sound, word starts that disagree with the rows.
std::vector<std::string> nameIndexObjectFaults(sqlite3* db, const TableDefinition& definition,
                                               const std::vector<std::string>& context);
// Where the trigrams disagree with the rows, by FTS5's own check. `db` must be writable: the
// check is a statement of the write kind (it writes nothing).
std::vector<std::string> nameIndexRowFaults(sqlite3* db, const std::vector<std::string>& context);

// The SQL functions f(name, folded text) that tell whether a name matches a search (nameMatches),
// for a read that walks an ordering's index and tests each name: one for word starts, one for
// texts anywhere in a name.
int registerNameMatch(sqlite3* db);
const char* nameMatchFunctionOf(bool wordStart);

// The query of an FTS5 table that finds the search: a phrase, a word prefix for word starts.
std::string ftsQueryOf(const NameSearch& search);

}  // namespace engine
