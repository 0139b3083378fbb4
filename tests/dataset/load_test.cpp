// Many clerks on one table at once, each in a process of its own: fifty on a server table, eight
// on a table file, changing prices, adding goods, booking receipts and issues and moving about as
// fast as they can for a few seconds (SKLAD_LOAD_SECONDS for longer). Every save acknowledged is
// stored and journalled exactly once and no refused one is, the journal replays to the table, and
// each clerk's window shows the table within its refresh time once all have stopped. Prints the
// saves a second, a save's time at the 50th and 99th percentile and the conflicts shown; asserts
// none of them, as they depend on the machine.
#include "childprocesses.h"
#include "loadclerk.h"
#include "recordsaves.h"
#include "testsupport.h"

#include <engine/journal.h>
#include <engine/session.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

using loadtest::ClerkLog;
using loadtest::Clock;
using testsupport::Product;

// How long to wait for the slowest clerk to open its table, or to end its last save.
constexpr std::chrono::seconds kPatience{120};

std::chrono::milliseconds loadDuration()
{
    const char* seconds = std::getenv("SKLAD_LOAD_SECONDS");
    return std::chrono::milliseconds(seconds != nullptr ? static_cast<long>(std::atof(seconds) * 1000) : 3000);
}

// A hundred products of 1000 kg, "Товар 001" to "Товар 100", at half a rouble: a price no clerk
// saves (theirs are whole roubles), so that every price a clerk saves changes the record and has
// its journal line.
std::vector<Product> startingGoods()
{
    std::vector<Product> goods;
    for (int number = 1; number <= 100; ++number) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d", number);
        goods.push_back({std::string("Товар ") + name, 1000, 0.5});
    }
    return goods;
}

struct LoadRun {
    std::vector<ClerkLog> logs;
    double seconds = 0;  // from the clerks' start until the last had stopped
    bool started = false;
    bool stopped = false;
    bool ended = false;
};

// One clerk's process: opens, waits for the others, works, waits for the others to stop, then
// catches up with the table and writes its log.
int clerkProcess(const engine::Location& location, const std::vector<Product>& goods, int index, int clerks,
                 testsupport::ProcessBarrier& ready, testsupport::ProcessBarrier& stopped, const std::string& logPath)
{
    ClerkLog log;
    std::unique_ptr<loadtest::Clerk> clerk;
    log.failure =
        testsupport::failureOf([&] { clerk = std::make_unique<loadtest::Clerk>(location, goods, index, clerks, log); });
    const bool started = ready.arrive(kPatience);
    if (log.failure.empty()) {
        log.failure =
            started ? testsupport::failureOf([&] { clerk->work(Clock::now() + loadDuration()); }) : "not let start";
    }
    const bool allStopped = stopped.arrive(kPatience);
    if (log.failure.empty()) {
        log.failure =
            allStopped ? testsupport::failureOf([&] { clerk->catchUp(kPatience); }) : "not told that all had stopped";
    }
    log.write(logPath);
    return log.failure.empty() ? 0 : 1;
}

LoadRun runClerks(const engine::Location& location, const std::vector<Product>& goods, int clerks)
{
    QTemporaryDir logs;
    const auto logPath = [&logs](int index) { return logs.filePath(QString::number(index)).toStdString(); };
    testsupport::ProcessBarrier ready;
    testsupport::ProcessBarrier stopped;
    const std::vector<pid_t> children = testsupport::forkChildren(clerks, [&](int index) {
        return clerkProcess(location, goods, index, clerks, ready, stopped, logPath(index));
    });
    LoadRun run;
    run.started = ready.gather(clerks, kPatience);
    const Clock::time_point start = Clock::now();
    run.stopped = stopped.gather(clerks, kPatience + std::chrono::duration_cast<std::chrono::seconds>(loadDuration()));
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.ended = testsupport::allEndedWell(children);
    for (int index = 0; index < clerks; ++index) {
        run.logs.push_back(ClerkLog::read(logPath(index)));
    }
    return run;
}

// How many times each thing is found, as a text that names each.
using Counts = std::map<std::string, int>;

