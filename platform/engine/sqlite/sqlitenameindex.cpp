/*
 * Builds the SQL that makes, drops and upgrades a table's name index, checks the index against the
 * rows, and registers the SQL functions that test a name against a search. The object list from
 * trigramObjects serves all the building and checking: it is walked forwards to make the objects
 * and backwards to drop them, and its text is compared with what the file stores. Rewording that
 * SQL therefore makes existing files report altered objects. Making, dropping, upgrading and the
 * object check also take in the word starts, whose SQL comes from their own functions.
 */
#include "sqlitenameindex.h"

#include "fileidentity.h"
#include "sqlitelayout.h"
#include "sqliteschemaobject.h"
#include "sqlitestatement.h"
#include "sqlitewordstarts.h"

#include <engine/engineerror.h>
#include <engine/sql/sqltext.h>

#include <sqlite3.h>

namespace engine {

namespace {

// FTS5 finds the view's two columns by name: the number through content_rowid, and `folded`
// because the FTS5 table's own column is called that.
constexpr const char* kFoldedView = "records.folded";

// The name with ё written as е; the case is FTS5's to fold.
std::string folded(const std::string& name)
{
    // Both letters become the small е, so "Ёлка" is indexed as "елка". The view and the triggers
    // must share this expression, since FTS5 takes an entry out correctly only when given the text
    // it was indexed with.
    return "replace(replace(" + name + ", 'ё', 'е'), 'Ё', 'е')";
}

std::string ftsTable(const char* table, const ColumnDef& number, const char* options)
{
    return "CREATE VIRTUAL TABLE " + sqlIdentifier(table) + " USING fts5(folded, content=" + sqlLiteral(kFoldedView)
           + ", content_rowid=" + sqlLiteral(number.name) + ", " + options + ")";
}

// The statements of a trigger body that add (`row` "new") or take out ("old") a row's entries.
std::string entries(const std::string& row, const std::string& name, const std::string& number, bool remove)
{
    const std::string fts = sqlIdentifier(kNameTrigrams);
    // An FTS5 command goes into the column named after the table itself. 'delete' needs the old
    // number and text spelled out, because the index keeps no copy of the names.
    std::string body = remove ? " INSERT INTO " + fts + " (" + fts + ", rowid, folded) VALUES ('delete', "
                              : " INSERT INTO " + fts + " (rowid, folded) VALUES (";
    return body + row + "." + number + ", " + folded(row + "." + name) + ");";
}

std::string trigger(const std::string& name, const std::string& event, const std::string& body)
{
    return "CREATE TRIGGER " + sqlIdentifier(name) + " AFTER " + event + " ON " + sqlIdentifier(kRowsTable) + " BEGIN"
           + body + " END";
}

std::vector<SchemaObject> trigramObjects(const std::vector<ColumnDef>& columns)
{
    const ColumnDef* column = searchColumnOf(columns);
    if (column == nullptr) {
        return {};
    }
    const ColumnDef& numberColumn = numberColumnOf(columns);
    const std::string name = sqlIdentifier(column->name);
    const std::string number = sqlIdentifier(numberColumn.name);
    const std::string prefix = std::string(kNameTrigrams) + ".";
    // The order is that of making: the view, the table that reads it, then the triggers that write
    // to the table. An update takes the old entry out before it adds the new one, and fires only
    // when the statement sets the name or the number.
    return {
        {"view", kFoldedView,
         "CREATE VIEW " + sqlIdentifier(kFoldedView) + " AS SELECT " + number + ", " + folded(name) + " AS folded FROM "
             + sqlIdentifier(kRowsTable)},
        {"table", kNameTrigrams, ftsTable(kNameTrigrams, numberColumn, "tokenize='trigram case_sensitive 0'")},
        {"trigger", prefix + "insert", trigger(prefix + "insert", "INSERT", entries("new", name, number, false))},
        {"trigger", prefix + "delete", trigger(prefix + "delete", "DELETE", entries("old", name, number, true))},
        {"trigger", prefix + "update",
         trigger(prefix + "update", "UPDATE OF " + name + ", " + number,
                 entries("old", name, number, true) + entries("new", name, number, false))},
    };
}

std::string rebuildSql(const char* table)
{
    const std::string fts = sqlIdentifier(table);
    return "INSERT INTO " + fts + " (" + fts + ") VALUES ('rebuild')";
}

void checkAgainstRows(sqlite3* db, const char* table, std::vector<std::string>& faults,
                      const std::vector<std::string>& context)
{
    const std::string fts = sqlIdentifier(table);
    try {
        execute(db, "SAVEPOINT name_index_check", context);
        // The rank of 1 makes FTS5 compare the index with the view's rows; without it an
        // external-content table is only checked for agreement with itself.
        execute(db, ("INSERT INTO " + fts + " (" + fts + ", rank) VALUES ('integrity-check', 1)").c_str(), context);
        execute(db, "RELEASE name_index_check", context);
    } catch (const EngineError& failure) {
        // ROLLBACK TO undoes the work but leaves the savepoint open, hence the RELEASE. A failure
        // here is ignored, so that the fault found above is still recorded.
        sqlite3_exec(db, "ROLLBACK TO name_index_check; RELEASE name_index_check", nullptr, nullptr, nullptr);
        faults.push_back(std::string("Name index ") + table + " does not agree with the rows: " + failure.what());
    }
}

}  // namespace

std::string createNameIndexSql(const TableDefinition& definition)
{
    std::string sql;
    for (const SchemaObject& object : trigramObjects(definition.columns)) {
        sql += object.sql + ";";
    }
    // The triggers see only later writes, so rows already in the file come in through the rebuild,
    // which reads them from the view.
    if (!sql.empty()) {
        sql += rebuildSql(kNameTrigrams) + ";";
    }
    return sql + createWordStartsSql(definition);
}

std::string dropNameIndexSql(const TableDefinition& definition)
{
    std::string sql = dropWordStartsSql(definition);
    const std::vector<SchemaObject> objects = trigramObjects(definition.columns);
    for (auto object = objects.rbegin(); object != objects.rend(); ++object) {
        sql += dropSql(*object) + ";";
    }
    return sql + "DROP TABLE IF EXISTS " + sqlIdentifier(kNameWords) + ";";
}

// Layout 4's triggers also kept the words: they are made again for the trigrams alone. Whatever
// of the word starts a repair made meanwhile goes first.
std::string upgradeNameIndexSql(const TableDefinition& definition, int from)
{
    // From layout 3, say, the whole index is made and filled. From 4 or 5 the trigram table stays
    // as it is, without a rebuild, and only its triggers are replaced.
    if (from < kNameIndexLayout) {
        return createNameIndexSql(definition);
    }
    std::string sql = dropWordStartsSql(definition);
    for (const SchemaObject& object : trigramObjects(definition.columns)) {
        if (object.type == std::string("trigger")) {
            sql += dropSql(object) + ";" + object.sql + ";";
        }
    }
    return sql + "DROP TABLE IF EXISTS " + sqlIdentifier(kNameWords) + ";" + createWordStartsSql(definition);
}

void rebuildNameIndex(sqlite3* db, const TableDefinition& definition, const std::vector<std::string>& context)
{
    const std::string sql = dropNameIndexSql(definition) + createNameIndexSql(definition);
    changeFile(
        db, [&] { execute(db, sql.c_str(), context); }, context);
}

std::vector<std::string> nameIndexObjectFaults(sqlite3* db, const TableDefinition& definition,
                                               const std::vector<std::string>& context)
{
    std::vector<SchemaObject> objects = trigramObjects(definition.columns);
    for (SchemaObject& object : wordStartObjects(definition)) {
        objects.push_back(std::move(object));
    }
    std::vector<std::string> faults;
    for (const SchemaObject& object : objects) {
        if (!storedAsMade(db, object, context)) {
            faults.push_back("Name index: " + std::string(object.type) + " " + object.name + " is missing or altered");
        }
    }
    // The row comparison queries the word-start table, so it waits until every object is found as
    // made; with the table missing, the query itself would fail.
    return faults.empty() ? wordStartRowFaults(db, definition, context) : faults;
}

std::vector<std::string> nameIndexRowFaults(sqlite3* db, const std::vector<std::string>& context)
{
    std::vector<std::string> faults;
    checkAgainstRows(db, kNameTrigrams, faults, context);
    return faults;
}

namespace {

// SQLite takes a plain function pointer, so the flag is a template argument and each of its values
// gives a separate callback. A NULL name or text yields 0, not NULL.
template <bool wordStart>
void nameMatchFunction(sqlite3_context* call, int, sqlite3_value** arguments)
{
    const auto* name = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[1]));
    const bool matches = name != nullptr && text != nullptr && nameMatches(NameSearch{text, wordStart}, name);
    sqlite3_result_int(call, matches ? 1 : 0);
}

}  // namespace

int registerNameMatch(sqlite3* db)
{
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    const int rc = sqlite3_create_function_v2(db, nameMatchFunctionOf(false), 2, flags, nullptr,
                                              nameMatchFunction<false>, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return rc;
    }
    return sqlite3_create_function_v2(db, nameMatchFunctionOf(true), 2, flags, nullptr, nameMatchFunction<true>,
                                      nullptr, nullptr, nullptr);
}

const char* nameMatchFunctionOf(bool wordStart)
{
    return wordStart ? "sklad_word_starts" : "sklad_name_contains";
}

std::string ftsQueryOf(const NameSearch& search)
{
    // In quotes the text is one FTS5 string, so a word such as OR in it is no operator. A quote
    // inside is doubled: ab"c becomes "ab""c". For a word start the star stands outside the
    // quotes: iv becomes "iv"*.
    std::string phrase = "\"";
    for (const char ch : search.folded) {
        phrase += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    }
    return phrase + (search.wordStart ? "\"*" : "\"");
}

}  // namespace engine
