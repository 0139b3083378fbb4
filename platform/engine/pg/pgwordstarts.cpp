/*
 * Writes, and later verifies, the SQL that keeps a side table of word starts beside a goods table,
 * one entry per start and row. The column list from entryColumns, number first, shapes the side
 * table, its filling, the trigger function and the row check alike, so all of them agree on what
 * an entry holds. Creation joins these pieces into one script; after that the server's triggers
 * keep the entries current, and checking looks at the catalog before it compares entries with
 * rows. The search column's name travels as a ready SQL identifier, while table and column
 * definitions are quoted where they are used.
 */
#include "pgwordstarts.h"

#include "pgschema.h"

#include <engine/namesearch.h>
#include <engine/sql/sqltext.h>

#include <algorithm>

namespace engine::pgschema {

namespace {

// Only an index's first field counts as its key. Gives null when no column bears that name, and
// callers then leave the ordering out; the pointer leads into `definition`, which must outlive it.
const ColumnDef* keyOf(const TableDefinition& definition, const IndexDef& index)
{
    const auto key = std::find_if(definition.columns.begin(), definition.columns.end(),
                                  [&](const ColumnDef& column) { return column.name == index.fields.at(0); });
    return key == definition.columns.end() ? nullptr : &*key;
}

// The columns an entry keeps of its row: the number, then each secondary ordering's key once.
std::vector<const ColumnDef*> entryColumns(const TableDefinition& definition)
{
    std::vector<const ColumnDef*> columns = {&numberColumnOf(definition.columns)};
    for (const IndexDef& index : definition.indexes) {
        const ColumnDef* key = index.primary ? nullptr : keyOf(definition, index);
        // Pointers are compared, not names, so two orderings on one column, or one on the number
        // itself, add no second column.
        if (key != nullptr && std::find(columns.begin(), columns.end(), key) == columns.end()) {
            columns.push_back(key);
        }
    }
    return columns;
}

// `row` is put before each name as it stands, so it carries its own dot: "r." gives r.a, r.b for
// columns a and b, and an empty one gives the bare list.
std::string listOf(const std::vector<const ColumnDef*>& columns, const std::string& row)
{
    std::string list;
    for (const ColumnDef* column : columns) {
        list += (list.empty() ? "" : ", ") + row + sqlIdentifier(column->name);
    }
    return list;
}

std::string tableSql(const std::string& tableName, const std::vector<const ColumnDef*>& columns)
{
    // The number is declared here by hand because the entry takes it from its row, and as part of
    // the primary key it can't be null.
    std::string declared = sqlIdentifier(columns.front()->name) + " bigint NOT NULL";
    for (auto column = columns.begin() + 1; column != columns.end(); ++column) {
        declared += ", " + columnSql(**column);
    }
    // With (start, number) as the key, a row can have a given start once only; a second entry for
    // the same pair fails the statement that adds it.
    return "CREATE TABLE " + sqlIdentifier(wordStartsName(tableName)) + " (start text NOT NULL, " + declared
           + ", PRIMARY KEY (start, " + sqlIdentifier(columns.front()->name) + "));";
}

std::string startsOf(const std::string& name)
{
    return "unnest(sklad_word_starts(" + name + "))";
}

// The word starts are computed for each row r beside it in FROM, so a row whose name gives three
// starts adds three entries, and one that gives none adds nothing.
std::string fillSql(const std::string& tableName, const std::vector<const ColumnDef*>& columns, const std::string& name)
{
    return "INSERT INTO " + sqlIdentifier(wordStartsName(tableName)) + " (start, " + listOf(columns, "")
           + ") SELECT j.start, " + listOf(columns, "r.") + " FROM " + sqlIdentifier(tableName) + " AS r, "
           + startsOf("r." + name) + " AS j(start);";
}

std::string indexSql(const std::string& tableName, const IndexDef& index, const ColumnDef& key, const ColumnDef& number)
{
    // The start leads, so one start's entries lie together, already sorted by the ordering's key
    // and then by number, which settles equal keys.
    return "CREATE INDEX " + sqlIdentifier(wordStartIndexName(tableName, index)) + " ON "
           + sqlIdentifier(wordStartsName(tableName)) + " (start, (" + keyExpression(index, key) + "), "
           + sqlIdentifier(number.name) + ");";
}

std::string functionName(const std::string& tableName)
{
    // The function can share the side table's name because PostgreSQL keeps functions and
    // relations in separate catalogs.
    return wordStartsName(tableName);
}

// One trigger for each kind of write: "<table>.starts.insert" and the like.
const char* const kTriggers[] = {"insert", "delete", "update"};

std::string triggerName(const std::string& tableName, const char* kind)
{
    return wordStartsName(tableName) + "." + kind;
}

// The triggers' function. An insert or a delete takes its rows' entries in or out with one
// statement for all the rows the write's statement wrote (its transition table), so that a load
// of millions is one join rather than a call a row; an update, whose trigger fires only on the
// columns that the entries hold, takes the old row's out and the new row's in.
std::string functionSql(const std::string& tableName, const std::vector<const ColumnDef*>& columns,
                        const std::string& name)
{
    const std::string starts = sqlIdentifier(wordStartsName(tableName));
    const std::string number = sqlIdentifier(columns.front()->name);
    // Matching both start and number lets the delete go through the primary key, rather than scan
    // the entries for a number alone.
    const auto remove = [&](const std::string& from, const std::string& row) {
        return "DELETE FROM " + starts + " AS s" + from + " WHERE s.start = ANY (sklad_word_starts(" + row + "." + name
               + ")) AND s." + number + " = " + row + "." + number + ";";
    };
    const auto add = [&](const std::string& from, const std::string& row) {
        return "INSERT INTO " + starts + " (start, " + listOf(columns, "") + ") SELECT j.start, "
               + listOf(columns, row + ".") + " FROM " + from + startsOf(row + "." + name) + " AS j(start);";
    };
    // The update branch must remove before it adds: when only a key changes, the starts and number
    // stay the same, and adding first would collide with the old entries on the primary key. The
    // names added and removed exist only in their own trigger's run, which works because PL/pgSQL
    // plans a statement when it is first reached. The NULL returned is ignored after the write.
    const std::string body = "BEGIN IF TG_OP = 'INSERT' THEN " + add("added AS a, ", "a")
                             + " ELSIF TG_OP = 'DELETE' THEN " + remove(" USING removed AS r", "r") + " ELSE "
                             + remove("", "OLD") + add("", "NEW") + " END IF; RETURN NULL; END";
    return "CREATE OR REPLACE FUNCTION " + sqlIdentifier(functionName(tableName))
           + "() RETURNS trigger LANGUAGE plpgsql AS " + sqlLiteral(body) + ";";
}

std::string triggerSql(const std::string& tableName, const std::vector<const ColumnDef*>& columns,
                       const std::string& name)
{
    std::string watched = listOf(columns, "");
    // PostgreSQL refuses a column listed twice in UPDATE OF, so the search column is appended only
    // when no ordering has brought it in.
    if (watched.find(name) == std::string::npos) {
        watched += ", " + name;
    }
    const std::string on = " ON " + sqlIdentifier(tableName);
    const std::string run = " EXECUTE FUNCTION " + sqlIdentifier(functionName(tableName)) + "();";
    // Insert and delete need a trigger each, since a transition table is allowed for a single
    // event only. Update can't have one along with a column list, so it runs for each row with OLD
    // and NEW.
    return "CREATE TRIGGER " + sqlIdentifier(triggerName(tableName, "insert")) + " AFTER INSERT" + on
           + " REFERENCING NEW TABLE AS added FOR EACH STATEMENT" + run + "CREATE TRIGGER "
           + sqlIdentifier(triggerName(tableName, "delete")) + " AFTER DELETE" + on
           + " REFERENCING OLD TABLE AS removed FOR EACH STATEMENT" + run + "CREATE TRIGGER "
           + sqlIdentifier(triggerName(tableName, "update")) + " AFTER UPDATE OF " + watched + on + " FOR EACH ROW"
           + run;
}

std::string sameEntry(const std::vector<const ColumnDef*>& columns)
{
    std::string same;
    for (const ColumnDef* column : columns) {
        const std::string name = sqlIdentifier(column->name);
        // Plain equality would yield null for two blank keys and report a good entry as a fault;
        // this comparison takes two nulls as equal.
        same += " AND s." + name + " IS NOT DISTINCT FROM r." + name;
    }
    return same;
}

void objectFaults(PgConnection& connection, const std::string& tableName, const TableDefinition& definition,
                  std::vector<std::string>& faults)
{
    std::vector<std::string> relations = {wordStartsName(tableName)};
    for (const IndexDef& index : definition.indexes) {
        if (!index.primary) {
            relations.push_back(wordStartIndexName(tableName, index));
        }
    }
    for (const std::string& relation : relations) {
        // A missing relation gives no row at all. The side table has no line in pg_index, so
        // coalesce counts it as valid, and only an index can be found there but invalid.
        const PgResult found =
            connection.run("SELECT coalesce((SELECT indisvalid FROM pg_index WHERE indexrelid = to_regclass($1)), true)"
                           " FROM pg_class WHERE oid = to_regclass($1)",
                           {PgType::Text}, {sqlIdentifier(relation)});
        if (found.rows() == 0 || asInteger(found.value(0, 0)) == 0) {
            faults.push_back("Word-start index " + relation + " is missing or not valid");
        }
    }
    for (const char* kind : kTriggers) {
        const Value trigger =
            connection
                .run("SELECT count(*) FROM pg_trigger WHERE tgname = $1 AND tgrelid = to_regclass($2)"
                     " AND tgenabled <> 'D'",
                     {PgType::Text, PgType::Text}, {triggerName(tableName, kind), sqlIdentifier(tableName)})
                .scalar();
        if (asInteger(trigger) == 0) {
            faults.push_back("The trigger " + triggerName(tableName, kind) + " that keeps the word starts is missing");
        }
    }
}

void rowFaults(PgConnection& connection, const std::string& tableName, const std::vector<const ColumnDef*>& columns,
               const std::string& name, std::vector<std::string>& faults)
{
    const std::string table = sqlIdentifier(tableName);
    const std::string starts = sqlIdentifier(wordStartsName(tableName));
    const std::string number = sqlIdentifier(columns.front()->name);
    const auto count = [&](const std::string& sql, const char* what) {
        const std::int64_t found = asInteger(connection.run(sql, {}, {}).scalar());
        if (found > 0) {
            faults.push_back("Word-start index " + wordStartsName(tableName) + ": " + std::to_string(found) + " "
                             + what);
        }
    };
    // Checks both directions, as neither finds everything alone. An entry left with an old price
    // is counted twice: here as missing for the row's new price, and below as one that no row
    // gives.
    count("SELECT count(*) FROM " + table + " AS r, " + startsOf("r." + name)
              + " AS j(start) WHERE NOT EXISTS (SELECT 1 FROM " + starts + " AS s WHERE s.start = j.start"
              + sameEntry(columns) + ")",
          "entries missing for the rows");
    count("SELECT count(*) FROM " + starts + " AS s WHERE NOT EXISTS (SELECT 1 FROM " + table + " AS r WHERE r."
              + number + " = s." + number + " AND s.start = ANY (sklad_word_starts(r." + name + "))"
              + sameEntry(columns) + ")",
          "entries that no row gives");
}

}  // namespace

std::string wordStartsName(const std::string& tableName)
{
    // The dot is part of the name, not a schema separator: "goods" gives "goods.starts", which
    // must pass through sqlIdentifier before it goes into SQL.
    return tableName + ".starts";
}

std::string wordStartIndexName(const std::string& tableName, const IndexDef& index)
{
    return wordStartsName(tableName) + "." + index.name;
}

void createWordStarts(PgConnection& connection, const std::string& tableName, const TableDefinition& definition)
{
    const ColumnDef* column = searchColumnOf(definition.columns);
    if (column == nullptr) {
        return;
    }
    const std::vector<const ColumnDef*> columns = entryColumns(definition);
    const std::string name = sqlIdentifier(column->name);
    std::string sql = tableSql(tableName, columns) + fillSql(tableName, columns, name);
    for (const IndexDef& index : definition.indexes) {
        // Skips the same orderings as entryColumns does, so no index names a column that the side
        // table lacks.
        if (const ColumnDef* key = index.primary ? nullptr : keyOf(definition, index)) {
            sql += indexSql(tableName, index, *key, *columns.front());
        }
    }
    // The order matters: the indexes are built once over the filled table instead of growing with
    // each entry, and the function must exist before the triggers that name it.
    connection.runScript(sql + functionSql(tableName, columns, name) + triggerSql(tableName, columns, name));
}

std::string dropWordStartsSql(const std::string& tableName)
{
    std::string sql;
    // The triggers go first, because the server refuses to drop a function that a trigger still
    // depends on.
    for (const char* kind : kTriggers) {
        sql += "DROP TRIGGER IF EXISTS " + sqlIdentifier(triggerName(tableName, kind)) + " ON "
               + sqlIdentifier(tableName) + ";";
    }
    return sql + "DROP FUNCTION IF EXISTS " + sqlIdentifier(functionName(tableName)) + "(); DROP TABLE IF EXISTS "
           + sqlIdentifier(wordStartsName(tableName)) + ";";
}

void wordStartFaults(PgConnection& connection, const std::string& tableName, const TableDefinition& definition,
                     std::vector<std::string>& faults)
{
    const ColumnDef* column = searchColumnOf(definition.columns);
    if (column == nullptr) {
        return;
    }
    // The list may already hold faults from other checks, so its growth, not its emptiness, tells
    // whether the objects are whole. The row check would fail with an SQL error on a missing
    // table.
    const std::size_t before = faults.size();
    objectFaults(connection, tableName, definition, faults);
    if (faults.size() == before) {
        rowFaults(connection, tableName, entryColumns(definition), sqlIdentifier(column->name), faults);
    }
}

}  // namespace engine::pgschema
