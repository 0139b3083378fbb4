/*
 * Keeps a table of word starts beside the rows: builds its SQL, compares its entries with the
 * rows, and registers the function that lists a name's starts. An Entries value made from the
 * table's definition names the columns an entry carries; the fill, the triggers and the check take
 * their SQL from it, so they agree on what an entry is. The starts reach SQL as a JSON array,
 * which json_each turns into rows. For a table with no text column there is no Entries value, and
 * the builders and the check return nothing.
 */
#include "sqlitewordstarts.h"

#include "sqlitecollation.h"
#include "sqlitelayout.h"
#include "sqlitestatement.h"
#include "wordstartlist.h"

#include <engine/namesearch.h>
#include <engine/sql/sqltext.h>

#include <sqlite3.h>

#include <algorithm>
#include <optional>

namespace engine {

namespace {

// The columns an entry carries beside its start, as SQL: the number, then each secondary
// ordering's key once.
std::vector<std::string> entryColumns(const TableDefinition& definition)
{
    // The number must stay first, as the rest of the code takes it with front(). A key already
    // listed is skipped: two orderings led by the same field share one column, and one led by the
    // number adds none.
    std::vector<std::string> columns = {sqlIdentifier(numberColumnOf(definition.columns).name)};
    for (const IndexDef& index : definition.indexes) {
        const std::string key = index.primary ? std::string() : sqlIdentifier(index.fields.at(0));
        if (!key.empty() && std::find(columns.begin(), columns.end(), key) == columns.end()) {
            columns.push_back(key);
        }
    }
    return columns;
}

std::string listOf(const std::vector<std::string>& columns, const std::string& row)
{
    std::string list;
    for (const std::string& column : columns) {
        list += (list.empty() ? "" : ", ") + row + column;
    }
    return list;
}

std::string startsOf(const std::string& name)
{
    return std::string("json_each(") + kWordStartFunction + "(" + name + "))";
}

// What the triggers and the check need to know of a table: its entry columns and its name column.
struct Entries {
    std::vector<std::string> columns;
    std::string name;
};

// The statement of a trigger body that adds (`row` "new") or takes out ("old") a row's entries.
std::string change(const Entries& entries, const std::string& row, bool remove)
{
    const std::string table = sqlIdentifier(kWordStarts);
    const std::string& number = entries.columns.front();
    // As a pair: with the number alone compared to the old row's, SQLite walks the start's entries
    // in an ordering's index rather than seek the table's key.
    if (remove) {
        return " DELETE FROM " + table + " WHERE (start, " + number + ") IN (SELECT value, " + row + "." + number
               + " FROM " + startsOf(row + "." + entries.name) + ");";
    }
    // The table's key is the start and the number, so the JSON list may hold a start only once for
    // a name; a repeat would conflict with the key.
    return " INSERT INTO " + table + " (start, " + listOf(entries.columns, "") + ") SELECT value, "
           + listOf(entries.columns, row + ".") + " FROM " + startsOf(row + "." + entries.name) + ";";
}

SchemaObject trigger(const char* event, const std::string& on, const std::string& body)
{
    const std::string name = std::string(kWordStarts) + "." + event;
    return {"trigger", name,
            "CREATE TRIGGER " + sqlIdentifier(name) + " AFTER " + on + " ON " + sqlIdentifier(kRowsTable) + " BEGIN"
                + body + " END"};
}

std::vector<SchemaObject> triggers(const Entries& entries)
{
    // An update must fire the trigger when it sets anything an entry is made from: the number, an
    // ordering's key or the name. A column left out here would leave stale entries behind. The
    // name is added only where no ordering has already listed it.
    std::vector<std::string> watched = entries.columns;
    if (std::find(watched.begin(), watched.end(), entries.name) == watched.end()) {
        watched.push_back(entries.name);
    }
    // In an update the old entries go before the new ones come in. A row renamed from "ivan" to
    // "igor" keeps the start "i" under the same number, and adding first would hit the table's
    // key.
    return {
        trigger("insert", "INSERT", change(entries, "new", false)),
        trigger("delete", "DELETE", change(entries, "old", true)),
        trigger("update", "UPDATE OF " + listOf(watched, ""),
                change(entries, "old", true) + change(entries, "new", false)),
    };
}

SchemaObject startIndex(const IndexDef& index, const std::string& number)
{
    const std::string name = wordStartIndexOf(index);
    // A case-insensitive ordering needs its key sorted by the same rule here, or rows read through
    // this index would come out in a different order.
    const std::string collation = index.caseInsensitive ? std::string(" COLLATE ") + kCaseInsensitiveCollation : "";
    return {"index", name,
            "CREATE INDEX " + sqlIdentifier(name) + " ON " + sqlIdentifier(kWordStarts) + " (start, "
                + sqlIdentifier(index.fields.at(0)) + collation + ", " + number + ")"};
}

std::optional<Entries> entriesOf(const TableDefinition& definition)
{
    const ColumnDef* column = searchColumnOf(definition.columns);
    if (column == nullptr) {
        return std::nullopt;
    }
    return Entries{entryColumns(definition), sqlIdentifier(column->name)};
}

// The rows' entries as the triggers make them: `r` the row, `j` its starts.
std::string rowEntries(const Entries& entries)
{
    return sqlIdentifier(kRowsTable) + " AS r, " + startsOf("r." + entries.name) + " AS j";
}

std::string sameEntry(const Entries& entries)
{
    // IS counts two NULL keys as equal, where = would report rows with a blank key as faulty. The
    // text opens with AND, so it has to follow another condition.
    std::string same;
    for (const std::string& column : entries.columns) {
        same += " AND s." + column + " IS r." + column;
    }
    return same;
}

void countFaults(sqlite3* db, const std::string& sql, const std::string& what, std::vector<std::string>& faults,
                 const std::vector<std::string>& context)
{
    const std::int64_t found = asInteger(SqliteStatement(db, sql, context).scalar());
    if (found > 0) {
        faults.push_back("Word-start index " + std::string(kWordStarts) + ": " + std::to_string(found) + " " + what);
    }
}

void nameStartsFunction(sqlite3_context* call, int, sqlite3_value** arguments)
{
    // The text is fetched before its byte count, because the fetch may convert the value and so
    // change the count.
    const auto* name = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const auto length = static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]));
    // A NULL name gives an empty array, so the row simply has no entries.
    const std::string list = name == nullptr ? "[]" : wordStartList(std::string_view(name, length));
    // SQLITE_TRANSIENT makes SQLite take its own copy, since the string is gone when this function
    // returns.
    sqlite3_result_text(call, list.c_str(), static_cast<int>(list.size()), SQLITE_TRANSIENT);
}

}  // namespace

