// sklad-bench: the clerk's every action on goods tables of 1,000 and 1,000,000 records (and
// 10,000,000 with --ten-million or SKLAD_BENCH_TEN_MILLION=1), through the dataset and as raw
// SQLite, printed as one table. The tables are generated once into bench/data (or
// $SKLAD_BENCH_DATA) and reused. --prepare-only generates them and prints their directories.
// With --server the same goods are copied (once) to the PostgreSQL database $SKLAD_BENCH_SERVER
// names, a schema per size, and measured there against raw libpq. With --rtt MS as well, every
// action on both sides is also measured through a proxy that delays each round trip by MS
// milliseconds, and the table shows how many round trips each took.
#include "actions.h"
#include "delayedserver.h"
#include "filecache.h"
#include "goodsdata.h"
#include "ratioreporter.h"
#include "servercache.h"
#include "serverplans.h"

#include <engine/aliases.h>
#include <engine/location.h>
#include <engine/pg/pgschema.h>
#include <engine/session.h>
#include <stock/goodsschema.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

namespace {

constexpr std::int64_t kSizes[] = {1000, 1000000, 10000000};
// Half-alike tables, and the actions that read next to their run of equal keys.
constexpr std::int64_t kAlikeSizes[] = {1000, 1000000};
const char* const kEqualKeyActions[] = {"page down by name", "page down by price"};
// An action that layout 1, which had no journal, cannot do.
const char* const kJournalAction = "record history";
// An action that reads and writes nothing on a table file, which numbers a record as it stores it.
const char* const kNumberAheadAction = "new record";
// Repeated runs, interleaved with the other benchmarks, smooth out what else the machine is doing.
const char* const kDefaultFlags[] = {"--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true",
                                     "--benchmark_enable_random_interleaving=true"};

struct Options {
    bool tenMillion = false;
    bool prepareOnly = false;
    bool server = false;
    int rttMillis = 0;
    std::vector<char*> benchmarkArgs;
};

int rttMillisOf(const char* text)
{
    const int millis = std::atoi(text);
    if (millis <= 0) {
        throw std::runtime_error("--rtt needs a round trip in milliseconds, more than 0");
    }
    return millis;
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    const char* tenMillion = std::getenv("SKLAD_BENCH_TEN_MILLION");
    options.tenMillion = tenMillion != nullptr && std::strcmp(tenMillion, "1") == 0;
    options.benchmarkArgs.push_back(argv[0]);
    for (const char* flag : kDefaultFlags) {
        options.benchmarkArgs.push_back(const_cast<char*>(flag));
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ten-million") == 0) {
            options.tenMillion = true;
        } else if (std::strcmp(argv[i], "--prepare-only") == 0) {
            options.prepareOnly = true;
        } else if (std::strcmp(argv[i], "--server") == 0) {
            options.server = true;
        } else if (std::strcmp(argv[i], "--rtt") == 0 && i + 1 < argc) {
            options.rttMillis = rttMillisOf(argv[++i]);
        } else {
            options.benchmarkArgs.push_back(argv[i]);
        }
    }
    return options;
}

// The engine finds tables by alias: keep the bench's aliases in a configuration of its own.
std::string useOwnAliasFile()
{
    char directory[] = "/tmp/sklad-bench-XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        throw std::runtime_error("Cannot create a temporary directory");
    }
    setenv("XDG_CONFIG_HOME", directory, 1);
    return directory;
}

bench::Goods prepareTable(const std::string& dataDirectory, std::int64_t count, bool halfAlike)
{
    bench::Goods table;
    table.count = count;
    table.halfAlike = halfAlike;
    table.label = bench::RatioReporter::sizeLabel(count) + (halfAlike ? " half alike" : "");
    const std::string directory = bench::ensureGoodsTable(dataDirectory, count, halfAlike);
    table.alias = std::string(halfAlike ? "ALIKE" : "GOODS") + bench::RatioReporter::sizeLabel(count);
    engine::AliasRegistry().define(table.alias, engine::standardSession().locationOf(directory));
    table.path = (std::filesystem::path(directory) / stock::kTableName).string();
    return table;
}

