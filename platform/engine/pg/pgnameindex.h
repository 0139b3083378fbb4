#pragma once

#include "pgconnection.h"

#include <engine/namesearch.h>
#include <engine/tabledef.h>

#include <string>
#include <vector>

// The name index of a table on a server (namesearch.h): "<table>.names", a GIN index the server
// keeps within every write's transaction of pg_trgm's trigrams of sklad_search_fold(column) (the
// search column as foldForSearch writes it), for a text anywhere in a name (LIKE, rechecked by
// the server); and the word starts (pgwordstarts.h), from sklad_word_starts(column), the first
// one and two characters of each word, for texts of one or two. The extension and the functions
// belong to the database, the index and the word starts to the table.
namespace engine::pgschema {

// Makes the extension (where the database has it not), the functions and the indexes, in the
// transaction begun; nothing for a table without a text column.
void createNameIndex(PgConnection& connection, const std::string& tableName, const std::vector<ColumnDef>& columns);
// Drops the index and the word starts (pgwordstarts.h) and makes them again with the function, in
// the transaction begun.
void rebuildNameIndex(PgConnection& connection, const std::string& tableName, const TableDefinition& definition);
// What is amiss: the extension, the function or the index missing, altered or not valid.
void nameIndexFaults(PgConnection& connection, const std::string& tableName, const std::vector<ColumnDef>& columns,
                     std::vector<std::string>& faults);

// The search column as the index holds it, and the condition on it that finds the search in
// parameter `parameter`, with that parameter's value.
std::string foldedName(const std::string& column);
std::string searchCondition(const NameSearch& search, const std::string& column, const std::string& parameter);
std::string searchPattern(const NameSearch& search);

}  // namespace engine::pgschema
