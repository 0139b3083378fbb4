#pragma once

#include "pgconnection.h"

#include <engine/tabledef.h>

#include <string>
#include <vector>

// The word starts of a table on a server (namesearch.h): "<table>.starts", one row for each
// text of one or two characters that finds a product (sklad_word_starts of its name), with the
// product's number and the key of every ordering, and an index for each secondary ordering on
// (start, its key as the ordering's index has it, number). The first rows of a word-start find
// in any ordering are then one seek, and its count walks the start's entries alone. Triggers on
// the table keep them in the transaction of every insert, delete and change of a name, a key or
// a number; a change of a quantity alone fires none.
namespace engine::pgschema {

std::string wordStartsName(const std::string& tableName);
// Makes the table of word starts, fills it from the rows, then makes its indexes and the
// trigger, in the transaction begun; nothing for a table without a text column. sklad_word_starts
// must be there (pgnameindex.h).
void createWordStarts(PgConnection& connection, const std::string& tableName, const TableDefinition& definition);
// The SQL that drops them with their trigger, where there are.
std::string dropWordStartsSql(const std::string& tableName);
// What is amiss: the table, an index or the trigger missing or not valid; where they are whole,
// entries that disagree with the rows.
void wordStartFaults(PgConnection& connection, const std::string& tableName, const TableDefinition& definition,
                     std::vector<std::string>& faults);

// The index of word starts that the ordering `index` reads.
std::string wordStartIndexName(const std::string& tableName, const IndexDef& index);

}  // namespace engine::pgschema
