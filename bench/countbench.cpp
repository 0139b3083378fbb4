// sklad-count-bench: a stock count of 100,000 products applied through the engine, beside its
// floor, the same 100,000 "UPDATE ... SET Kol = ? WHERE Number = ?" in one transaction through
// the raw SQLite C API, on the same table file (synchronous = FULL, as the engine opens it).
// With SKLAD_BENCH_SERVER (a database's URI) the same on a table of that server, in a schema of
// its own, beside the same updates through raw libpq, each statement sent and answered in turn.
// Each run of either sets every product's quantity to a new value; the count's lines are stored
// before the timed part, in one transaction of their own, on a file of the same size each time.
// Prints the ratio of the means.
#include "goodsdata.h"

#include <engine/journal.h>
#include <engine/session.h>
#include <engine/sql/seenvalues.h>
#include <engine/sqlite/sqlitecollation.h>
#include <engine/sqlite/sqlitedriver.h>
#include <engine/sqlite/sqlitelayout.h>
#include <stock/goodsschema.h>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>

namespace {

constexpr std::int64_t kProducts = 100000;
constexpr int kKol = 2;

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

// The table file, opened raw the way the engine opens it for writing.
class RawFile {
public:
    explicit RawFile(const std::string& path)
    {
        check(sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr), m_db);
        engine::registerCollation(m_db);
        run("PRAGMA synchronous = FULL");
    }
    ~RawFile() { sqlite3_close_v2(m_db); }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    void run(const char* sql) { check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), m_db); }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr), m_db);
        return statement;
    }
    sqlite3* db() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// A table of 100,000 goods in a folder of its own, gone with the process.
struct CountTable {
    QTemporaryDir folder;
    engine::Location location{engine::SqliteDriver::kName, folder.path().toStdString()};
    std::string path() const { return (std::filesystem::path(location.address) / stock::kTableName).string(); }
};

CountTable& countTable()
{
    static CountTable table;
    static const bool made = [] {
        engine::SqliteDriver driver;
        driver.create(table.location, stock::kTableName, stock::goodsColumns(), stock::goodsIndexes());
        bench::GoodsGenerator generator(kProducts);
        std::vector<std::vector<engine::Value>> rows;
        for (std::int64_t i = 0; i < kProducts; ++i) {
            rows.push_back({{}, generator.name(), generator.quantity(), generator.price(), {}});
        }
        driver.open(table.location, stock::kTableName)->insertAll(engine::rowsOf(rows), engine::Numbering::Assign);
        return true;
    }();
    (void)made;
    return table;
}

// Stores a line for every product, counted as `counted`, against its row as stored: one
// transaction, past the engine (typing 100,000 quantities one by one is not what is measured).
// The lines and journal of the runs before are deleted first, so that every run meets a file of
// the same size.
void countEveryProduct(std::int64_t count, double counted)
{
    RawFile file(countTable().path());
    file.run("BEGIN IMMEDIATE");
    file.run("DELETE FROM count_lines; DELETE FROM journal");
    sqlite3_stmt* rows = file.prepare("SELECT Number, Name, Kol, Cena, Itogo FROM records ORDER BY Number");
    sqlite3_stmt* line = file.prepare("INSERT INTO count_lines (count_id, record, counted, seen) VALUES (?, ?, ?, ?)");
    while (sqlite3_step(rows) == SQLITE_ROW) {
        engine::ColumnValues seen = {{0, std::int64_t{sqlite3_column_int64(rows, 0)}},
                                     {1, std::string(reinterpret_cast<const char*>(sqlite3_column_text(rows, 1)))},
                                     {2, sqlite3_column_double(rows, 2)},
                                     {3, sqlite3_column_double(rows, 3)},
                                     {4, engine::Value()}};
        sqlite3_bind_int64(line, 1, count);
        sqlite3_bind_int64(line, 2, sqlite3_column_int64(rows, 0));
        sqlite3_bind_double(line, 3, counted);
        const std::string text = engine::sql::seenText(seen);
        sqlite3_bind_text(line, 4, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(line), file.db());
        sqlite3_reset(line);
    }
    sqlite3_finalize(rows);
    sqlite3_finalize(line);
    file.run("COMMIT");
}

