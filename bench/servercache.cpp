/*
 * Runs one script that installs pg_prewarm if absent, then warms the table and each index pg_index
 * lists for it; quoting the name inside a literal lets regclass keep its case and dots.
 */
#include "servercache.h"

#include <engine/pg/pgconnection.h>
#include <engine/sql/sqltext.h>

namespace bench {

void keepInServerCache(const std::string& uri, const std::string& table)
{
    const std::string relation = engine::sqlLiteral(engine::sqlIdentifier(table)) + "::regclass";
    engine::PgConnection server(uri, {"Server: " + uri});
    server.runScript("CREATE EXTENSION IF NOT EXISTS pg_prewarm SCHEMA public; SELECT public.pg_prewarm(" + relation
                     + "); SELECT public.pg_prewarm(indexrelid) FROM pg_index WHERE indrelid = " + relation);
}

}  // namespace bench