// The tables of random goods, smallest first, then the half-alike ones.
std::vector<bench::Goods> prepareGoods(bool tenMillion)
{
    const char* data = std::getenv("SKLAD_BENCH_DATA");
    const std::string dataDirectory = data != nullptr ? data : SKLAD_BENCH_DATA_DIR;
    std::vector<bench::Goods> goods;
    for (const std::int64_t count : kSizes) {
        if (count < 10000000 || tenMillion) {
            goods.push_back(prepareTable(dataDirectory, count, false));
        }
    }
    for (const std::int64_t count : kAlikeSizes) {
        goods.push_back(prepareTable(dataDirectory, count, true));
    }
    return goods;
}

// The floor before covering indexes, on a copy of each table of random goods in that layout.
void addLayoutOneCopies(std::vector<bench::Goods>& goods)
{
    for (bench::Goods& table : goods) {
        if (!table.halfAlike) {
            const std::string directory = std::filesystem::path(table.path).parent_path().string();
            const std::filesystem::path copy = bench::ensureLayoutOneCopy(directory);
            table.layoutOnePath = (copy / stock::kTableName).string();
        }
    }
}

std::string serverUri()
{
    const char* server = std::getenv("SKLAD_BENCH_SERVER");
    if (server == nullptr || *server == '\0') {
        throw std::runtime_error("--server needs the database's URI in SKLAD_BENCH_SERVER");
    }
    return server;
}

// The goods moved to the server: the aliases name the server's copies from now on.
void moveToServer(std::vector<bench::Goods>& goods)
{
    for (bench::Goods& table : goods) {
        table.serverUri = bench::ensureServerCopy(serverUri(), table);
        engine::AliasRegistry().define(table.alias, engine::standardSession().locationOf(table.serverUri));
    }
}

// The same goods on the server reached through the delaying proxy, under aliases of their own.
std::vector<bench::Goods> delayedCopies(const std::vector<bench::Goods>& goods, const bench::DelayedServer& delayed)
{
    std::vector<bench::Goods> copies = goods;
    for (bench::Goods& table : copies) {
        table.alias += " delayed";
        table.serverUri = delayed.through(table.serverUri);
        engine::AliasRegistry().define(table.alias, engine::standardSession().locationOf(table.serverUri));
    }
    return copies;
}

bool readsNextToEqualKeys(const char* action)
{
    return std::any_of(std::begin(kEqualKeyActions), std::end(kEqualKeyActions),
                       [action](const char* equalKeyAction) { return std::strcmp(action, equalKeyAction) == 0; });
}