std::string wordStartIndexOf(const IndexDef& index)
{
    return index.primary ? std::string(kWordStarts) : std::string(kWordStarts) + "." + index.name;
}

std::vector<SchemaObject> wordStartObjects(const TableDefinition& definition)
{
    const std::optional<Entries> entries = entriesOf(definition);
    if (!entries) {
        return {};
    }
    // The table has to come first: createWordStartsSql takes the front object as the one to make
    // and fill before the rest.
    std::vector<SchemaObject> objects = {{"table", kWordStarts,
                                          "CREATE TABLE " + sqlIdentifier(kWordStarts) + " (start TEXT NOT NULL, "
                                              + listOf(entries->columns, "") + ", PRIMARY KEY (start, "
                                              + entries->columns.front() + ")) WITHOUT ROWID"}};
    for (const IndexDef& index : definition.indexes) {
        if (!index.primary) {
            objects.push_back(startIndex(index, entries->columns.front()));
        }
    }
    for (SchemaObject& object : triggers(*entries)) {
        objects.push_back(std::move(object));
    }
    return objects;
}

// The table is filled before its indexes are made: each is then built in one sort.
std::string createWordStartsSql(const TableDefinition& definition)
{
    const std::optional<Entries> entries = entriesOf(definition);
    if (!entries) {
        return {};
    }
    const std::vector<SchemaObject> objects = wordStartObjects(definition);
    std::string sql = objects.front().sql + ";INSERT INTO " + sqlIdentifier(kWordStarts) + " (start, "
                      + listOf(entries->columns, "") + ") SELECT j.value, " + listOf(entries->columns, "r.") + " FROM "
                      + rowEntries(*entries) + ";";
    for (auto object = objects.begin() + 1; object != objects.end(); ++object) {
        sql += object->sql + ";";
    }
    return sql;
}

std::string dropWordStartsSql(const TableDefinition& definition)
{
    std::string sql;
    const std::vector<SchemaObject> objects = wordStartObjects(definition);
    // Backwards, so that the triggers go before the table they write to.
    for (auto object = objects.rbegin(); object != objects.rend(); ++object) {
        sql += dropSql(*object) + ";";
    }
    return sql;
}

std::vector<std::string> wordStartRowFaults(sqlite3* db, const TableDefinition& definition,
                                            const std::vector<std::string>& context)
{
    const std::optional<Entries> entries = entriesOf(definition);
    if (!entries) {
        return {};
    }
    const std::string table = sqlIdentifier(kWordStarts);
    const std::string& number = entries->columns.front();
    std::vector<std::string> faults;
    // Each count sees what the other misses: the first finds a start that was never entered, the
    // second an entry left over from an old name. An entry with the right start and number but a
    // stale key adds one to both.
    countFaults(db,
                "SELECT count(*) FROM " + rowEntries(*entries) + " WHERE NOT EXISTS (SELECT 1 FROM " + table
                    + " AS s WHERE s.start = j.value" + sameEntry(*entries) + ")",
                "entries missing for the rows", faults, context);
    countFaults(db,
                "SELECT count(*) FROM " + table + " AS s WHERE NOT EXISTS (SELECT 1 FROM " + rowEntries(*entries)
                    + " WHERE r." + number + " = s." + number + " AND j.value = s.start" + sameEntry(*entries) + ")",
                "entries that no row gives", faults, context);
    return faults;
}

int registerWordStarts(sqlite3* db)
{
    // The insert and delete triggers call this function, so a connection without it cannot add or
    // delete rows in a table that has them.
    return sqlite3_create_function_v2(db, kWordStartFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      nameStartsFunction, nullptr, nullptr, nullptr);
}

}  // namespace engine
