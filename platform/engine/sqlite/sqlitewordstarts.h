#pragma once

#include "sqliteschemaobject.h"

#include <engine/tabledef.h>

#include <string>
#include <vector>

struct sqlite3;

namespace engine {

// The word-start part of a table file's name index (namesearch.h), from layout 6 on:
// "records.starts", one entry for each text of one or two characters that finds a row
// (wordStartsOf) with the row's number and the key of every ordering, and an index for each
// secondary ordering on (start, its key, number). The first rows of a word-start find in any
// ordering are then one seek (the primary ordering's is the table's own key, start then number),
// and its count walks the entries of that start alone. Triggers keep it in the transaction of
// every write that changes a name, a key or a number; a change of any other column leaves it be.
// The triggers call sklad_name_starts (wordstartlist.h), which every connection of the engine and
// the collation extension register.

inline constexpr int kWordStartLayout = 6;
inline constexpr const char* kWordStarts = "records.starts";

// The table, its indexes and its triggers, in the order they are made; none for a table without
// a text column.
std::vector<SchemaObject> wordStartObjects(const TableDefinition& definition);
// The SQL that makes them and fills the table from the rows.
std::string createWordStartsSql(const TableDefinition& definition);
// The SQL that drops them, where there are.
std::string dropWordStartsSql(const TableDefinition& definition);
// The index of the ordering `index` over the word starts; the table's own for the primary one.
std::string wordStartIndexOf(const IndexDef& index);
// Where the entries disagree with the rows: an entry missing for a row, or one that no row gives.
std::vector<std::string> wordStartRowFaults(sqlite3* db, const TableDefinition& definition,
                                            const std::vector<std::string>& context);

// Registers sklad_name_starts on the connection.
int registerWordStarts(sqlite3* db);

}  // namespace engine
