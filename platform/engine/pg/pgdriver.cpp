#include "pgdriver.h"

#include "pgaddress.h"
#include "pgconnection.h"
#include "pgcounts.h"
#include "pgdialect.h"
#include "pgnameindex.h"
#include "pgrights.h"
#include "pgschema.h"
#include "pgwordstarts.h"

#include <engine/addresspassword.h>
#include <engine/engineerror.h>
#include <engine/sql/journalcheck.h>
#include <engine/sql/sqltext.h>

namespace engine {

namespace {

std::vector<std::string> contextOf(const Location& location, const std::string& tableName)
{
    return {"Server: " + location.address, "Table: " + tableName};
}

std::unique_ptr<PgConnection> connectTo(const Location& location, const std::string& tableName,
                                        std::vector<std::string> setUp = {})
{
    if (holdsPassword(location.address)) {
        throw EngineError(kInvalidAlias, kPasswordInAddressText,
                          {"Server: " + withoutPassword(location.address), "Table: " + tableName});
    }
    return std::make_unique<PgConnection>(location.address, contextOf(location, tableName), std::move(setUp));
}

// A table's connection: every read walks an index. For a narrow range the planner may estimate
// that fetching the rows some other way and sorting them is cheaper; when the estimate is wrong
// that reads the whole range, so the other ways are ruled out for this connection. Each prepared
// statement keeps the one plan made for any arguments: planning it again for each call's
// arguments finds the same index walk, and on a large table costs more than the walk itself (the
// planner looks up the index's ends; the server keeps doing so there, as a plan for any
// arguments looks dearer to it than one for a short LIMIT). It hears of other sessions' saves.
std::vector<std::string> tableSessionSetUp()
{
    return {"SET enable_seqscan = off; SET enable_bitmapscan = off; SET enable_sort = off;"
            " SET enable_incremental_sort = off; SET plan_cache_mode = force_generic_plan",
            "LISTEN " + sqlIdentifier(pgschema::kChangesChannel)};
}

// The table's OID, what its change notifications carry. Throws when there is no such table.
std::int64_t requireTable(PgConnection& connection, const std::string& tableName)
{
    const Value oid = pgschema::tableOid(connection, tableName);
    if (isBlank(oid)) {
        throw EngineError(kTableNotFound, "Table does not exist", connection.context());
    }
    return asInteger(oid);
}

TableDefinition definitionOf(PgConnection& connection, const std::string& tableName)
{
    TableDefinition definition;
    definition.columns = pgschema::readColumns(connection, tableName);
    definition.indexes = pgschema::readIndexes(connection, tableName, definition.columns);
    return definition;
}

// A table made before tables had a journal gets one at its first writable open, where the login
// may make tables; otherwise it goes on without one.
bool ensureJournal(PgConnection& connection, const std::string& tableName)
{
    try {
        connection.begin();
        connection.runScript(pgschema::journalSql(tableName));
        connection.commit();
    } catch (const EngineError&) {
        connection.rollback();
    }
    return pgschema::hasJournal(connection, tableName);
}

// Where reading the catalogue at once found something amiss, the table and its description read
// a statement at a time throw what it is; the catalogue is read again when they find it whole
// (another program made the table meanwhile).
pgschema::Catalogue catalogueStepByStep(PgConnection& connection, const std::string& tableName)
{
    requireTable(connection, tableName);
    definitionOf(connection, tableName);
    std::optional<pgschema::Catalogue> catalogue = pgschema::readCatalogue(connection, tableName);
    if (!catalogue) {
        throw EngineError(kNotATable, "Table is not a table of this engine", connection.context());
    }
    return std::move(*catalogue);
}

}  // namespace

std::optional<Location> PgDriver::locate(const std::string& text) const
{
    const std::optional<std::string> address = serverAddress(text);
    if (!address) {
        return std::nullopt;
    }
    if (holdsPassword(*address)) {
        throw EngineError(kInvalidAlias, kPasswordInAddressText, {"Server: " + withoutPassword(*address)});
    }
    return Location{kName, *address};
}

sql::SqlDriver::Connected PgDriver::connect(const Location& location, const std::string& tableName)
{
    auto connection = connectTo(location, tableName, tableSessionSetUp());
    std::optional<pgschema::Catalogue> catalogue = pgschema::readCatalogue(*connection, tableName);
    if (!catalogue) {
        catalogue = catalogueStepByStep(*connection, tableName);
    }
    const std::int64_t oid = catalogue->oid;
    Connected table;
    table.definition = std::move(catalogue->definition);
    table.readOnly = catalogue->mayOnlyRead;
    table.rights = catalogue->rights;
    table.hasJournal = catalogue->hasJournal || (!table.readOnly && ensureJournal(*connection, tableName));
    if (!catalogue->hasCounts && !table.readOnly) {
        pgcounts::ensureCounts(*connection, tableName, table.definition.columns);
    }
    connection->listenFor(pgschema::kChangesChannel, std::to_string(oid));
    table.dialect =
        std::make_unique<PgDialect>(tableName, numberColumnOf(table.definition.columns).name, catalogue->hasWordStarts);
    table.connection = std::move(connection);
    return table;
}

void PgDriver::create(const Location& location, const std::string& tableName, const std::vector<ColumnDef>& columns,
                      const std::vector<IndexDef>& indexes)
{
    const auto connection = connectTo(location, tableName);
    if (!isBlank(pgschema::tableOid(*connection, tableName))) {
        throw EngineError(kWriteFailed, "A table of that name already exists", connection->context());
    }
    connection->begin();
    connection->runScript(pgschema::createSql(tableName, columns, indexes));
    pgschema::createNameIndex(*connection, tableName, columns);
    pgschema::createWordStarts(*connection, tableName, {columns, indexes});
    pgschema::describe(*connection, tableName, columns, indexes);
    pgrights::setUp(*connection, tableName, columns, pgrights::SetUp::Always);
    connection->commit();
}

void PgDriver::check(const Location& location, const std::string& tableName)
{
    const auto connection = connectTo(location, tableName);
    connection->begin();
    connection->runScript("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY");  // one state of the table
    requireTable(*connection, tableName);
    const TableDefinition definition = definitionOf(*connection, tableName);
    std::vector<std::string> faults = pgschema::faults(*connection, tableName, definition.columns, definition.indexes);
    if (faults.empty()) {
        const PgDialect dialect(tableName, numberColumnOf(definition.columns).name);
        faults = sql::journalFaults(*connection, dialect, definition.columns);
    }
    connection->rollback();
    if (!faults.empty()) {
        faults.insert(faults.end(), connection->context().begin(), connection->context().end());
        throw EngineError(kTableDamaged, "Table is damaged", faults);
    }
}

void PgDriver::repairNameIndex(const Location& location, const std::string& tableName)
{
    const auto connection = connectTo(location, tableName);
    requireTable(*connection, tableName);
    const TableDefinition definition = definitionOf(*connection, tableName);
    connection->begin();
    pgschema::rebuildNameIndex(*connection, tableName, definition);
    pgrights::setUp(*connection, tableName, definition.columns, pgrights::SetUp::Always);
    connection->commit();
}

void PgDriver::drop(const Location& location, const std::string& tableName)
{
    const auto connection = connectTo(location, tableName);
    connection->begin();
    pgschema::drop(*connection, tableName);
    connection->commit();
}

}  // namespace engine

namespace engine {

void PgDriver::grant(const Location& location, const std::string& tableName, const std::string& login, Right right)
{
    const auto connection = connectTo(location, tableName);
    const std::vector<ColumnDef> columns = definitionOf(*connection, tableName).columns;
    connection->begin();
    pgrights::grant(*connection, tableName, columns, login, right);
    connection->commit();
}

void PgDriver::revoke(const Location& location, const std::string& tableName, const std::string& login)
{
    const auto connection = connectTo(location, tableName);
    connection->begin();
    pgrights::revoke(*connection, tableName, login);
    connection->commit();
}

std::vector<std::pair<std::string, Right>> PgDriver::rights(const Location& location, const std::string& tableName)
{
    const auto connection = connectTo(location, tableName);
    return pgrights::members(*connection, tableName);
}

}  // namespace engine
