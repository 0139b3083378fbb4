/*
 * Translates between a table's definition and its SQL in both directions, and moves older files
 * forward. Reading starts with the columns, because the auto-increment column found there is
 * needed to tell an index's declared keys from the columns stored after them. Writing builds SQL
 * text that the caller runs; upgradeLayout joins the same text into one script for an existing
 * file. The two directions depend on each other: column types and index keys are recognised by the
 * exact form in which they were written.
 */
#include "sqlitelayout.h"

#include "fileidentity.h"
#include "sqlitecollation.h"
#include "sqlitenameindex.h"
#include "sqlitestatement.h"
#include "sqlitewordstarts.h"

#include <engine/engineerror.h>
#include <engine/sql/sqltext.h>

#include <algorithm>

namespace engine {

namespace {

// Tells which indexes also store the row's other columns, so that a query can be answered from the
// index alone. A unique index must not: the row number would become part of its key, and two rows
// with the same declared key would no longer clash.
bool covers(const IndexDef& index)
{
    return !index.primary && !index.unique && !index.expression;
}

// The reverse of columnSql, matching its type names literally: a type name changed there must be
// changed here too, or the table is refused. INTEGER is accepted only for the primary key.
ColumnType columnTypeOf(const std::string& declared, bool primaryKey, const std::vector<std::string>& context)
{
    if (primaryKey && declared == "INTEGER") {
        return ColumnType::AutoInc;
    }
    if (declared.rfind("VARCHAR(", 0) == 0) {
        return ColumnType::String;
    }
    if (declared == "FLOAT") {
        return ColumnType::Float;
    }
    if (declared == "CURRENCY REAL") {
        return ColumnType::Currency;
    }
    throw EngineError(kNotATable, "Unknown column type: " + declared, context);
}

int stringSize(const std::string& declared)
{
    const auto open = declared.find('(');
    // For "VARCHAR(40)" the number starts after the parenthesis and atoi stops at the closing one,
    // giving 40.
    return open == std::string::npos ? 0 : std::atoi(declared.c_str() + open + 1);
}

std::vector<ColumnDef> readColumns(sqlite3* db, const std::vector<std::string>& context)
{
    // The name notnull is quoted because NOTNULL is an SQL keyword in SQLite.
    SqliteStatement info(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)", context);
    info.bind(1, std::string(kRowsTable));
    std::vector<ColumnDef> columns;
    while (info.step()) {
        const std::string declared = asText(info.column(1));
        ColumnDef& column = columns.emplace_back();
        column.name = asText(info.column(0));
        column.type = columnTypeOf(declared, asInteger(info.column(3)) == 1, context);
        column.size = column.type == ColumnType::String ? stringSize(declared) : 0;
        column.required = asInteger(info.column(2)) != 0;
    }
    return columns;
}

// The index as declared, whichever layout the file has: the key columns before the row number,
// compared as the first of them is.
IndexDef readIndex(sqlite3* db, const std::string& name, const std::string& numberColumn,
                   const std::vector<std::string>& context)
{
    IndexDef index;
    index.name = name;
    index.tieBreakField = numberColumn;
    // The condition key = 1 leaves out the rowid that SQLite appends by itself. Columns added by
    // createIndexSql are still listed, since SQLite sees them as ordinary key columns.
    SqliteStatement info(
        db, "SELECT cid, name, \"desc\", coll FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno", context);
    info.bind(1, name);
    std::vector<std::string> keyColumns;
    while (info.step()) {
        // SQLite gives a term that is an expression, not a table column, a negative cid.
        if (asInteger(info.column(0)) < 0) {
            index.expression = true;
        }
        // Only the first column is asked: createIndexSql gives all declared keys the same
        // collation and direction, and the columns stored after them neither.
        if (keyColumns.empty()) {
            index.caseInsensitive = asText(info.column(3)) == kCaseInsensitiveCollation;
            index.descending = asInteger(info.column(2)) != 0;
        }
        keyColumns.push_back(asText(info.column(1)));
    }
    index.fields = declaredFields(keyColumns, numberColumn);
    return index;
}

std::vector<IndexDef> readIndexes(sqlite3* db, const std::string& numberColumn, const std::vector<std::string>& context)
{
    // The number column is SQLite's rowid and has no index of its own in the schema, so its
    // primary index is added by hand, ahead of the others.
    std::vector<IndexDef> indexes = {primaryIndexOn(numberColumn)};
    SqliteStatement list(db,
                         "SELECT m.name, l.\"unique\" FROM sqlite_master m JOIN pragma_index_list(?1) l"
                         " ON l.name = m.name WHERE m.type = 'index' ORDER BY m.rowid",
                         context);
    list.bind(1, std::string(kRowsTable));
    while (list.step()) {
        IndexDef index = readIndex(db, asText(list.column(0)), numberColumn, context);
        index.unique = asInteger(list.column(1)) != 0;
        indexes.push_back(index);
    }
    return indexes;
}

}  // namespace

// FLOAT and CURRENCY REAL both store floating-point values in SQLite; the different names let
// columnTypeOf tell them apart later.
std::string columnSql(const ColumnDef& column)
{
    const std::string name = sqlIdentifier(column.name);
    const std::string required = column.required ? " NOT NULL" : "";
    switch (column.type) {
    case ColumnType::AutoInc:
        return name + " INTEGER PRIMARY KEY AUTOINCREMENT";
    case ColumnType::String:
        // SQLite does not enforce a VARCHAR's size, so the CHECK does, counting characters. A NULL
        // passes it, which leaves blanks to NOT NULL.
        return name + " VARCHAR(" + std::to_string(column.size) + ")" + required + " CHECK (length(" + name
               + ") <= " + std::to_string(column.size) + ")";
    case ColumnType::Float:
        return name + " FLOAT" + required;
    case ColumnType::Currency:
        return name + " CURRENCY REAL" + required;
    }
    return name;
}

TableDefinition readDefinition(sqlite3* db, const std::vector<std::string>& context)
{
    TableDefinition definition;
    definition.columns = readColumns(db, context);
    const auto number = std::find_if(definition.columns.begin(), definition.columns.end(),
                                     [](const ColumnDef& column) { return column.type == ColumnType::AutoInc; });
    if (number == definition.columns.end()) {
        throw EngineError(kNotATable, "Table has no auto-increment column", context);
    }
    definition.indexes = readIndexes(db, number->name, context);
    return definition;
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
    // The row number comes directly after the declared keys: equal keys are then ordered by
    // number, and declaredFields can find where the keys end. With columns ID, NAME and PRICE, an
    // index on NAME becomes (NAME, ID, PRICE); NAME is not repeated.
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

// Cuts the list at the row number: (NAME, ID, PRICE) with number ID gives NAME. When the number is
// absent, as in a unique index, find returns the end and all columns are kept.
std::vector<std::string> declaredFields(const std::vector<std::string>& keyColumns, const std::string& numberColumn)
{
    const auto number = std::find(keyColumns.begin(), keyColumns.end(), numberColumn);
    return {keyColumns.begin(), number};
}

// The default time is UTC text of fixed width with milliseconds, so comparing it as text orders it
// by time. AUTOINCREMENT keeps an entry number from being given again after its line is deleted.
// The index on record and entry finds one record's lines in the order they were written.
std::string createJournalSql()
{
    const std::string journal = sqlIdentifier(kJournalTable);
    return "CREATE TABLE " + journal
           + " (entry INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', "
             "'now')),"
             " who TEXT NOT NULL, record INTEGER NOT NULL, kind TEXT NOT NULL, field TEXT NOT NULL, old_value TEXT,"
             " new_value TEXT); CREATE INDEX "
           + sqlIdentifier(std::string(kJournalTable) + ".record") + " ON " + journal + " (record, entry)";
}

// A count's lines are keyed by count and record: reads by record numbers, in record order from
// a place on, and a count's size are each a seek on that key.
std::string createCountsSql()
{
    // The primary key allows a record once in each count. WITHOUT ROWID stores the lines in that
    // key's own tree, so a seek on it reaches the whole line with no second lookup.
    return "CREATE TABLE " + sqlIdentifier(kCountsTable)
           + " (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, who TEXT NOT NULL,"
             " at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')), state INTEGER NOT NULL DEFAULT 0);"
             " CREATE TABLE "
           + sqlIdentifier(kCountLinesTable)
           + " (count_id INTEGER NOT NULL, record INTEGER NOT NULL, counted REAL NOT NULL, seen TEXT NOT NULL,"
             " PRIMARY KEY (count_id, record)) WITHOUT ROWID";
}

bool hasJournalTimeIndex(sqlite3* db, const std::vector<std::string>& context)
{
    SqliteStatement index(db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1", context);
    index.bind(1, std::string(kJournalTimeIndex));
    return index.step();
}

void dropJournalTimeIndex(sqlite3* db, const std::vector<std::string>& context)
{
    try {
        // IF EXISTS covers another program dropping the index between the caller's test and this
        // statement.
        changeFile(
            db, [&] { execute(db, ("DROP INDEX IF EXISTS " + sqlIdentifier(kJournalTimeIndex)).c_str(), context); },
            context);
    } catch (const EngineError&) {
        // another program holds the write lock, or the disk is full: the index goes at a later open
    }
}

// Each step is guarded by the layout that brought it in, so a file runs just the steps it lacks:
// one at layout 1 has its covering indexes rebuilt, one at layout 2 or later keeps them.
void upgradeLayout(sqlite3* db, const TableDefinition& definition, int from, const std::vector<std::string>& context)
{
    std::string sql;
    for (const IndexDef& index : definition.indexes) {
        if (from < 2 && covers(index)) {
            // The definition holds the declared keys alone, so createIndexSql adds the further
            // columns when the index is made again under its old name.
            sql += "DROP INDEX " + sqlIdentifier(index.name) + ";" + createIndexSql(index, definition.columns) + ";";
        }
    }
    if (from < kJournalLayout) {
        sql += createJournalSql() + ";";
    }
    if (from < kWordStartLayout) {
        sql += upgradeNameIndexSql(definition, from);
    }
    if (from < kCountsLayout) {
        sql += createCountsSql() + ";";
    }
    // The layout number is part of the database file and follows its transaction, so a failed
    // upgrade leaves the old number with the old structure.
    sql += "PRAGMA user_version = " + std::to_string(kFormatVersion) + ";";
    changeFile(
        db, [&] { execute(db, sql.c_str(), context); }, context);
}

}  // namespace engine
