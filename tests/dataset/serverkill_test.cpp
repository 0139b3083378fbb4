// The server process serving a clerk's window is killed at random moments while the clerk saves:
// new products and a running count. After each failed save the clerk does what the message
// invites, saving again or cancelling. Every save that was acknowledged is stored exactly once,
// nothing said not to be saved is stored, and a clerk's own save is never taken for another
// program's change. SKLAD_SERVER_KILLS sets how many kills (a few by default).
#include "ownserver.h"
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/pg/pgconnection.h>
#include <engine/session.h>
#include <engine/sql/sqltable.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

namespace {

using testsupport::GoodsTable;
using testsupport::OwnServer;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultKills = 8;
constexpr std::chrono::seconds kServerBack{60};

int killsWanted()
{
    const char* wanted = std::getenv("SKLAD_SERVER_KILLS");
    return wanted != nullptr && std::atoi(wanted) > 0 ? std::atoi(wanted) : kDefaultKills;
}

std::int64_t serverProcessOf(GoodsTable& goods)
{
    auto& table = dynamic_cast<engine::sql::SqlTable&>(*goods.store());
    return dynamic_cast<engine::PgConnection&>(table.connection()).serverProcess();
}

// What became of each save the clerk made.
struct Ledger {
    std::map<std::string, int> acknowledged;  // product name to how many times
    std::map<std::string, int> unsure;        // cancelled after "may have been saved"
    std::map<std::string, int> notSaved;      // cancelled after "nothing was saved"
    int countSaved = 0;                       // acknowledged increments of the count
    int countUnsure = 0;
    int failures = 0;
};

// What the clerk's window is doing, for the killer to strike while it saves.
struct Window {
    std::atomic<std::int64_t> process{0};  // the server process serving it
    std::atomic<bool> saving{false};
};

// Kills the serving process a random moment after a save began, `kills` times: mostly as an
// administrator's termination of the one session, every fourth as a crash (the server then
// ends every session and recovers, which takes it a few seconds).
class Killer {
public:
    Killer(int kills, Window& window) : m_thread([this, kills, &window] { run(kills, window); }) {}
    ~Killer() { m_thread.join(); }
    bool done() const { return m_done; }

private:
    void run(int kills, Window& window)
    {
        std::mt19937 random(20261215);
        for (int kill = 1; kill <= kills; ++kill) {
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 100));
            while (!window.saving) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
            ::kill(static_cast<pid_t>(window.process.load()), kill % 4 == 0 ? SIGKILL : SIGTERM);
        }
        m_done = true;
    }

    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Does `action` until the server takes it, as a clerk who tries again; false when it never does.
bool untilTaken(const std::function<void()>& action)
{
    const auto deadline = Clock::now() + kServerBack;
    while (Clock::now() < deadline) {
        try {
            action();
            return true;
        } catch (const std::exception& error) {
            const bool refused = std::string(error.what()).rfind("Record was changed", 0) == 0;
            EXPECT_FALSE(refused) << "the clerk's own save was taken for another's";
            if (refused) {
                return false;
            }
        }
        QThread::msleep(100);
    }
    return false;
}

// One save, and what the clerk does when it fails: `cancel` after a failure, else save again.
// The window shows when it saves, and on which server process.
void saveOnce(GoodsTable& goods, Window& window, const std::function<void()>& prepare, bool cancel, Ledger& ledger,
              const std::function<void(const std::string& outcome)>& record)
{
    ASSERT_TRUE(untilTaken(prepare)) << "the server never answered";
    window.process = serverProcessOf(goods);
    window.saving = true;
    try {
        goods.table().post();
        window.saving = false;
        record("acknowledged");
        return;
    } catch (const std::exception& error) {
        window.saving = false;
        ++ledger.failures;
        const std::string message = error.what();
        if (!goods.table().isEditing()) {
            record("acknowledged");  // saved; only reading the window again failed
            return;
        }
        if (cancel) {
            goods.table().cancel();
            record(message.find("nothing was saved") != std::string::npos ? "not saved" : "unsure");
            return;
        }
    }
    ASSERT_TRUE(untilTaken([&] { goods.table().post(); })) << "the server never took the save again";
    record("acknowledged");
}

TEST(ServerKill, everyAcknowledgedSaveIsStoredOnceWhateverTheServerProcessSuffers)
{
    OwnServer server;
    ASSERT_TRUE(server.isUp());
    const engine::Location location = server.location();
    testsupport::createGoodsTable(location, {{"Счётчик", 0, 1}});
    GoodsTable goods(3, location);
    goods.table().open();
    Window window;
    window.process = serverProcessOf(goods);
    Ledger ledger;
    std::mt19937 random(15122026);
    {
        const Killer killer(killsWanted(), window);
        for (int save = 0; !killer.done(); ++save) {
            const bool cancel = random() % 2 == 0;
            if (save % 2 == 0) {
                const std::string name = "Товар " + std::to_string(save);
                saveOnce(
                    goods, window,
                    [&] {
                        goods.table().append();
                        goods.fields().name->setValue(QString::fromStdString(name));
                        goods.fields().kol->setValue(1.0);
                        goods.fields().cena->setValue(2.0);
                    },
                    cancel, ledger,
                    [&](const std::string& outcome) {
                        ++(outcome == "acknowledged" ? ledger.acknowledged
                           : outcome == "unsure"     ? ledger.unsure
                                                     : ledger.notSaved)[name];
                    });
            } else {
                saveOnce(
                    goods, window,
                    [&] {
                        goods.table().first();
                        goods.table().edit();
                        goods.fields().kol->setValue(goods.fields().kol->value().toDouble() + 1);
                    },
                    cancel, ledger,
                    [&](const std::string& outcome) {
                        ledger.countSaved += outcome == "acknowledged" ? 1 : 0;
                        ledger.countUnsure += outcome == "unsure" ? 1 : 0;
                    });
            }
        }
    }
    // The last kill may be a crash the server is still recovering from.
    ASSERT_TRUE(untilTaken([&] { goods.table().first(); })) << "the window never read the table again";
    EXPECT_FALSE(goods.table().isEditing());

    const std::map<std::string, int> stored = testsupport::storedNameCounts(location);
    for (const auto& [name, times] : ledger.acknowledged) {
        EXPECT_EQ(times, 1) << name;
        EXPECT_EQ(stored.count(name) ? stored.at(name) : 0, 1) << name << " acknowledged";
    }
    for (const auto& [name, times] : ledger.notSaved) {
        EXPECT_EQ(stored.count(name), 0u) << name << " said not to be saved";
    }
    for (const auto& [name, times] : ledger.unsure) {
        EXPECT_LE(stored.count(name) ? stored.at(name) : 0, 1) << name << " perhaps saved";
    }
    auto table = testsupport::testSession().open(location, stock::kTableName);
    const double count = std::get<double>(
        table->read(table->indexes().front(), std::nullopt, engine::Direction::Forward, std::nullopt, 1)
            .front()
            .values[2]);
    EXPECT_GE(count, ledger.countSaved);
    EXPECT_LE(count, ledger.countSaved + ledger.countUnsure);
    EXPECT_NO_THROW(testsupport::testSession().check(location, stock::kTableName));
    std::printf("%d kills: %zu products and %d counts acknowledged, %d saves failed, %zu products and %d counts "
                "cancelled perhaps saved, %zu cancelled not saved\n",
                killsWanted(), ledger.acknowledged.size(), ledger.countSaved, ledger.failures, ledger.unsure.size(),
                ledger.countUnsure, ledger.notSaved.size());
}

}  // namespace
