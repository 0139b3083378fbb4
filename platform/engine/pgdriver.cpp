/*
 * Creates, opens, checks and drops tables in a PostgreSQL database, making a new connection for
 * each call. Opening and checking hand that connection to a PgTable, which owns it from then on.
 * Creating and dropping keep it for the length of the call and change the schema inside a
 * transaction.
 */
#include "pgdriver.h"

#include "engineerror.h"
#include "pgconnection.h"
#include "pgschema.h"
#include "pgtable.h"

namespace engine {

namespace {

std::vector<std::string> contextOf(const Location& location, const std::string& tableName)
{
    return {"Server: " + location.address, "Table: " + tableName};
}

std::unique_ptr<PgConnection> connect(const Location& location, const std::string& tableName)
{
    // Refused before connecting, and the context names just the table: the usual context holds the
    // address, which would repeat the password in the error.
    if (location.holdsPassword()) {
        throw EngineError(kInvalidAlias, kPasswordInAddressText, {"Table: " + tableName});
    }
    return std::make_unique<PgConnection>(location.address, contextOf(location, tableName));
}

}  // namespace

bool PgDriver::serves(const Location& location) const
{
    return location.driver == Location::kPostgresql;
}

std::unique_ptr<StoredTable> PgDriver::open(const Location& location, const std::string& tableName)
{
    return std::make_unique<PgTable>(connect(location, tableName), tableName);
}

void PgDriver::create(const Location& location, const std::string& tableName, const std::vector<ColumnDef>& columns,
                      const std::vector<IndexDef>& indexes)
{
    const auto connection = connect(location, tableName);
    if (!isBlank(pgschema::tableOid(*connection, tableName))) {
        throw EngineError(kWriteFailed, "A table of that name already exists", connection->context());
    }
    // An exception before commit() destroys the connection with its transaction still open, and
    // the server then discards the work, so no half-made table stays behind.
    connection->begin();
    connection->execute(pgschema::createSql(tableName, columns, indexes));
    pgschema::describe(*connection, tableName, columns, indexes);
    connection->commit();
}

void PgDriver::check(const Location& location, const std::string& tableName)
{
    PgTable table(connect(location, tableName), tableName);
    std::vector<std::string> faults = pgschema::faults(table.connection(), tableName, table.columns(), table.indexes());
    if (!faults.empty()) {
        const std::vector<std::string>& context = table.connection().context();
        // The faults found come first and the server and table lines follow them in the same list.
        faults.insert(faults.end(), context.begin(), context.end());
        throw EngineError(kTableDamaged, "Table is damaged", faults);
    }
}

void PgDriver::drop(const Location& location, const std::string& tableName)
{
    const auto connection = connect(location, tableName);
    connection->begin();
    pgschema::drop(*connection, tableName);
    connection->commit();
}

}  // namespace engine
