/*
 * Keeps a table's rights as membership in server roles and reads back what the session's login may
 * do. The group names are worked out anew from the table's place on the server whenever they are
 * needed, and their order, that of kRights, ties the code together: the same position picks the
 * role to grant, the privileges it gets and the right a member is listed with. Setting up makes
 * the roles before the script that refers to them, and giving a login a right sets up, takes the
 * login out of its groups and only then adds it to one. Reading goes by the privileges the server
 * reports, not by membership.
 */
#include "pgrights.h"

#include "pgcounts.h"
#include "pgschema.h"
#include "pgwordstarts.h"

#include <engine/engineerror.h>
#include <engine/sql/sqltext.h>

#include <algorithm>
#include <sstream>

namespace engine::pgrights {

namespace {

// The longest name the server keeps whole (NAMEDATALEN - 1): a longer one it would cut short,
// and two tables' groups could become one.
constexpr std::size_t kLongestName = 63;

struct Place {
    std::string database;
    std::string schema;
};

// to_regclass gives NULL for a name it cannot resolve, so no row comes back and the callers stop
// here, before they touch a role.
Place placeOf(PgConnection& connection, const std::string& tableName)
{
    const PgResult found =
        connection.run("SELECT current_database()::text, n.nspname::text FROM pg_class c"
                       " JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = to_regclass($1)",
                       {PgType::Text}, {sqlIdentifier(tableName)});
    if (found.rows() == 0) {
        throw EngineError(kTableNotFound, "Table does not exist", connection.context());
    }
    return {asText(found.value(0, 0)), asText(found.value(0, 1))};
}

std::vector<std::string> groupNames(PgConnection& connection, const std::string& tableName)
{
    const Place place = placeOf(connection, tableName);
    std::vector<std::string> names;
    for (Right right : kRights) {
        // Database and schema are part of the name because roles are shared by the whole server:
        // equal table names in two databases must not share groups.
        names.push_back(place.database + "." + place.schema + "." + tableName + "." + rightName(right));
        // size() counts bytes, as the server's limit does, so a Cyrillic letter in UTF-8 takes two
        // of the 63.
        if (names.back().size() > kLongestName) {
            throw EngineError(kServerError, "The table's name is too long for the names of its rights' roles",
                              connection.context());
        }
    }
    return names;
}

std::vector<Value> asValues(const std::vector<std::string>& names)
{
    return std::vector<Value>(names.begin(), names.end());
}

// Whether any was missing.
bool makeMissing(PgConnection& connection, const std::vector<std::string>& groups)
{
    bool made = false;
    for (const std::string& group : groups) {
        // The lookup compares the bare name as a parameter, while CREATE ROLE takes no parameters
        // and needs it quoted as an identifier.
        const Value found =
            connection.run("SELECT count(*) FROM pg_roles WHERE rolname = $1", {PgType::Text}, {group}).scalar();
        if (asInteger(found) == 0) {
            connection.runScript("CREATE ROLE " + sqlIdentifier(group) + " NOLOGIN");
            made = true;
        }
    }
    return made;
}

std::string quantityColumns(const std::vector<ColumnDef>& columns)
{
    std::vector<std::string> names;
    for (const ColumnDef& column : columns) {
        if (isQuantityColumn(column)) {
            names.push_back(sqlIdentifier(column.name));
        }
    }
    return sqlList(names);
}

// `group` holds the names already quoted, in the order of kRights, since they go into the script
// as they stand. Each of the first three groups is granted to the next, so a later one adds only
// what the earlier ones lack.
std::string privilegesSql(PgConnection& connection, const std::string& tableName, const std::vector<ColumnDef>& columns,
                          const std::vector<std::string>& group)
{
    const std::string table = sqlIdentifier(tableName);
    const std::string journal = sqlIdentifier(pgschema::journalName(tableName));
    const std::string starts = sqlIdentifier(pgschema::wordStartsName(tableName));
    const std::string schema = sqlIdentifier(placeOf(connection, tableName).schema);
    // The sequence's name as the server quotes it.
    const Value sequence = connection
                               .run("SELECT pg_get_serial_sequence($1, $2)", {PgType::Text, PgType::Text},
                                    {table, numberColumnOf(columns).name})
                               .scalar();
    std::string sql = "GRANT USAGE ON SCHEMA " + schema + " TO " + group[0] + "; GRANT SELECT ON " + table + ", "
                      + journal + ", " + starts + ", sklad_columns, sklad_indexes TO " + group[0] + ";";
    sql += "GRANT " + group[0] + " TO " + group[1] + "; GRANT INSERT ON " + journal + " TO " + group[1] + ";";
    const std::string quantities = quantityColumns(columns);
    // GRANT UPDATE () is not valid SQL, so a table without quantity columns gets no such grant.
    if (!quantities.empty()) {
        sql += "GRANT UPDATE (" + quantities + ") ON " + table + " TO " + group[1] + ";";
    }
    sql += "GRANT " + group[1] + " TO " + group[2] + "; GRANT INSERT, UPDATE, DELETE ON " + table + " TO " + group[2]
           + "; GRANT INSERT, DELETE ON " + starts + " TO " + group[2] + "; GRANT USAGE ON SEQUENCE " + asText(sequence)
           + " TO " + group[2] + ";";
    sql += "GRANT " + group[0] + ", " + group[1] + ", " + group[2] + " TO " + group[3] + " WITH ADMIN OPTION;";
    // The login must belong to the last group before the ALTERs: a role that is not a superuser
    // may hand a table only to a role it is a member of.
    return sql + "GRANT " + group[3] + " TO CURRENT_USER; ALTER TABLE " + table + " OWNER TO " + group[3]
           + "; ALTER TABLE " + journal + " OWNER TO " + group[3] + "; ALTER TABLE " + starts + " OWNER TO " + group[3]
           + ";" + pgcounts::privilegesSql(tableName, group);
}

std::vector<std::string> quotedGroups(PgConnection& connection, const std::string& tableName)
{
    std::vector<std::string> quoted;
    for (const std::string& group : groupNames(connection, tableName)) {
        quoted.push_back(sqlIdentifier(group));
    }
    return quoted;
}

}  // namespace

void setUp(PgConnection& connection, const std::string& tableName, const std::vector<ColumnDef>& columns, SetUp when)
{
    // makeMissing stands first in the condition so that it runs for Always too; the privileges
    // below name roles that must exist by then.
    if (!makeMissing(connection, groupNames(connection, tableName)) && when == SetUp::WhereMissing) {
        return;
    }
    connection.runScript(privilegesSql(connection, tableName, columns, quotedGroups(connection, tableName)));
}

void setUpCounts(PgConnection& connection, const std::string& tableName, const std::vector<ColumnDef>& columns)
{
    setUp(connection, tableName, columns, SetUp::WhereMissing);
    // Needed when the groups were there already: setUp then returns early and grants nothing on
    // the new tables.
    connection.runScript(pgcounts::privilegesSql(tableName, quotedGroups(connection, tableName)));
}

void grant(PgConnection& connection, const std::string& tableName, const std::vector<ColumnDef>& columns,
           const std::string& login, Right right)
{
    setUp(connection, tableName, columns, SetUp::WhereMissing);
    revoke(connection, tableName, login);
    // The enum's value serves as the index, so Right must number its values in the order of
    // kRights.
    const std::string group = groupNames(connection, tableName).at(static_cast<std::size_t>(right));
    connection.runScript("GRANT " + sqlIdentifier(group) + " TO " + sqlIdentifier(login));
}

void revoke(PgConnection& connection, const std::string& tableName, const std::string& login)
{
    for (const std::string& group : groupNames(connection, tableName)) {
        // Only direct membership counts here; a right reached through another role is not found
        // and stays.
        const Value member = connection
                                 .run("SELECT count(*) FROM pg_auth_members a JOIN pg_roles g ON g.oid = a.roleid"
                                      " JOIN pg_roles m ON m.oid = a.member WHERE m.rolname = $1 AND g.rolname = $2",
                                      {PgType::Text, PgType::Text}, {login, group})
                                 .scalar();
        if (asInteger(member) != 0) {
            connection.runScript("REVOKE " + sqlIdentifier(group) + " FROM " + sqlIdentifier(login));
        }
    }
}

std::vector<std::pair<std::string, Right>> members(PgConnection& connection, const std::string& tableName)
{
    const std::vector<std::string> groups = groupNames(connection, tableName);
    // The groups are members of one another, so NOT IN keeps them out of the list. A login in two
    // groups comes back twice, the lower right first.
    const PgResult found = connection.run(
        "SELECT m.rolname::text, array_position(ARRAY[$1, $2, $3, $4], g.rolname::text) FROM pg_auth_members a"
        " JOIN pg_roles g ON g.oid = a.roleid JOIN pg_roles m ON m.oid = a.member"
        " WHERE g.rolname IN ($1, $2, $3, $4) AND m.rolname NOT IN ($1, $2, $3, $4) ORDER BY 1, 2",
        {PgType::Text, PgType::Text, PgType::Text, PgType::Text}, asValues(groups));
    std::vector<std::pair<std::string, Right>> listed;
    for (int row = 0; row < found.rows(); ++row) {
        // array_position counts from 1: the third group gives 3, and so kRights[2].
        listed.emplace_back(asText(found.value(row, 0)), kRights[asInteger(found.value(row, 1)) - 1]);
    }
    return listed;
}

// A CASE that does not hold gives NULL, which concat_ws skips, yet the inner concat_ws still
// returns an empty string, so the first line is there even with no privilege to name. DELETE on
// the journal stands for ADMIN because only the group that owns the journal has it.
const char* const kRightsSql =
    "concat_ws(E'\\n', concat_ws(' ', CASE WHEN has_table_privilege(to_regclass($1), 'INSERT') THEN 'INSERT' END,"
    " CASE WHEN has_table_privilege(to_regclass($1), 'DELETE') THEN 'DELETE' END,"
    " CASE WHEN has_table_privilege(to_regclass($2), 'DELETE') THEN 'ADMIN' END),"
    " (SELECT string_agg(attname::text, E'\\n') FROM pg_attribute WHERE attrelid = to_regclass($1) AND attnum > 0"
    " AND NOT attisdropped AND has_column_privilege(attrelid, attnum, 'UPDATE')))";

// For a login that may update only qty, the text is an empty line, then "qty". With the columns
// name and qty, mayUpdate becomes {false, true}, so changesAll is false and Goods is ruled out.
TableRights rightsOf(const std::string& told, const std::vector<ColumnDef>& columns)
{
    std::istringstream lines(told);
    std::string allowed;
    std::getline(lines, allowed);
    TableRights rights;
    rights.mayInsert = allowed.find("INSERT") != std::string::npos;
    rights.mayDelete = allowed.find("DELETE") != std::string::npos;
    rights.mayUpdate.assign(columns.size(), false);
    for (std::string name; std::getline(lines, name);) {
        // A name that matches no column given is passed over; the result follows the order of
        // `columns`, not that of the text.
        for (std::size_t i = 0; i < columns.size(); ++i) {
            rights.mayUpdate[i] = rights.mayUpdate[i] || columns[i].name == name;
        }
    }
    const bool changesAll =
        std::find(rights.mayUpdate.begin(), rights.mayUpdate.end(), false) == rights.mayUpdate.end();
    // Tested from the highest right down, since an administrator would meet the conditions for
    // Goods as well.
    if (allowed.find("ADMIN") != std::string::npos) {
        rights.granted = Right::Administrator;
    } else if (rights.mayInsert && rights.mayDelete && changesAll) {
        rights.granted = Right::Goods;
    } else {
        rights.granted = rights.mayChangeAnything() ? Right::Quantities : Right::View;
    }
    return rights;
}

}  // namespace engine::pgrights
