// A program killed at random moments while it saves: a child process inserts and edits goods,
// books receipts, counts the new goods and applies the counts through the table, and reports each
// save that returned; it is killed with SIGKILL, again and
// again. A run is killed once a random number of its saves were reported, then after a random
// part (up to twice) of the time its last reported save took: the moment keeps the machine's own
// pace, so that on a slow machine and on a fast one alike the kill falls within a save, or within
// the open that replays the log the kill before left. A run makes at most kSavesPerRun saves, so
// that the table stays small however fast they go. After every kill the file passes the
// integrity check, holds every insert, edit, receipt, counted quantity and applied count that was
// reported, and its journal tells what it holds. SKLAD_CRASH_KILLS sets the number of kills (30 by default).
#include "recordsaves.h"
#include "testsupport.h"

#include <engine/session.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace {

using testsupport::GoodsTable;
using Clock = std::chrono::steady_clock;

constexpr int kSavesPerRun = 40;

// What the child reported: inserts by number with their names, and the last quantity of the
// product it edits and receives (article 1).
// The quantities counted by count and product, and the counts applied.
struct Acknowledged {
    std::map<std::int64_t, std::string> inserts;
    double lastQuantity = 0;
    int edits = 0;
    int receipts = 0;
    std::map<std::pair<std::int64_t, std::int64_t>, double> counted;
    std::set<std::int64_t> applied;
};

void report(int channel, const std::string& line)
{
    const ssize_t written = write(channel, line.data(), line.size());
    if (written != static_cast<ssize_t>(line.size())) {
        _exit(3);
    }
}

