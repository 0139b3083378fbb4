// Every read the dataset prepares must be a seek or an ordered walk on the ordering's index:
// no full scan, no temporary sort. Checked with the query plans of SQLite and of the server.
#include "testsupport.h"

#include <engine/pg/pgconnection.h>
#include <engine/pg/pgdialect.h>
#include <engine/sql/sqltable.h>
#include <engine/sqlite/sqliteconnection.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The statistics of this test's own goods only: an ANALYZE of the whole database holds a lock on
// every table it has analysed until it ends, so two tests analysing at once on the one test
// server can deadlock each other.
const std::string kAnalyzeGoods = "ANALYZE \"Sklad.DB\"; ANALYZE \"Sklad.DB.starts\"";

using testsupport::GoodsFixture;
using testsupport::GoodsTable;

struct Ordering {
    const char* fieldList;
    QVariant low;
    QVariant high;
    QVariant findKey;
};

const std::vector<Ordering> kOrderings = {
    {"Number", QStringLiteral("3"), QStringLiteral("20"), QStringLiteral("7")},
    {"Name", QStringLiteral("б"), QStringLiteral("Д"), QStringLiteral("в")},
    {"Cena", 5.0, 50.0, 12.5},
};

// Runs every reading operation under the ordering, with or without a range.
void exercise(GoodsTable& goods, const Ordering& ordering, bool ranged)
{
    dataset::Table& table = goods.table();
    table.setIndexFieldNames(QString::fromLatin1(ordering.fieldList));
    if (ranged) {
        table.setRange({ordering.low}, {ordering.high});
    }
    table.last();
    table.first();
    table.moveBy(10);
    table.next();
    table.prior();
    table.moveBy(-10);
    table.findNearest({ordering.findKey});
    table.refresh();
    table.edit();
    goods.fields().kol->setValue(3.0);
    table.post();
    table.insert();
    goods.fields().name->setValue(QStringLiteral("Новый"));
    goods.fields().kol->setValue(1.0);
    goods.fields().cena->setValue(9.0);
    table.post();
    table.deleteRecord();
    if (ranged) {
        table.cancelRange();
    }
}

// The column a read is ordered by: the first term of its ORDER BY.
std::string orderColumn(const std::string& sql)
{
    const auto at = sql.find("ORDER BY \"");
    const auto begin = at + 10;
    return sql.substr(begin, sql.find('"', begin) - begin);
}

sqlite3_stmt* prepareExplain(sqlite3* db, const std::string& sql, const std::string& column)
{
    sqlite3_stmt* explain = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &explain, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    for (int key : {1, 3, 4}) {
        if (column == "Name") {
            sqlite3_bind_text(explain, key, "М", -1, SQLITE_STATIC);
        } else {
            sqlite3_bind_double(explain, key, 10.0);
        }
    }
    sqlite3_bind_int64(explain, 2, 5);
    sqlite3_bind_int64(explain, 5, 7);
    return explain;
}

sqlite3* sqliteOf(engine::sql::SqlTable& store)
{
    return dynamic_cast<engine::SqliteConnection&>(store.connection()).handle();
}

std::vector<std::string> planOf(sqlite3* db, const std::string& sql, const std::string& column)
{
    sqlite3_stmt* explain = prepareExplain(db, sql, column);
    std::vector<std::string> lines;
    while (explain != nullptr && sqlite3_step(explain) == SQLITE_ROW) {
        lines.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(explain, 3)));
    }
    sqlite3_finalize(explain);
    return lines;
}

std::string indexNameOf(const engine::sql::SqlTable& store, const std::string& column)
{
    for (const engine::IndexDef& index : store.indexes()) {
        if (index.fieldList() == column) {
            return index.name;
        }
    }
    return {};
}