double g_next = 1;  // the quantity the next run writes: new each time, so every product changes

void applyOurs(benchmark::State& state)
{
    auto table = engine::standardSession().open(countTable().location, stock::kTableName);
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t count = table->startCount("Пересчёт").id;
        countEveryProduct(count, g_next++);
        state.ResumeTiming();
        const std::int64_t changed = table->applyCount(count, {kKol, 1});
        if (changed != kProducts) {
            state.SkipWithError("not every product changed");
        }
    }
}

void applyFloor(benchmark::State& state)
{
    RawFile file(countTable().path());
    sqlite3_stmt* update = file.prepare("UPDATE records SET Kol = ? WHERE Number = ?");
    for (auto _ : state) {
        const double quantity = g_next++;
        file.run("BEGIN IMMEDIATE");
        for (std::int64_t number = 1; number <= kProducts; ++number) {
            sqlite3_bind_double(update, 1, quantity);
            sqlite3_bind_int64(update, 2, number);
            check(sqlite3_step(update), file.db());
            sqlite3_reset(update);
        }
        file.run("COMMIT");
    }
    sqlite3_finalize(update);
}

// A libpq connection to the server's table, for the floor and the setup.
class RawServer {
public:
    explicit RawServer(const std::string& uri) : m_connection(PQconnectdb(uri.c_str()))
    {
        if (PQstatus(m_connection) != CONNECTION_OK) {
            throw std::runtime_error(PQerrorMessage(m_connection));
        }
    }
    ~RawServer() { PQfinish(m_connection); }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    // Runs `sql` with text parameters; the result's first value, if any.
    std::string run(const std::string& sql, const std::vector<std::string>& values = {})
    {
        std::vector<const char*> texts;
        for (const std::string& value : values) {
            texts.push_back(value.c_str());
        }
        PGresult* result = PQexecParams(m_connection, sql.c_str(), static_cast<int>(texts.size()), nullptr,
                                        texts.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        const std::string first = PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
        PQclear(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            throw std::runtime_error(PQerrorMessage(m_connection));
        }
        return first;
    }
    PGconn* connection() const { return m_connection; }

private:
    PGconn* m_connection;
};

// The goods table on the server, made once with 100,000 goods in schema sklad_count_bench.
const engine::Location& serverTable()
{
    static const engine::Location location = [] {
        const std::string uri = std::getenv("SKLAD_BENCH_SERVER");
        RawServer server(uri);
        server.run("DROP SCHEMA IF EXISTS sklad_count_bench CASCADE");
        server.run("CREATE SCHEMA sklad_count_bench");
        const engine::Location at = engine::standardSession().locationOf(
            uri + (uri.find('?') == std::string::npos ? "?" : "&") + "options=-c%20search_path%3Dsklad_count_bench");
        engine::standardSession().create(at, stock::kTableName, stock::goodsColumns(), stock::goodsIndexes());
        bench::GoodsGenerator generator(kProducts);
        std::vector<std::vector<engine::Value>> rows;
        for (std::int64_t i = 0; i < kProducts; ++i) {
            rows.push_back({{}, generator.name(), generator.quantity(), generator.price(), {}});
        }
        engine::standardSession()
            .open(at, stock::kTableName)
            ->insertAll(engine::rowsOf(rows), engine::Numbering::Assign);
        return at;
    }();
    return location;
}

// As countEveryProduct, on the server: the lines in one statement made from the rows themselves.
void countEveryProductOnServer(std::int64_t count, double counted)
{
    auto table = engine::standardSession().open(serverTable(), stock::kTableName);
    RawServer server(serverTable().address);
    server.run("DELETE FROM \"Sklad.DB.count_lines\"");
    server.run("DELETE FROM \"Sklad.DB.journal\"");
    std::int64_t after = engine::kLowestNumber;
    for (;;) {
        const auto rows = table->read(table->indexes().front(), std::nullopt, engine::Direction::Forward,
                                      engine::ReadFrom{{{}, after}, false}, 10000);
        if (rows.empty()) {
            break;
        }
        std::string batch;
        std::vector<std::string> texts;
        for (const engine::Row& row : rows) {
            engine::ColumnValues seen;
            for (std::size_t i = 0; i < row.values.size(); ++i) {
                seen.push_back({static_cast<int>(i), row.values[i]});
            }
            texts.push_back(engine::sql::seenText(seen));
            batch += std::string(batch.empty() ? "" : ", ") + "(" + std::to_string(count) + ", "
                     + std::to_string(row.number) + ", " + *engine::journalText(counted) + ", $"
                     + std::to_string(texts.size()) + ")";
            after = row.number;
        }
        server.run("INSERT INTO \"Sklad.DB.count_lines\" VALUES " + batch, texts);
    }
}

void applyOursOnServer(benchmark::State& state)
{
    auto table = engine::standardSession().open(serverTable(), stock::kTableName);
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t count = table->startCount("Пересчёт").id;
        countEveryProductOnServer(count, g_next++);
        state.ResumeTiming();
        if (table->applyCount(count, {kKol, 1}) != kProducts) {
            state.SkipWithError("not every product changed");
        }
    }
}

