#pragma once

#include "pgconnection.h"

#include <engine/tabledef.h>
#include <engine/tablerights.h>
#include <engine/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How a table of the engine is laid out on a PostgreSQL server.
//
// A table is a table of the same name in the connection's schema: the row number an identity
// column, text varchar(size), numbers double precision (the same 8 bytes as in a table file).
// Every index ends with the row number, its tie-break. A case-insensitive text index is an index
// on sklad_fold(column) COLLATE "C": sklad_fold rewrites the text as byteOrderKey does, so the
// server orders it byte by byte exactly as the engine's collation orders the text. What the
// server's types cannot tell (Float from Currency, the indexes' declared fields and options) is
// kept in two small tables, sklad_columns and sklad_indexes. A statement trigger announces every
// change on the channel sklad_changes, the table's OID its payload. The journal is a table of
// its own beside it, "<table>.journal".
namespace engine::pgschema {

inline constexpr const char* kChangesChannel = "sklad_changes";

// The SQL that makes a table's storage (run in one transaction), and the rows that describe it.
std::string createSql(const std::string& tableName, const std::vector<ColumnDef>& columns,
                      const std::vector<IndexDef>& indexes);
void describe(PgConnection& connection, const std::string& tableName, const std::vector<ColumnDef>& columns,
              const std::vector<IndexDef>& indexes);
// The journal's table beside a table, the SQL that makes it, and whether it is there.
std::string journalName(const std::string& tableName);
std::string journalSql(const std::string& tableName);
bool hasJournal(PgConnection& connection, const std::string& tableName);
// Removes the table, its journal and its description.
void drop(PgConnection& connection, const std::string& tableName);

// The table's OID, or blank when the connection's schema has no such table.
Value tableOid(PgConnection& connection, const std::string& tableName);
// The columns and indexes as described, primary index first. Throws kNotATable when the table
// is not described as a table of the engine.
std::vector<ColumnDef> readColumns(PgConnection& connection, const std::string& tableName);
std::vector<IndexDef> readIndexes(PgConnection& connection, const std::string& tableName,
                                  const std::vector<ColumnDef>& columns);
// What opening the table needs to know of it, read in one round trip.
struct Catalogue {
    std::int64_t oid = 0;
    TableDefinition definition;
    bool mayOnlyRead = false;  // the server is a standby
    bool hasJournal = false;
    bool hasCounts = false;      // the stock counts' tables (pgcounts.h)
    bool hasWordStarts = false;  // the table has its word starts (pgwordstarts.h)
    TableRights rights;          // what the login may change
};
// The catalogue of a table of the engine; none when anything is amiss (no such table, no
// description), which readColumns and the like then tell one by one. Throws EngineError when
// the server cannot be asked.
std::optional<Catalogue> readCatalogue(PgConnection& connection, const std::string& tableName);
// What differs between the table on the server and its description; empty when nothing does.
std::vector<std::string> faults(PgConnection& connection, const std::string& tableName,
                                const std::vector<ColumnDef>& columns, const std::vector<IndexDef>& indexes);

// A column's declaration in CREATE TABLE.
std::string columnSql(const ColumnDef& column);
// The SQL of the key an index orders by (of the column of `row`, "s." say, where given), and the
// value to compare it with for a key given in the engine's terms.
std::string keyExpression(const IndexDef& index, const ColumnDef& keyColumn, const std::string& row = {});
Value keyValue(const IndexDef& index, const ColumnDef& keyColumn, const Value& key);

}  // namespace engine::pgschema