// A read with a WHERE clause must seek; one without may walk its index from an end.
void expectIndexed(engine::sql::SqlTable& store, const std::string& sql)
{
    SCOPED_TRACE(sql);
    const std::string column = orderColumn(sql);
    const std::string index = indexNameOf(store, column);
    const bool seeks = sql.find(" WHERE ") != std::string::npos;
    // A read in a secondary index's order is served from the index alone.
    const std::string access = index.empty() ? "INTEGER PRIMARY KEY" : "USING COVERING INDEX " + index;
    const std::vector<std::string> plan = planOf(sqliteOf(store), sql, column);
    ASSERT_FALSE(plan.empty());
    std::string joined;
    for (const std::string& line : plan) {
        joined += line + "\n";
        EXPECT_EQ(line.find("TEMP B-TREE"), std::string::npos) << line;
    }
    if (sql.find(" = ?1") != std::string::npos) {
        // Among equal keys: the seek takes the key and the number, stepping over no row.
        EXPECT_NE(joined.find("=? AND "), std::string::npos) << joined;
    }
    if (seeks) {
        EXPECT_EQ(joined.rfind("SEARCH ", 0), 0u) << joined;
        EXPECT_NE(joined.find(access), std::string::npos) << joined;
    } else if (!index.empty()) {
        EXPECT_NE(joined.find(access), std::string::npos) << joined;
    } else {
        EXPECT_EQ(joined, "SCAN records\n");
    }
}

std::vector<testsupport::Product> products(int count)
{
    std::vector<testsupport::Product> products;
    const char* const names[] = {"Гвозди", "болты", "Винты", "гайки", "Дюбели", "шурупы", "Анкеры", "ёрш"};
    for (int i = 0; i < count; ++i) {
        products.push_back({names[i % 8] + std::to_string(i % 1000), 1.0 + i, 5.0 + (i % 9) * 5});
    }
    return products;
}

// Opens Table1 on the fixture's table and runs every reading operation in every ordering.
void exerciseAll(GoodsTable& goods)
{
    goods.table().open();
    for (const Ordering& ordering : kOrderings) {
        for (bool ranged : {false, true}) {
            SCOPED_TRACE(std::string(ordering.fieldList) + (ranged ? " with range" : ""));
            exercise(goods, ordering, ranged);
        }
    }
}

TEST(QueryPlanOnFiles, everyPreparedReadSeeksTheOrderingsIndex)
{
    GoodsFixture fixture;
    fixture.createTable(products(40));
    GoodsTable goods(7);
    exerciseAll(goods);
    auto& store = dynamic_cast<engine::sql::SqlTable&>(*goods.store());
    std::set<std::string> columns;
    for (const std::string& sql : store.preparedReads()) {
        columns.insert(orderColumn(sql));
        expectIndexed(store, sql);
    }
    EXPECT_EQ(columns, (std::set<std::string>{"Number", "Name", "Cena"}));
}

// The SQL of every statement run on the connection while tracing is on.
class StatementTrace {
public:
    explicit StatementTrace(sqlite3* db) : m_db(db) { sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, record, this); }
    ~StatementTrace() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    const std::vector<std::string>& statements() const { return m_statements; }

private:
    static int record(unsigned, void* context, void* statement, void*)
    {
        char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        static_cast<StatementTrace*>(context)->m_statements.emplace_back(sql != nullptr ? sql : "");
        sqlite3_free(sql);
        return 0;
    }

    sqlite3* m_db;
    std::vector<std::string> m_statements;
};

// A search for a key reads the rows from the key on in one seek, not first the rows of the key
// beyond a number lower than any (which would be a second seek, finding nothing more).
TEST(QueryPlanOnFiles, searchForAKeyIsOneSeek)
{
    GoodsFixture fixture;
    fixture.createTable(products(40));
    GoodsTable goods(7);
    goods.table().open();
    auto& store = dynamic_cast<engine::sql::SqlTable&>(*goods.store());
    const std::string lowestNumber = std::to_string(engine::kLowestNumber);
    const std::vector<std::pair<Ordering, std::string>> searches = {
        {kOrderings[1], "11:Винты10"},  // "в" is no name: the first name after it
        {{"Name", {}, {}, QStringLiteral("БОЛТЫ1")}, "2:болты1"},
        {kOrderings[2], "3:Винты2"},  // the first of the goods at 15.00
    };
    for (const auto& [ordering, landing] : searches) {
        SCOPED_TRACE(ordering.findKey.toString().toStdString());
        goods.table().setIndexFieldNames(QString::fromLatin1(ordering.fieldList));
        const StatementTrace trace(sqliteOf(store));
        goods.table().findNearest({ordering.findKey});
        EXPECT_EQ(goods.current(), landing);
        ASSERT_FALSE(trace.statements().empty());
        for (const std::string& sql : trace.statements()) {
            EXPECT_EQ(sql.find(lowestNumber), std::string::npos) << sql;
        }
    }
}

