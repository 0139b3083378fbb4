#include "pgcounts.h"

#include "pgrights.h"
#include "pgschema.h"

#include <engine/engineerror.h>
#include <engine/sql/sqltext.h>

namespace engine::pgcounts {

std::string countsName(const std::string& tableName)
{
    return tableName + ".counts";
}

std::string countLinesName(const std::string& tableName)
{
    return tableName + ".count_lines";
}

// Who and when the server fills in, as for the journal's lines. A count's lines are keyed by
// count and record: reads by record numbers, in record order from a place on, and a count's size
// are each a seek on that key.
std::string countsSql(const std::string& tableName)
{
    return "CREATE TABLE " + sqlIdentifier(countsName(tableName))
           + " (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, title text NOT NULL, who text NOT NULL"
             " DEFAULT session_user || '@' || coalesce(host(inet_client_addr()), 'local'), at timestamptz NOT NULL"
             " DEFAULT statement_timestamp(), state integer NOT NULL DEFAULT 0); CREATE TABLE "
           + sqlIdentifier(countLinesName(tableName))
           + " (count_id bigint NOT NULL, record bigint NOT NULL, counted double precision NOT NULL,"
             " seen text NOT NULL, PRIMARY KEY (count_id, record));";
}

std::string privilegesSql(const std::string& tableName, const std::vector<std::string>& groups)
{
    const std::string tables = sqlIdentifier(countsName(tableName)) + ", " + sqlIdentifier(countLinesName(tableName));
    std::string sql = "GRANT SELECT ON " + tables + " TO " + groups.at(0) + "; GRANT INSERT, UPDATE, DELETE ON "
                      + tables + " TO " + groups.at(1) + ";";
    for (const std::string& name : {countsName(tableName), countLinesName(tableName)}) {
        sql += "ALTER TABLE " + sqlIdentifier(name) + " OWNER TO " + groups.at(3) + ";";
    }
    return sql;
}

void ensureCounts(PgConnection& connection, const std::string& tableName, const std::vector<ColumnDef>& columns)
{
    try {
        connection.begin();
        connection.runScript(countsSql(tableName));
        pgrights::setUpCounts(connection, tableName, columns);
        connection.commit();
    } catch (const EngineError&) {
        connection.rollback();
    }
}

}  // namespace engine::pgcounts