// Each benchmark runs with what its action reads in the cache it is read through, as a table in
// daily use has it, whatever the machine did before (a machine may page out a file's pages that
// went unread for a minute; a server's page cache holds what was read last, and the 10M goods'
// table and journal do not fit in it together): a table file in the operating system's cache, a
// server's table, or its journal for the history, with their indexes in the server's own cache.
// What is missing is read back outside the timed part. The run compares tables of different
// sizes, not a disk read against a cached one.
void registerSide(const std::string& name, const char* action, bench::BenchFunction run, const bench::Goods& table)
{
    const std::string serverTable = std::strcmp(action, kJournalAction) == 0
                                        ? engine::pgschema::journalName(stock::kTableName)
                                        : std::string(stock::kTableName);
    const auto keepCachedAndRun = [run, serverTable](benchmark::State& state, const bench::Goods& goods) {
        if (goods.serverUri.empty()) {
            bench::keepInFileCache(goods.path);
        } else {
            bench::keepInServerCache(goods.serverUri, serverTable);
        }
        run(state, goods);
    };
    benchmark::RegisterBenchmark(name.c_str(), keepCachedAndRun, table)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

// "<action>/<table>/<side>": ours, the floor, the floor on the file layout before, and ours and
// the floor through the delaying proxy when `delayed` holds the goods reached through it.
void registerActions(const std::vector<bench::Goods>& goods, const std::vector<bench::Goods>& delayed)
{
    const auto ours = bench::namedActions(bench::datasetActions());
    const auto floor = bench::namedActions(bench::floorActions());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        for (std::size_t t = 0; t < goods.size(); ++t) {
            const bench::Goods& table = goods[t];
            if ((table.halfAlike && !readsNextToEqualKeys(ours[i].action))
                || (table.serverUri.empty() && std::strcmp(ours[i].action, kNumberAheadAction) == 0)) {
                continue;
            }
            const std::string name = std::string(ours[i].action) + "/" + table.label;
            registerSide(name + "/ours", ours[i].action, ours[i].run, table);
            registerSide(name + "/floor", ours[i].action, floor[i].run, table);
            if (!delayed.empty()) {
                registerSide(name + "/ours-delayed", ours[i].action, ours[i].run, delayed[t]);
                registerSide(name + "/floor-delayed", ours[i].action, floor[i].run, delayed[t]);
            }
            if (!table.layoutOnePath.empty() && std::strcmp(ours[i].action, kJournalAction) != 0) {
                bench::Goods before = table;
                before.path = table.layoutOnePath;
                registerSide(name + "/floor-layout1", ours[i].action, floor[i].run, before);
            }
        }
    }
}

// Runs the benchmarks and prints their table; with a round trip's delay, through the delaying
// proxy as well.
void measure(const std::vector<bench::Goods>& goods, int rttMillis)
{
    std::unique_ptr<bench::DelayedServer> delayedServer;
    std::vector<bench::Goods> delayed;
    std::optional<int> delay;
    if (rttMillis > 0) {
        delayedServer = std::make_unique<bench::DelayedServer>(serverUri(), rttMillis);
        delayed = delayedCopies(goods, *delayedServer);
        delay = rttMillis;
    }
    registerActions(goods, delayed);
    std::vector<std::string> actions;
    for (const auto& action : bench::namedActions(bench::datasetActions())) {
        actions.emplace_back(action.action);
    }
    std::vector<bench::RatioReporter::Table> tables;
    for (const bench::Goods& table : goods) {
        tables.push_back({table.label, table.count, table.halfAlike});
    }
    bench::RatioReporter reporter(actions, tables, delay);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (delayedServer) {
        std::cout << delayedServer->bareRoundTrips() << '\n';
    }
}

int run(Options& options)
{
    if (options.rttMillis > 0 && !options.server) {
        throw std::runtime_error("--rtt delays the server: it needs --server");
    }
    std::vector<bench::Goods> goods = prepareGoods(options.tenMillion);
    if (options.server) {
        moveToServer(goods);
    } else if (!options.prepareOnly) {
        addLayoutOneCopies(goods);
    }
    if (options.prepareOnly) {
        for (const bench::Goods& table : goods) {
            if (!table.halfAlike) {
                std::cout << table.path << '\n';
            }
        }
        return 0;
    }
    int argc = static_cast<int>(options.benchmarkArgs.size());
    benchmark::Initialize(&argc, options.benchmarkArgs.data());
    if (benchmark::ReportUnrecognizedArguments(argc, options.benchmarkArgs.data())) {
        return 2;
    }
    measure(goods, options.rttMillis);
    if (options.server) {
        return bench::reportServerPlans(goods.back()) ? 0 : 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string configHome = useOwnAliasFile();
    Options options = parseOptions(argc, argv);
    int status = 1;
    try {
        status = run(options);
    } catch (const std::exception& error) {
        std::cerr << "sklad-bench: " << error.what() << '\n';
    }
    std::filesystem::remove_all(configHome);
    return status;
}