// Every statement of a find by part of a name, made in each ordering for both kinds of search.
std::vector<std::string> findStatements(GoodsTable& goods)
{
    goods.table().open();
    for (const Ordering& ordering : kOrderings) {
        goods.table().setIndexFieldNames(QString::fromLatin1(ordering.fieldList));
        for (const char* text : {"м", "олт"}) {
            goods.table().findByName(QString::fromUtf8(text), 100, 10000);
        }
    }
    return dynamic_cast<engine::sql::SqlTable&>(*goods.store()).preparedFinds();
}

// The count and the sorted read take the matches from the name index and look each row up by
// its number; the walk for many matches goes along the ordering's index. None reads the rows'
// table through.
void expectTrigramPlan(engine::sql::SqlTable& store, const std::string& sql, std::size_t statement,
                       const std::string& plan)
{
    if (statement == 2) {
        const std::string index = indexNameOf(store, orderColumn(sql));
        EXPECT_NE(plan.find(index.empty() ? "SCAN records" : "USING COVERING INDEX " + index), std::string::npos)
            << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    } else {
        EXPECT_EQ(plan.find("SCAN records\n"), std::string::npos) << plan;
        EXPECT_NE(plan.find("VIRTUAL TABLE INDEX"), std::string::npos) << plan;
    }
    if (statement == 1) {
        EXPECT_NE(plan.find("SEARCH records USING INTEGER PRIMARY KEY"), std::string::npos) << plan;
    }
}

