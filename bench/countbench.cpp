// sklad-count-bench: a stock count of 100,000 products applied through the engine, beside its
// floor, the same 100,000 "UPDATE ... SET Kol = ? WHERE Number = ?" in one transaction through
// the raw SQLite C API, on the same table file (synchronous = FULL, as the engine opens it).
// Each run of either sets every product's quantity to a new value; the count's lines are stored
// before the timed part, in one transaction of their own, on a file of the same size each time.
// Prints the ratio of the means.
#include "goodsdata.h"

#include <engine/session.h>
#include <engine/sql/seenvalues.h>
#include <engine/sqlite/sqlitecollation.h>
#include <engine/sqlite/sqlitedriver.h>
#include <engine/sqlite/sqlitelayout.h>
#include <stock/goodsschema.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <filesystem>
#include <iostream>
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

// Prints each run, then the ratio of the engine's mean to the floor's.
class RatioPrinter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean") {
                (run.benchmark_name().find("Floor") != std::string::npos ? m_floor : m_ours) =
                    run.GetAdjustedRealTime();
            }
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (m_floor > 0 && m_ours > 0) {
            std::cout << "apply of " << kProducts << " products: " << m_ours / m_floor << "x the floor (target 2x)\n";
        }
    }

private:
    double m_ours = 0;
    double m_floor = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    try {
        countTable();
    } catch (const std::exception& error) {
        std::cerr << "sklad-count-bench: " << error.what() << '\n';
        return 1;
    }
    benchmark::RegisterBenchmark("ApplyCount", applyOurs)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
    benchmark::RegisterBenchmark("ApplyFloor", applyFloor)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5);
    benchmark::Initialize(&argc, argv);
    RatioPrinter printer;
    benchmark::RunSpecifiedBenchmarks(&printer);
    benchmark::Shutdown();
    return 0;
}