// Where two counts differ, the first ten of them: "Л3-17: 2, expected 1".
std::string differences(const Counts& expected, const Counts& found)
{
    Counts all = expected;
    all.insert(found.begin(), found.end());
    std::string text;
    int shown = 0;
    for (const auto& [key, ignored] : all) {
        const int want = expected.count(key) != 0 ? expected.at(key) : 0;
        const int have = found.count(key) != 0 ? found.at(key) : 0;
        if (want != have && shown++ < 10) {
            text += key + ": " + std::to_string(have) + ", expected " + std::to_string(want) + "\n";
        }
    }
    return text;
}

std::string journalText(double value)
{
    return *engine::journalText(value);
}

// The names stored as the starting goods and every product saved leave them, once each.
Counts expectedNames(const std::vector<Product>& goods, const std::vector<ClerkLog>& logs)
{
    Counts names;
    for (const Product& product : goods) {
        ++names[product.name];
    }
    for (const ClerkLog& log : logs) {
        for (const ClerkLog::NewProduct& product : log.inserted) {
            ++names[product.name];
        }
    }
    return names;
}

// The starting goods' quantities, "3:1012.5", as the movements booked leave them.
Counts expectedQuantities(const std::vector<Product>& goods, const std::vector<ClerkLog>& logs)
{
    std::vector<double> kol;
    for (const Product& product : goods) {
        kol.push_back(product.kol);
    }
    for (const ClerkLog& log : logs) {
        for (const ClerkLog::Movement& movement : log.movements) {
            kol.at(static_cast<std::size_t>(movement.record - 1)) += movement.quarters / 4.0;
        }
    }
    Counts quantities;
    for (std::size_t at = 0; at < kol.size(); ++at) {
        ++quantities[std::to_string(at + 1) + ":" + journalText(kol[at])];
    }
    return quantities;
}

Counts storedQuantities(const testsupport::GoodsFixture& fixture, std::size_t startingGoods)
{
    Counts quantities;
    for (const engine::Row& row : testsupport::allRows(*fixture.openStored())) {
        if (row.number <= static_cast<std::int64_t>(startingGoods)) {
            ++quantities[std::to_string(row.number) + ":" + journalText(std::get<double>(row.values[2]))];
        }
    }
    return quantities;
}

// The journal lines the clerks' saves write and that identify a save: the new product's name,
// the price saved in the record, the movement's note.
Counts expectedSaveLines(const std::vector<ClerkLog>& logs)
{
    Counts lines;
    for (const ClerkLog& log : logs) {
        for (const ClerkLog::NewProduct& product : log.inserted) {
            ++lines["insert " + product.name];
        }
        for (const ClerkLog::Price& price : log.prices) {
            ++lines["price " + std::to_string(price.record) + " " + journalText(price.price)];
        }
        for (const ClerkLog::Movement& movement : log.movements) {
            ++lines["movement " + std::to_string(movement.record) + " " + journalText(movement.quarters / 4.0) + " "
                    + movement.comment];
        }
    }
    return lines;
}

// Those lines as the journal holds them, and any change of a stored record's field other than
// its price ("update 3 Kol"), which no clerk makes.
Counts journalledSaveLines(const testsupport::GoodsFixture& fixture)
{
    Counts lines;
    for (const engine::JournalEntry& line : testsupport::allJournalLines(*fixture.openStored())) {
        const std::string record = std::to_string(line.record);
        if (engine::isMovementNote(line)) {
            ++lines["movement " + record + " " + line.before.value_or("") + " " + line.after.value_or("")];
        } else if (line.kind == engine::kJournalInsert && line.field == "Name") {
            ++lines["insert " + line.after.value_or("")];
        } else if (line.kind == engine::kJournalUpdate) {
            ++lines[line.field == "Cena" ? "price " + record + " " + line.after.value_or("")
                                         : "update " + record + " " + line.field];
        }
    }
    return lines;
}