// A word start: the count walks the start's entries; the first rows are a seek of the word
// starts' index of the ordering, in its order, each row looked up by its number.
void expectWordStartPlan(const std::string& indexName, std::size_t statement, const std::string& plan)
{
    if (statement == 0) {
        EXPECT_NE(plan.find("SEARCH records.starts USING "), std::string::npos) << plan;
        EXPECT_NE(plan.find("(start=?)"), std::string::npos) << plan;
        return;
    }
    const std::string seek = indexName.empty()
                                 ? "SEARCH s USING PRIMARY KEY (start=?)"
                                 : "SEARCH s USING COVERING INDEX records.starts." + indexName + " (start=?)";
    EXPECT_EQ(plan.rfind(seek, 0), 0u) << plan;
    EXPECT_NE(plan.find("SEARCH records USING INTEGER PRIMARY KEY"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

TEST(QueryPlanOnFiles, aFindByPartOfANameReadsTheNameIndex)
{
    GoodsFixture fixture;
    fixture.createTable(products(40));
    GoodsTable goods(7);
    const std::vector<std::string> finds = findStatements(goods);
    ASSERT_EQ(finds.size(), 3u * 3u * 2u);
    auto& store = dynamic_cast<engine::sql::SqlTable&>(*goods.store());
    std::set<std::string> wordStartOrders;
    for (std::size_t i = 0; i < finds.size(); ++i) {
        const std::string& sql = finds[i];
        SCOPED_TRACE(sql);
        std::string plan;
        for (const std::string& line : planOf(sqliteOf(store), sql, "Number")) {
            plan += line + "\n";
        }
        if (sql.find("records.starts") == std::string::npos) {
            expectTrigramPlan(store, sql, i % 3, plan);
            continue;
        }
        const auto order = sql.find("ORDER BY s.\"");
        const std::string column =
            order == std::string::npos ? "" : sql.substr(order + 12, sql.find('"', order + 12) - order - 12);
        const std::string indexName = indexNameOf(store, column);
        expectWordStartPlan(indexName, i % 3, plan);
        if (!column.empty()) {
            wordStartOrders.insert(column);
        }
    }
    EXPECT_EQ(wordStartOrders, (std::set<std::string>{"Number", "Cena", "Name"}));
}

// Every write keeps the word starts with seeks of their table's key: a save never walks the
// entries of a start, which number a thirtieth of the goods.
TEST(QueryPlanOnFiles, theWordStartsAreKeptBySeeks)
{
    GoodsFixture fixture;
    fixture.createTable(products(40));
    GoodsTable goods(7);
    goods.table().open();
    sqlite3* db = sqliteOf(dynamic_cast<engine::sql::SqlTable&>(*goods.store()));
    int on = 0;
    ASSERT_EQ(sqlite3_db_config(db, SQLITE_DBCONFIG_TRIGGER_EQP, 1, &on), SQLITE_OK);
    for (const char* write :
         {"INSERT INTO records (Name, Kol, Cena) VALUES ('Болты М8', 1, 2)",
          "UPDATE records SET Name = 'Гайки М8' WHERE Number = ?1", "UPDATE records SET Cena = 3 WHERE Number = ?1",
          "DELETE FROM records WHERE Number = ?1"}) {
        SCOPED_TRACE(write);
        int starts = 0;
        for (const std::string& line : planOf(db, write, "Number")) {
            const bool readsStarts =
                line.rfind("SEARCH records.starts ", 0) == 0 || line.rfind("SCAN records.starts", 0) == 0;
            if (readsStarts) {
                ++starts;
                EXPECT_EQ(line, "SEARCH records.starts USING PRIMARY KEY (start=? AND Number=?)");
            }
        }
        EXPECT_EQ(starts, std::string(write).rfind("INSERT", 0) == 0 ? 0 : 1);
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRIGGER_EQP, 0, &on);
}

// The server's plan of a find's statement for a text and a limit, one line a step.
std::string serverPlanOf(engine::PgConnection& connection, const std::string& sql, const std::string& text,
                         std::int64_t limit)
{
    const engine::PgResult explained =
        connection.run("EXPLAIN " + sql, {engine::PgType::Text, engine::PgType::Int8}, {text, limit});
    std::string plan;
    for (int row = 0; row < explained.rows(); ++row) {
        plan += engine::asText(explained.value(row, 0)) + "\n";
    }
    return plan;
}

// A server table of 20,000 goods, the statements its finds prepared, and its connection.
struct ServerFinds {
    ServerFinds()
    {
        fixture.createTable(products(20000));
        finds = findStatements(goods);
    }
    engine::PgConnection& connection()
    {
        return dynamic_cast<engine::PgConnection&>(dynamic_cast<engine::sql::SqlTable&>(*goods.store()).connection());
    }
    GoodsFixture fixture;
    GoodsTable goods{7};  // opened by findStatements
    std::vector<std::string> finds;
};

// On the server the name indexes serve the count: their expressions are the query's. Which way
// the server goes is its own choice by its estimates (a small table is read faster along a
// covering index), so the other ways are ruled out here.
TEST(QueryPlanOnServer, theNameIndexesServeTheCount)
{
    ServerFinds server;
    const std::vector<std::string>& finds = server.finds;
    engine::PgConnection& connection = server.connection();
    // The table's session rules out a read of the whole table; a find allows bitmaps (beforeFind).
    connection.runScript(kAnalyzeGoods
                         + "; SET enable_bitmapscan = on; SET enable_indexscan = off; SET enable_indexonlyscan = off");
    for (std::size_t i = 0; i < finds.size(); i += 3) {
        SCOPED_TRACE(finds[i]);
        const bool wordStart = finds[i].find("Sklad.DB.starts") != std::string::npos;
        const std::string plan = serverPlanOf(connection, finds[i], wordStart ? "м" : "%ерш99%", 10001);
        const std::string index = wordStart ? "Sklad.DB.starts" : "Sklad.DB.names";
        EXPECT_NE(plan.find("Bitmap Index Scan on \"" + index), std::string::npos) << plan;
    }
}

// A word start's first rows on the table's own session, in each ordering: a walk of the word
// starts' index of that ordering from the start's first entry, each row looked up by number,
// nothing sorted.
TEST(QueryPlanOnServer, aWordStartsFirstRowsAreASeekOfTheOrderingsWordStarts)
{
    ServerFinds server;
    const std::vector<std::string>& finds = server.finds;
    engine::PgConnection& connection = server.connection();
    connection.runScript(kAnalyzeGoods);
    std::set<std::string> seen;
    for (std::size_t i = 1; i < finds.size(); i += 3) {
        if (finds[i].find("Sklad.DB.starts") == std::string::npos) {
            continue;
        }
        SCOPED_TRACE(finds[i]);
        const std::string plan = serverPlanOf(connection, finds[i], "м", 100);
        const auto index = plan.find("Scan using \"Sklad.DB.starts");
        ASSERT_NE(index, std::string::npos) << plan;
        const auto name = index + 11;
        seen.insert(plan.substr(name, plan.find('"', name + 1) + 1 - name));
        EXPECT_NE(plan.find("Index Scan using \"Sklad.DB_pkey\""), std::string::npos) << plan;
        EXPECT_EQ(plan.find("Sort"), std::string::npos) << plan;
    }
    EXPECT_EQ(seen,
              (std::set<std::string>{"\"Sklad.DB.starts_pkey\"", "\"Sklad.DB.starts.C\"", "\"Sklad.DB.starts.N\""}));
}

// A find on a table's own session, which rules out every way but an index walk for its reads,
// takes a rare text's matches from the name index.
TEST(QueryPlanOnServer, aFindOnTheTablesSessionTakesTheNameIndexesMatches)
{
    GoodsFixture fixture;
    fixture.createTable(products(20000));
    GoodsTable goods(7);
    goods.table().open();
    auto& connection =
        dynamic_cast<engine::PgConnection&>(dynamic_cast<engine::sql::SqlTable&>(*goods.store()).connection());
    connection.runScript(kAnalyzeGoods);
    const auto scans = [&] {
        connection.run("SELECT pg_stat_force_next_flush()", {}, {});
        return engine::asInteger(connection
                                     .run("SELECT coalesce(sum(idx_scan), 0)::int8 FROM pg_stat_user_indexes"
                                          " WHERE indexrelname = 'Sklad.DB.names'",
                                          {}, {})
                                     .scalar());
    };
    const std::int64_t before = scans();
    const dataset::Table::Found found = goods.table().findByName(QStringLiteral("ёрш99"), 100, 10000);
    EXPECT_EQ(found.count, 40);
    EXPECT_GT(scans(), before);
}

// The server plans a prepared statement for its arguments at first, and may later settle on a
// plan for any arguments: both must walk the ordering's index.
TEST(QueryPlanOnServer, everyReadOnTheServerWalksTheOrderingsIndex)
{
    GoodsFixture fixture;
    fixture.createTable(products(20000));
    GoodsTable goods(7);
    exerciseAll(goods);
    auto& store = dynamic_cast<engine::sql::SqlTable&>(*goods.store());
    auto& connection = dynamic_cast<engine::PgConnection&>(store.connection());
    // The load was followed by a vacuum, which marks the pages that every session sees whole as
    // all visible, so that reads of them do not visit the rows.
    const engine::Value vacuumed =
        connection
            .run("SELECT last_vacuum IS NOT NULL FROM pg_stat_user_tables WHERE relid = to_regclass($1)",
                 {engine::PgType::Text}, {std::string("\"Sklad.DB\"")})
            .scalar();
    EXPECT_EQ(engine::asInteger(vacuumed), 1);
    connection.runScript(kAnalyzeGoods);
    const std::map<std::string, std::string> indexOf = {
        // clang-format off
        {"Number", "Sklad.DB_pkey"},
        {"Name", "Sklad.DB.N"},
        {"Cena", "Sklad.DB.C"},
        // clang-format on
    };
    std::set<std::string> columns;
    for (const char* planning : {"auto", "force_generic_plan"}) {
        connection.runScript(std::string("SET plan_cache_mode = ") + planning);
        for (const std::string& sql : store.preparedReads()) {
            SCOPED_TRACE(sql + " (" + planning + ")");
            const std::string column = sql.find("sklad_fold") != std::string::npos ? "Name" : orderColumn(sql);
            columns.insert(column);
            const std::string plan = connection.planOf(sql);
            EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << plan;
            EXPECT_EQ(plan.find("Sort"), std::string::npos) << plan;
            // A read in a secondary index's order is served from the index alone.
            EXPECT_NE(plan.find(column == "Number" ? "Index Scan" : "Index Only Scan"), std::string::npos) << plan;
            EXPECT_NE(plan.find("\"" + indexOf.at(column) + "\""), std::string::npos) << plan;
        }
    }
    EXPECT_EQ(columns, (std::set<std::string>{"Number", "Name", "Cena"}));
}

}  // namespace
