#include "pgwordstarts.h"

#include "pgschema.h"

#include <engine/namesearch.h>
#include <engine/sql/sqltext.h>

#include <algorithm>

namespace engine::pgschema {

namespace {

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
        if (key != nullptr && std::find(columns.begin(), columns.end(), key) == columns.end()) {
            columns.push_back(key);
        }
    }
    return columns;
}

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
    std::string declared = sqlIdentifier(columns.front()->name) + " bigint NOT NULL";
    for (auto column = columns.begin() + 1; column != columns.end(); ++column) {
        declared += ", " + columnSql(**column);
    }
    return "CREATE TABLE " + sqlIdentifier(wordStartsName(tableName)) + " (start text NOT NULL, " + declared
           + ", PRIMARY KEY (start, " + sqlIdentifier(columns.front()->name) + "));";
}

std::string startsOf(const std::string& name)
{
    return "unnest(sklad_word_starts(" + name + "))";
}

std::string fillSql(const std::string& tableName, const std::vector<const ColumnDef*>& columns, const std::string& name)
{
    return "INSERT INTO " + sqlIdentifier(wordStartsName(tableName)) + " (start, " + listOf(columns, "")
           + ") SELECT j.start, " + listOf(columns, "r.") + " FROM " + sqlIdentifier(tableName) + " AS r, "
           + startsOf("r." + name) + " AS j(start);";
}

std::string indexSql(const std::string& tableName, const IndexDef& index, const ColumnDef& key, const ColumnDef& number)
{
    return "CREATE INDEX " + sqlIdentifier(wordStartIndexName(tableName, index)) + " ON "
           + sqlIdentifier(wordStartsName(tableName)) + " (start, (" + keyExpression(index, key) + "), "
           + sqlIdentifier(number.name) + ");";
}

std::string triggerName(const std::string& tableName)
{
    return wordStartsName(tableName);
}

// The trigger's function: the old row's entries out, the new row's in.
std::string functionSql(const std::string& tableName, const std::vector<const ColumnDef*>& columns,
                        const std::string& name)
{
    const std::string starts = sqlIdentifier(wordStartsName(tableName));
    const std::string number = sqlIdentifier(columns.front()->name);
    const std::string body = "BEGIN IF TG_OP <> 'INSERT' THEN DELETE FROM " + starts
                             + " WHERE start = ANY (sklad_word_starts(OLD." + name + ")) AND " + number + " = OLD."
                             + number + "; END IF; IF TG_OP <> 'DELETE' THEN INSERT INTO " + starts + " (start, "
                             + listOf(columns, "") + ") SELECT j.start, " + listOf(columns, "NEW.") + " FROM "
                             + startsOf("NEW." + name) + " AS j(start); END IF; RETURN NULL; END";
    return "CREATE OR REPLACE FUNCTION " + sqlIdentifier(triggerName(tableName))
           + "() RETURNS trigger LANGUAGE plpgsql AS " + sqlLiteral(body) + ";";
}

std::string triggerSql(const std::string& tableName, const std::vector<const ColumnDef*>& columns,
                       const std::string& name)
{
    std::string watched = listOf(columns, "");
    if (watched.find(name) == std::string::npos) {
        watched += ", " + name;
    }
    return "CREATE TRIGGER " + sqlIdentifier(triggerName(tableName)) + " AFTER INSERT OR DELETE OR UPDATE OF " + watched
           + " ON " + sqlIdentifier(tableName) + " FOR EACH ROW EXECUTE FUNCTION "
           + sqlIdentifier(triggerName(tableName)) + "();";
}

std::string sameEntry(const std::vector<const ColumnDef*>& columns)
{
    std::string same;
    for (const ColumnDef* column : columns) {
        const std::string name = sqlIdentifier(column->name);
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
        const PgResult found =
            connection.run("SELECT coalesce((SELECT indisvalid FROM pg_index WHERE indexrelid = to_regclass($1)), true)"
                           " FROM pg_class WHERE oid = to_regclass($1)",
                           {PgType::Text}, {sqlIdentifier(relation)});
        if (found.rows() == 0 || asInteger(found.value(0, 0)) == 0) {
            faults.push_back("Word-start index " + relation + " is missing or not valid");
        }
    }
    const Value trigger =
        connection
            .run("SELECT count(*) FROM pg_trigger WHERE tgname = $1 AND tgrelid = to_regclass($2) AND tgenabled <> 'D'",
                 {PgType::Text, PgType::Text}, {triggerName(tableName), sqlIdentifier(tableName)})
            .scalar();
    if (asInteger(trigger) == 0) {
        faults.push_back("The trigger " + triggerName(tableName) + " that keeps the word starts is missing");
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
        if (const ColumnDef* key = index.primary ? nullptr : keyOf(definition, index)) {
            sql += indexSql(tableName, index, *key, *columns.front());
        }
    }
    connection.runScript(sql + functionSql(tableName, columns, name) + triggerSql(tableName, columns, name));
}

std::string dropWordStartsSql(const std::string& tableName)
{
    return "DROP TRIGGER IF EXISTS " + sqlIdentifier(triggerName(tableName)) + " ON " + sqlIdentifier(tableName)
           + "; DROP FUNCTION IF EXISTS " + sqlIdentifier(triggerName(tableName)) + "(); DROP TABLE IF EXISTS "
           + sqlIdentifier(wordStartsName(tableName)) + ";";
}

void wordStartFaults(PgConnection& connection, const std::string& tableName, const TableDefinition& definition,
                     std::vector<std::string>& faults)
{
    const ColumnDef* column = searchColumnOf(definition.columns);
    if (column == nullptr) {
        return;
    }
    const std::size_t before = faults.size();
    objectFaults(connection, tableName, definition, faults);
    if (faults.size() == before) {
        rowFaults(connection, tableName, entryColumns(definition), sqlIdentifier(column->name), faults);
    }
}

}  // namespace engine::pgschema