// The time below which `fraction` of `times` (microseconds) lie, in milliseconds.
double percentile(std::vector<std::int64_t> times, double fraction)
{
    if (times.empty()) {
        return 0;
    }
    std::sort(times.begin(), times.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(times.size())));
    return static_cast<double>(times[std::max<std::size_t>(rank, 1) - 1]) / 1000;
}

// The times of one kind of save, and of all of them.
struct SaveTimes {
    std::vector<std::int64_t> prices, products, movements, all;

    void add(std::vector<std::int64_t>& kind, std::int64_t took)
    {
        kind.push_back(took);
        all.push_back(took);
    }
};

std::string described(const char* what, const std::vector<std::int64_t>& times)
{
    char text[160];
    std::snprintf(text, sizeof text, "%zu %s (%.1f ms, %.1f ms)", times.size(), what, percentile(times, 0.5),
                  percentile(times, 0.99));
    return text;
}

void printFigures(int clerks, const LoadRun& run)
{
    SaveTimes times;
    long long refused = 0;
    long long overPrice = 0;
    long long moves = 0;
    long long refreshes = 0;
    std::int64_t caughtUp = 0;
    for (const ClerkLog& log : run.logs) {
        for (const ClerkLog::Price& price : log.prices) {
            times.add(times.prices, price.took);
        }
        for (const ClerkLog::NewProduct& product : log.inserted) {
            times.add(times.products, product.took);
        }
        for (const ClerkLog::Movement& movement : log.movements) {
            times.add(times.movements, movement.took);
        }
        refused += static_cast<long long>(log.refused.size());
        overPrice += log.refusedOverPrice;
        moves += log.moves;
        refreshes += log.refreshes;
        caughtUp = std::max(caughtUp, log.caughtUp);
    }
    std::printf("%d clerks on %s for %.1f s: %zu saves, %.0f a second; a save %.1f ms at the 50th percentile, "
                "%.1f ms at the 99th\n",
                clerks, testsupport::fixtureDriver(), run.seconds, times.all.size(),
                static_cast<double>(times.all.size()) / run.seconds, percentile(times.all, 0.5),
                percentile(times.all, 0.99));
    std::printf("  %s, %s, %s (each at the 50th and 99th percentile)\n", described("prices", times.prices).c_str(),
                described("new goods", times.products).c_str(),
                described("receipts and issues", times.movements).c_str());
    std::printf("  %lld saves of a price refused as the record had changed since it was shown: %lld where another "
                "clerk had saved its price, %lld where its quantity had moved\n",
                refused, overPrice, refused - overPrice);
    std::printf("  %lld moves, %lld windows read again for others' saves; each window showed the table %.0f ms after "
                "all had stopped at the latest\n",
                moves, refreshes, static_cast<double>(caughtUp) / 1000);
}

TEST(LoadOnSql, clerksAtOnceLoseNothingAndEachSeesTheTable)
{
    const int clerks = testsupport::onServerDriver() ? 50 : 8;
    const std::vector<Product> goods = startingGoods();
    testsupport::GoodsFixture fixture;
    fixture.createTable(goods);
    const LoadRun run = runClerks(fixture.location(), goods, clerks);
    EXPECT_TRUE(run.started) << "every clerk opened the table";
    EXPECT_TRUE(run.stopped) << "every clerk stopped working";
    EXPECT_TRUE(run.ended) << "every clerk's process ended well";
    for (std::size_t index = 0; index < run.logs.size(); ++index) {
        EXPECT_EQ(run.logs[index].failure, "") << "clerk " << index;
    }
    EXPECT_EQ(differences(expectedNames(goods, run.logs), testsupport::storedNameCounts(fixture.location())), "");
    EXPECT_EQ(differences(expectedQuantities(goods, run.logs), storedQuantities(fixture, goods.size())), "");
    EXPECT_EQ(differences(expectedSaveLines(run.logs), journalledSaveLines(fixture)), "");
    EXPECT_EQ(testsupport::failureOf([&] { testsupport::testSession().check(fixture.location(), stock::kTableName); }),
              "");
    EXPECT_EQ(testsupport::replayedJournal(fixture, goods), testsupport::storedWithQuantities(fixture, goods));
    printFigures(clerks, run);
}

}  // namespace