void applyFloorOnServer(benchmark::State& state)
{
    RawServer server(serverTable().address);
    PQclear(PQprepare(server.connection(), "kol", "UPDATE \"Sklad.DB\" SET \"Kol\" = $1 WHERE \"Number\" = $2", 2,
                      nullptr));
    for (auto _ : state) {
        const std::string quantity = *engine::journalText(g_next++);
        server.run("BEGIN");
        for (std::int64_t number = 1; number <= kProducts; ++number) {
            const std::string numberText = std::to_string(number);
            const char* values[] = {quantity.c_str(), numberText.c_str()};
            PGresult* result = PQexecPrepared(server.connection(), "kol", 2, values, nullptr, nullptr, 0);
            const bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
            if (!done) {
                state.SkipWithError(PQerrorMessage(server.connection()));
                break;
            }
        }
        server.run("COMMIT");
    }
}

// Prints each run, then the ratio of the engine's mean to the floor's, on the file and on the
// server.
class RatioPrinter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean") {
                const std::string name = run.benchmark_name();
                m_means[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
            }
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* place : {"", "Server"}) {
            const std::string ours = std::string(place) + "ApplyCount";
            const std::string floor = std::string(place) + "ApplyFloor";
            if (m_means.count(ours) != 0 && m_means.count(floor) != 0) {
                std::cout << (*place != '\0' ? "on the server, " : "on a table file, ") << "apply of " << kProducts
                          << " products: " << m_means[ours] / m_means[floor] << "x the floor (target 2x)\n";
            }
        }
    }

private:
    std::map<std::string, double> m_means;  // by benchmark
};

}  // namespace

int main(int argc, char** argv)
{
    try {
        countTable();
        if (std::getenv("SKLAD_BENCH_SERVER") != nullptr) {
            serverTable();
        }
    } catch (const std::exception& error) {
        std::cerr << "sklad-count-bench: " << error.what() << '\n';
        return 1;
    }
    benchmark::RegisterBenchmark("ApplyCount", applyOurs)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
    benchmark::RegisterBenchmark("ApplyFloor", applyFloor)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5);
    if (std::getenv("SKLAD_BENCH_SERVER") != nullptr) {
        benchmark::RegisterBenchmark("ServerApplyCount", applyOursOnServer)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3);
        benchmark::RegisterBenchmark("ServerApplyFloor", applyFloorOnServer)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3);
    }
    benchmark::Initialize(&argc, argv);
    RatioPrinter printer;
    benchmark::RunSpecifiedBenchmarks(&printer);
    benchmark::Shutdown();
    return 0;
}