// Saves until killed, kSavesPerRun at most: a new product, one more kilogram of article 1 typed
// in, one more received, the new product counted (every third time the count applied and another
// started), and so on; then waits for the kill.
[[noreturn]] void saveUntilKilled(int run, int channel)
{
    try {
        GoodsTable goods;
        goods.table().open();
        std::int64_t count = goods.table().startCount(QStringLiteral("Пересчёт")).id;
        for (int i = 0, saves = 0; saves < kSavesPerRun; ++i, saves += i % 3 == 0 ? 6 : 4) {
            const std::string name = "r" + std::to_string(run) + "-" + std::to_string(i);
            goods.table().insert();
            goods.fields().name->setValue(QString::fromStdString(name));
            goods.fields().kol->setValue(1.0);
            goods.fields().cena->setValue(2.0);
            goods.table().post();
            const std::int64_t number = goods.fields().number->value().toLongLong();
            report(channel, "I " + std::to_string(number) + " " + name + "\n");

            goods.table().findNearest({1});
            goods.table().edit();
            const double quantity = goods.fields().kol->value().toDouble() + 1;
            goods.fields().kol->setValue(quantity);
            goods.table().post();
            report(channel, "E " + std::to_string(static_cast<long long>(quantity)) + "\n");

            goods.table().moveQuantity(goods.fields().kol, 1, QStringLiteral("накладная"));
            report(channel, "R " + std::to_string(goods.fields().kol->value().toLongLong()) + "\n");

            goods.table().countRecord(count, number, 1 + i);
            report(channel,
                   "C " + std::to_string(count) + " " + std::to_string(number) + " " + std::to_string(1 + i) + "\n");
            if (i % 3 == 2) {
                goods.table().applyCount(count, goods.fields().kol, goods.fields().name);
                report(channel, "A " + std::to_string(count) + "\n");
                count = goods.table().startCount(QStringLiteral("Пересчёт")).id;
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        _exit(2);
    }
    for (;;) {
        pause();
    }
}

// When a run is killed: once `saves` saves were reported, `ofASave` times the time a save took
// later. A save's time is the last reported one's; before the first report, the time the run
// before took to its first (the open and the first save).
struct KillMoment {
    int saves;
    double ofASave;
};

// What a run reported until it was killed, and how long it took to its first report.
struct RunReports {
    std::string lines;
    Clock::duration toFirst{};
};

// Reads what the child reports until the kill moment, kills it, reads what was left in the pipe
// and waits for it: it must have been killed, not have ended of itself.
RunReports reportsUntilKilled(pid_t child, int channel, const KillMoment& moment, Clock::duration firstBefore)
{
    RunReports reports;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastReport = start;
    Clock::duration saveTook = firstBefore;
    char buffer[4096];
    for (int reported = 0; reported < moment.saves;) {
        const ssize_t got = read(channel, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        reports.lines.append(buffer, static_cast<std::size_t>(got));
        const int saves = static_cast<int>(std::count(reports.lines.begin(), reports.lines.end(), '\n'));
        const Clock::time_point now = Clock::now();
        saveTook = (now - lastReport) / std::max(1, saves - reported);
        reports.toFirst = reported == 0 ? now - start : reports.toFirst;
        lastReport = now;
        reported = saves;
    }
    std::this_thread::sleep_for(std::chrono::duration_cast<Clock::duration>(saveTook * moment.ofASave));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saving child ended of itself: " << status;
    for (ssize_t got; (got = read(channel, buffer, sizeof buffer)) > 0;) {
        reports.lines.append(buffer, static_cast<std::size_t>(got));
    }
    return reports;
}

void take(const std::string& reports, Acknowledged& acknowledged)
{
    std::istringstream lines(reports);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "I") {
            std::int64_t number = 0;
            std::string name;
            words >> number >> name;
            acknowledged.inserts[number] = name;
        } else if (kind == "E" || kind == "R") {
            words >> acknowledged.lastQuantity;
            ++(kind == "E" ? acknowledged.edits : acknowledged.receipts);
        } else if (kind == "C") {
            std::int64_t count = 0;
            std::int64_t number = 0;
            words >> count >> number >> acknowledged.counted[{count, number}];
        } else if (kind == "A") {
            std::int64_t count = 0;
            words >> count;
            acknowledged.applied.insert(count);
        }
    }
}

// Every counted quantity reported is stored, or, where its count was applied, is the product's
// quantity now; every count reported applied is.
void expectCountsKept(engine::StoredTable& stored, const Acknowledged& acknowledged, int run)
{
    for (const std::int64_t count : acknowledged.applied) {
        ASSERT_EQ(stored.countState(count), engine::CountState::Applied) << "count " << count << ", kill " << run;
    }
    for (const auto& [line, counted] : acknowledged.counted) {
        SCOPED_TRACE("count " + std::to_string(line.first) + ", product " + std::to_string(line.second) + ", kill "
                     + std::to_string(run));
        if (acknowledged.applied.count(line.first) != 0) {
            const auto rows = stored.read(stored.indexes().front(), std::nullopt, engine::Direction::Forward,
                                          engine::ReadFrom{{{}, line.second}, true}, 1);
            ASSERT_EQ(rows.size(), 1u);
            ASSERT_EQ(rows.front().values.at(2), engine::Value(counted));
        } else {
            const std::vector<engine::CountedLine> lines = stored.countedOf(line.first, {line.second});
            ASSERT_EQ(lines.size(), 1u) << "acknowledged counted quantity lost";
            ASSERT_EQ(lines.front().counted, counted);
        }
    }
}

int killsWanted()
{
    const char* wanted = std::getenv("SKLAD_CRASH_KILLS");
    return wanted != nullptr ? std::max(1, std::atoi(wanted)) : 30;
}

TEST(CrashLoop, everyAcknowledgedSaveSurvivesAKillAtAnyMoment)
{
    testsupport::GoodsFixture fixture;
    const std::vector<testsupport::Product> loaded = {{"Гвозди", 0, 10}};
    fixture.createTable(loaded);
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> savesBeforeKill(0, kSavesPerRun - 2);
    std::uniform_real_distribution<double> partOfASave(0, 2);
    Acknowledged acknowledged;
    Clock::duration firstReport{};
    std::size_t unreported = 0;
    const int kills = killsWanted();
    for (int run = 0; run < kills; ++run) {
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            saveUntilKilled(run, channel[1]);
        }
        close(channel[1]);
        const KillMoment moment{savesBeforeKill(random), partOfASave(random)};
        const RunReports reports = reportsUntilKilled(child, channel[0], moment, firstReport);
        close(channel[0]);
        take(reports.lines, acknowledged);
        firstReport = reports.toFirst != Clock::duration{} ? reports.toFirst : firstReport;

        ASSERT_NO_THROW(testsupport::testSession().check(fixture.location(), stock::kTableName))
            << "after kill " << run;
        auto stored = fixture.openStored();
        std::map<std::int64_t, std::string> names;
        double quantity = 0;
        for (const engine::Row& row : testsupport::allRows(*stored)) {
            names[row.number] = std::get<std::string>(row.values[1]);
            quantity = row.number == 1 ? std::get<double>(row.values[2]) : quantity;
        }
        for (const auto& [number, name] : acknowledged.inserts) {
            ASSERT_EQ(names[number], name) << "acknowledged insert lost after kill " << run;
        }
        ASSERT_GE(quantity, acknowledged.lastQuantity) << "acknowledged edit or receipt lost after kill " << run;
        expectCountsKept(*stored, acknowledged, run);
        // A kill between a commit and its report leaves one product stored but not reported.
        unreported = names.size() - loaded.size() - acknowledged.inserts.size();
        ASSERT_LE(unreported, static_cast<std::size_t>(run + 1)) << "a product stored twice, after kill " << run;
        ASSERT_EQ(testsupport::replayedJournal(fixture, loaded), testsupport::storedWithQuantities(fixture, loaded))
            << "the journal tells what is stored, after kill " << run;
    }
    std::printf("%d kills; %zu inserts, %d edits, %d receipts, %zu counted quantities and %zu counts applied "
                "acknowledged; lost 0; %zu inserts stored unreported\n",
                kills, acknowledged.inserts.size(), acknowledged.edits, acknowledged.receipts,
                acknowledged.counted.size(), acknowledged.applied.size(), unreported);
}

}  // namespace
