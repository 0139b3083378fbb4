/*
 * Builds the SQL that declares columns and indexes, and rebuilds a file's indexes in the current
 * layout. Plain secondary indexes carry the row number and the remaining columns after their key,
 * so a read through one needs no lookup in the table; declaredFields cuts that tail off again.
 */
#include "sqlitelayout.h"

#include "sqlitecollation.h"
#include "sqlitestatement.h"
#include "sqltext.h"

#include <sqlite3.h>

#include <algorithm>

namespace engine {

namespace {

// A unique index stays bare: with the row number among its terms every entry would differ, and
// duplicate keys would pass.
bool covers(const IndexDef& index)
{
    return !index.primary && !index.unique && !index.expression;
}

}  // namespace

std::string columnSql(const ColumnDef& column)
{
    const std::string name = sqlIdentifier(column.name);
    const std::string required = column.required ? " NOT NULL" : "";
    switch (column.type) {
    case ColumnType::AutoInc:
        return name + " INTEGER PRIMARY KEY AUTOINCREMENT";
    case ColumnType::String:
        // SQLite does not enforce the length in VARCHAR(n), so the CHECK does; a NULL passes it.
        return name + " VARCHAR(" + std::to_string(column.size) + ")" + required + " CHECK (length(" + name
               + ") <= " + std::to_string(column.size) + ")";
    case ColumnType::Float:
        return name + " FLOAT" + required;
    case ColumnType::Currency:
        return name + " CURRENCY REAL" + required;
    }
    return name;
}

std::string createIndexSql(const IndexDef& index, const std::vector<ColumnDef>& columns)
{
    std::string terms;
    for (const std::string& field : index.fields) {
        terms += (terms.empty() ? "" : ", ") + sqlIdentifier(field);
        if (index.caseInsensitive) {
            terms += std::string(" COLLATE ") + kCaseInsensitiveCollation;
        }
        if (index.descending) {
            terms += " DESC";
        }
    }
    // With columns Number, Name, Price, an index on Name gets the terms Name, Number, Price.
    if (covers(index)) {
        terms += ", " + sqlIdentifier(numberColumnOf(columns).name);
        for (const ColumnDef& column : columns) {
            const bool inKey = std::find(index.fields.begin(), index.fields.end(), column.name) != index.fields.end();
            if (column.type != ColumnType::AutoInc && !inKey) {
                terms += ", " + sqlIdentifier(column.name);
            }
        }
    }
    return std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX " + sqlIdentifier(index.name) + " ON "
           + sqlIdentifier(kRowsTable) + " (" + terms + ")";
}

// Key columns Name, Number, Price give Name alone; without the number column among them, all are
// returned.
std::vector<std::string> declaredFields(const std::vector<std::string>& keyColumns, const std::string& numberColumn)
{
    const auto number = std::find(keyColumns.begin(), keyColumns.end(), numberColumn);
    return {keyColumns.begin(), number};
}

void upgradeLayout(sqlite3* db, const std::vector<ColumnDef>& columns, const std::vector<IndexDef>& indexes,
                   const std::vector<std::string>& context)
{
    // The version changes in the same transaction as the indexes, so a failure on the way leaves
    // both as they were.
    std::string sql = "BEGIN IMMEDIATE;";
    for (const IndexDef& index : indexes) {
        if (covers(index)) {
            sql += "DROP INDEX " + sqlIdentifier(index.name) + ";" + createIndexSql(index, columns) + ";";
        }
    }
    sql += "PRAGMA user_version = " + std::to_string(kFormatVersion) + "; COMMIT;";
    try {
        execute(db, sql.c_str(), context);
    } catch (...) {
        // Its result is ignored: when BEGIN itself failed there is nothing to roll back, and the
        // first failure is the one to report.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace engine
