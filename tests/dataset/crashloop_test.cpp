// A program killed at random moments while it saves: a child process inserts and edits goods
// through the table in a loop and reports each save that returned; it is killed with SIGKILL,
// again and again. After every kill the file passes the integrity check and holds every insert
// and edit that was reported. SKLAD_CRASH_KILLS sets the number of kills (30 by default).
#include "recordsaves.h"
#include "testsupport.h"

#include <engine/session.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>

namespace {

using testsupport::GoodsTable;

// What the child reported: inserts by number with their names, and the last quantity of the
// product it edits (article 1).
struct Acknowledged {
    std::map<std::int64_t, std::string> inserts;
    double lastQuantity = 0;
    int edits = 0;
};

void report(int channel, const std::string& line)
{
    const ssize_t written = write(channel, line.data(), line.size());
    if (written != static_cast<ssize_t>(line.size())) {
        _exit(3);
    }
}

// Saves for ever: a new product, then one more kilogram of article 1, and so on.
[[noreturn]] void saveUntilKilled(int run, int channel)
{
    try {
        GoodsTable goods;
        goods.table().open();
        for (int i = 0;; ++i) {
            const std::string name = "r" + std::to_string(run) + "-" + std::to_string(i);
            goods.table().insert();
            goods.fields().name->setValue(QString::fromStdString(name));
            goods.fields().kol->setValue(1.0);
            goods.fields().cena->setValue(2.0);
            goods.table().post();
            report(channel, "I " + goods.fields().number->displayText().toStdString() + " " + name + "\n");

            goods.table().findNearest({1});
            goods.table().edit();
            const double quantity = goods.fields().kol->value().toDouble() + 1;
            goods.fields().kol->setValue(quantity);
            goods.table().post();
            report(channel, "E " + std::to_string(static_cast<long long>(quantity)) + "\n");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        _exit(2);
    }
}

// Reads what the child reports until `deadline`, then kills it and reads what was left in the pipe.
std::string reportsUntilKilled(pid_t child, int channel, std::chrono::milliseconds deadline)
{
    std::string reports;
    char buffer[4096];
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd readable{channel, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        const ssize_t got = read(channel, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        reports.append(buffer, static_cast<std::size_t>(got));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    for (ssize_t got; (got = read(channel, buffer, sizeof buffer)) > 0;) {
        reports.append(buffer, static_cast<std::size_t>(got));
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
        } else if (kind == "E") {
            words >> acknowledged.lastQuantity;
            ++acknowledged.edits;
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
    if (testsupport::onMemoryDriver()) {
        GTEST_SKIP() << "crashes concern table files";
    }
    testsupport::GoodsFixture fixture;
    const std::vector<testsupport::Product> loaded = {{"Гвозди", 0, 10}};
    fixture.createTable(loaded);
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> moment(1, 60);
    Acknowledged acknowledged;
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
        take(reportsUntilKilled(child, channel[0], std::chrono::milliseconds(moment(random))), acknowledged);
        close(channel[0]);

        ASSERT_NO_THROW(testsupport::testSession().check(fixture.location(), stock::kTableName))
            << "after kill " << run;
        auto stored = fixture.openStored();
        std::map<std::int64_t, std::string> names;
        double quantity = 0;
        for (const engine::Row& row :
             stored->read(stored->indexes().front(), std::nullopt, engine::Direction::Forward, std::nullopt, 1000000)) {
            names[row.number] = std::get<std::string>(row.values[1]);
            quantity = row.number == 1 ? std::get<double>(row.values[2]) : quantity;
        }
        for (const auto& [number, name] : acknowledged.inserts) {
            ASSERT_EQ(names[number], name) << "acknowledged insert lost after kill " << run;
        }
        ASSERT_GE(quantity, acknowledged.lastQuantity) << "acknowledged edit lost after kill " << run;
        ASSERT_EQ(testsupport::replayedJournal(fixture, loaded), testsupport::storedWithQuantities(fixture, loaded))
            << "the journal tells what is stored, after kill " << run;
    }
    std::printf("%d kills; %zu inserts and %d edits acknowledged; lost 0\n", kills, acknowledged.inserts.size(),
                acknowledged.edits);
}

}  // namespace
