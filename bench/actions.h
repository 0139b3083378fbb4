#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// A generated goods table as both sides see it.
struct Goods {
    std::int64_t count = 0;
    bool halfAlike = false;     // every other record the same product (kAlikeName, kAlikePrice)
    std::string label;          // as the report names the table: "1M", "1M half alike"
    std::string alias;          // the engine alias naming where the table is
    std::string path;           // the table file
    std::string layoutOnePath;  // the same goods in the file layout before covering indexes
    std::string serverUri;      // a copy of it on a server, when the goods are measured there
};

using BenchFunction = void (*)(benchmark::State&, const Goods&);

// The clerk's actions, as one side does them.
struct Actions {
    BenchFunction open, first, last, next, prior, pageDown, pageUp, pageDownByName, pageDownByPrice, thumbDrag,
        refreshTick, findArticle, findName, findPart, findPartByPrice, findTwoLetters, findWordStart,
        findWordStartByPrice, reorder, rangeNames, rangePrices, cancelRange, newRecord, postInsert, postEdit, receipt,
        deleteRecord, history;
};

// The window's actions through the dataset.
Actions datasetActions();
// The same actions as hand-written statements.
Actions floorActions();

struct ActionBench {
    const char* action;
    BenchFunction run;
};

// One side's actions by the names the report gives them, in its order.
std::vector<ActionBench> namedActions(const Actions& side);

// How many of a record's journal lines the history reads, as the history dialog does.
inline constexpr int kHistoryLines = 500;

// What "Найти…" lists and counts at each keystroke.
inline constexpr int kFoundShown = 100;
inline constexpr std::int64_t kFoundCounted = 10000;

// Seeds the keys an action searches for, the same on both sides.
inline constexpr std::uint64_t kKeySeed = 20240601;

// Times `act` alone on every iteration; `prepare` runs before it, untimed. Benchmarks that use it
// are registered with manual time.
template <class Prepare, class Act>
void timeEach(benchmark::State& state, Prepare&& prepare, Act&& act)
{
    for (auto _ : state) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        act();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
    }
}

template <class Act>
void timeEach(benchmark::State& state, Act&& act)
{
    timeEach(
        state, [] {}, act);
}

}  // namespace bench
