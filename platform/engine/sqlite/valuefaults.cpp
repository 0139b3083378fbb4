/*
 * Builds SQL tests from the column definitions, scans the table with them once, and turns each
 * faulty row into a line of text. Each column gives a list of rules, and a rule's place in the
 * joined list is the number the query returns for it. The query therefore names a fault by number
 * alone, and the list must stay unchanged between building the SQL and reading its rows.
 */
#include "valuefaults.h"

#include "sqlitestatement.h"

#include <engine/sql/sqltext.h>
#include <engine/utf8.h>
#include <engine/valuerules.h>

#include <sqlite3.h>

#include <optional>
#include <string_view>

namespace engine {

namespace {

// SQLite keeps text as it was given, well-formed or not: told by a function of the scan's own.
const char* const kIsUtf8 = "sklad_is_utf8";

void isUtf8(sqlite3_context* context, int, sqlite3_value** arguments)
{
    // The blob is fetched before its size, so that the size describes these same bytes.
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(arguments[0]));
    const auto size = static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]));
    // SQLite gives a null pointer for NULL and for a zero-length value alike; both count as
    // well-formed.
    sqlite3_result_int(context, bytes == nullptr || isValidUtf8(std::string_view(bytes, size)) ? 1 : 0);
}

void addIsUtf8(sqlite3* db, const std::vector<std::string>& context)
{
    const int rc = sqlite3_create_function_v2(db, kIsUtf8, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, isUtf8,
                                              nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        throwSqliteError(db, rc, context);
    }
}

// A test on one column's value, in SQL, and the fault it finds.
struct Rule {
    std::string test;
    std::string fault;
    std::optional<Value> bound;  // the test's one parameter, where it takes one
};

// Order matters: a row is reported for the first rule it breaks, so the test of a value's kind
// precedes those that assume the kind. A NULL makes the size and range comparisons NULL, not true,
// so blanks fail only where a test asks for them.
std::vector<Rule> rulesOf(const ColumnDef& column)
{
    const std::string c = sqlIdentifier(column.name);
    const auto rule = [&column](const std::string& test, ValueFault fault, std::optional<Value> bound = {}) {
        return Rule{test, faultText(column, fault), std::move(bound)};
    };
    std::vector<Rule> rules;
    if (column.required) {
        rules.push_back(rule(c + " IS NULL", ValueFault::Blank));
    }
    switch (column.type) {
    case ColumnType::AutoInc:
        rules.push_back(rule("typeof(" + c + ") <> 'integer'", ValueFault::WrongKind));
        rules.push_back(rule(c + " < 1", ValueFault::BelowOne));
        break;
    case ColumnType::String:
        rules.push_back(rule("typeof(" + c + ") NOT IN ('text', 'null')", ValueFault::WrongKind));
        rules.push_back(
            rule("typeof(" + c + ") = 'text' AND NOT " + std::string(kIsUtf8) + "(" + c + ")", ValueFault::NotUtf8));
        rules.push_back(rule("length(" + c + ") > ?", ValueFault::TooLong, Value(std::int64_t{column.size})));
        // length() stops counting at the first NUL character, so text hidden behind one passes the
        // size test; searching the value as bytes finds it.
        rules.push_back(rule("instr(CAST(" + c + " AS BLOB), x'00') > 0", ValueFault::HoldsNul));
        break;
    default:
        rules.push_back(rule("typeof(" + c + ") NOT IN ('real', 'integer', 'null')", ValueFault::WrongKind));
        // The bound is the largest finite double, so only an infinity of either sign exceeds it.
        rules.push_back(rule("abs(" + c + ") > ?", ValueFault::NotFinite, Value(1.7976931348623157e308)));
        break;
    }
    return rules;
}

}  // namespace

std::vector<std::string> valueFaults(sqlite3* db, const std::string& tableName, const std::vector<ColumnDef>& columns,
                                     int limit, const std::vector<std::string>& context)
{
    // The scan's SQL calls this function, so it must be registered before the statement is
    // prepared.
    addIsUtf8(db, context);
    std::vector<Rule> rules;
    for (const ColumnDef& column : columns) {
        for (Rule& rule : rulesOf(column)) {
            rules.push_back(std::move(rule));
        }
    }
    // One pass: the number of the first rule each faulty row breaks.
    std::string which;
    std::string any;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        which += " WHEN " + rules[i].test + " THEN " + std::to_string(i);
        any += (i == 0 ? "" : " OR ") + rules[i].test;
    }
    SqliteStatement scan(db,
                         "SELECT " + sqlIdentifier(numberColumnOf(columns).name) + ", CASE" + which + " END FROM "
                             + sqlIdentifier(tableName) + " WHERE " + any + " LIMIT ?",
                         context);
    // Each rule's parameter comes twice: in the CASE, then in the WHERE.
    int position = 1;
    // With two bound rules, the CASE takes parameters 1 and 2, the WHERE 3 and 4, and the limit 5.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Rule& rule : rules) {
            if (rule.bound) {
                scan.bind(position++, *rule.bound);
            }
        }
    }
    scan.bind(position, Value(std::int64_t{limit}));
    std::vector<std::string> faults;
    while (scan.step()) {
        const Value number = scan.column(0);
        // The row number may itself be the faulty value; one that is not an integer is shown as
        // "?".
        const std::string shown =
            std::holds_alternative<std::int64_t>(number) ? std::to_string(asInteger(number)) : "?";
        faults.push_back("Record " + shown + ": "
                         + rules.at(static_cast<std::size_t>(asInteger(scan.column(1)))).fault);
    }
    scan.reset();
    return faults;
}

}  // namespace engine
