#include "pgnameindex.h"

#include "pgwordstarts.h"

#include <engine/sql/sqltext.h>
#include <engine/utf8.h>

namespace engine::pgschema {

namespace {

std::string indexName(const std::string& tableName)
{
    return tableName + ".names";
}

// The body of sklad_search_fold: translate() of every capital foldForSearch rewrites, and of ё.
// The text of `argument` with every capital foldForSearch rewrites, and ё, rewritten: translate().
// The functions spell it out rather than call one another, so that they hold whatever the search
// path (the server runs an index's upkeep with one of its own).
std::string folded(const std::string& argument)
{
    std::string from;
    const auto add = [&from](char32_t first, char32_t last) {
        for (char32_t code = first; code <= last; ++code) {
            appendUtf8(from, code);
        }
    };
    add(U'A', U'Z');
    add(0x0400, 0x042F);
    add(U'ё', U'ё');
    return "translate(" + argument + ", " + sqlLiteral(from) + ", " + sqlLiteral(foldForSearch(from)) + ")";
}

std::string foldBody()
{
    return "SELECT " + folded("$1");
}

// The first one and two characters of every word of a name (a run of letters and digits).
std::string wordStartsBody()
{
    return "SELECT coalesce(array_agg(DISTINCT left(w, n)), '{}') FROM regexp_split_to_table(" + folded("$1")
           + ", '[^[:alnum:]]+') AS w, (VALUES (1), (2)) AS l(n) WHERE w <> ''";
}

std::string functionSql()
{
    const std::string head = "CREATE OR REPLACE FUNCTION ";
    const std::string traits = " LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS ";
    return head + "sklad_search_fold(text) RETURNS text" + traits + sqlLiteral(foldBody()) + ";" + head
           + "sklad_word_starts(text) RETURNS text[]" + traits + sqlLiteral(wordStartsBody()) + ";";
}

// The GIN index of word starts that tables made before the word starts' own table had.
std::string wordsIndexName(const std::string& tableName)
{
    return tableName + ".words";
}

std::string wordStarts(const std::string& column)
{
    return "sklad_word_starts(" + column + ")";
}

// `trigrams`: the schema pg_trgm was made in, which need not be on the connection's search path.
std::string indexSql(const std::string& tableName, const ColumnDef& column, const std::string& trigrams)
{
    const std::string name = sqlIdentifier(column.name);
    const std::string on = " ON " + sqlIdentifier(tableName) + " USING gin (";
    return "CREATE INDEX " + sqlIdentifier(indexName(tableName)) + on + foldedName(name) + " " + sqlIdentifier(trigrams)
           + ".gin_trgm_ops);";
}

// Makes pg_trgm where the database has it not, in the schema of the connection; tells its schema.
std::string trigramSchema(PgConnection& connection)
{
    connection.runScript("CREATE EXTENSION IF NOT EXISTS pg_trgm");
    return asText(connection
                      .run("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace"
                           " WHERE e.extname = 'pg_trgm'",
                           {}, {})
                      .scalar());
}

std::string likeEscaped(const std::string& text)
{
    std::string escaped;
    for (const char ch : text) {
        if (ch == '%' || ch == '_' || ch == '\\') {
            escaped += '\\';
        }
        escaped += ch;
    }
    return escaped;
}

void functionFaults(PgConnection& connection, std::vector<std::string>& faults)
{
    const PgResult found =
        connection.run("SELECT (SELECT prosrc FROM pg_proc WHERE oid = to_regprocedure('sklad_search_fold(text)')),"
                       " EXISTS (SELECT 1 FROM pg_extension WHERE extname = 'pg_trgm')",
                       {}, {});
    if (asInteger(found.value(0, 1)) == 0) {
        faults.push_back("The extension pg_trgm is missing: the name index needs it");
    }
    if (isBlank(found.value(0, 0))) {
        faults.push_back("Function sklad_search_fold is missing");
    } else if (asText(found.value(0, 0)) != foldBody()) {
        faults.push_back("Function sklad_search_fold does not fold names as this engine does");
    }
}

// The server spells a column of type varchar as cast to text where a function takes text.
std::string asDefined(std::string key)
{
    const std::size_t open = key.find("(\"");
    const std::size_t close = key.find('"', open + 2);
    return key.substr(0, open + 1) + "(" + key.substr(open + 1, close - open) + ")::text" + key.substr(close + 1);
}

void indexFault(PgConnection& connection, const std::string& tableName, const std::string& index,
                const std::string& key, std::vector<std::string>& faults)
{
    const PgResult found =
        connection.run("SELECT i.indisvalid, pg_get_indexdef(i.indexrelid) FROM pg_index i"
                       " WHERE i.indexrelid = to_regclass($1) AND i.indrelid = to_regclass($2)",
                       {PgType::Text, PgType::Text}, {sqlIdentifier(index), sqlIdentifier(tableName)});
    const std::string name = "Name index " + index;
    if (found.rows() == 0) {
        faults.push_back(name + " is missing");
    } else if (asInteger(found.value(0, 0)) == 0) {
        faults.push_back(name + " is not valid");
    } else if (asText(found.value(0, 1)).find("gin (" + asDefined(key)) == std::string::npos) {
        faults.push_back(name + " does not hold what the search looks for: " + asText(found.value(0, 1)));
    }
}

}  // namespace

void createNameIndex(PgConnection& connection, const std::string& tableName, const std::vector<ColumnDef>& columns)
{
    const ColumnDef* column = searchColumnOf(columns);
    if (column != nullptr) {
        connection.runScript(functionSql() + indexSql(tableName, *column, trigramSchema(connection)));
    }
}

void rebuildNameIndex(PgConnection& connection, const std::string& tableName, const TableDefinition& definition)
{
    connection.runScript(dropWordStartsSql(tableName) + "DROP INDEX IF EXISTS " + sqlIdentifier(indexName(tableName))
                         + ", " + sqlIdentifier(wordsIndexName(tableName)));
    createNameIndex(connection, tableName, definition.columns);
    createWordStarts(connection, tableName, definition);
}

void nameIndexFaults(PgConnection& connection, const std::string& tableName, const std::vector<ColumnDef>& columns,
                     std::vector<std::string>& faults)
{
    const ColumnDef* column = searchColumnOf(columns);
    if (column == nullptr) {
        return;
    }
    functionFaults(connection, faults);
    const std::string name = sqlIdentifier(column->name);
    indexFault(connection, tableName, indexName(tableName), foldedName(name), faults);
}

std::string foldedName(const std::string& column)
{
    return "sklad_search_fold(" + column + ")";
}

std::string searchCondition(const NameSearch& search, const std::string& column, const std::string& parameter)
{
    if (search.wordStart) {
        return wordStarts(column) + " @> ARRAY[" + parameter + "::text]";
    }
    return foldedName(column) + " LIKE " + parameter;
}

std::string searchPattern(const NameSearch& search)
{
    return search.wordStart ? search.folded : "%" + likeEscaped(search.folded) + "%";
}

}  // namespace engine::pgschema
