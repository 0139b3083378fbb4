// A primary server and a streaming standby on this machine, the table's address naming both
// (postgresql://h1:p1,h2:p2/db?target_session_attrs=read-write). A clerk saves new products in a
// loop while the primary is killed at a random moment and the standby promoted: the window goes
// on by itself, a save that failed being saved again, and once the standby is the primary every
// product is stored there once at most. With synchronous replication every acknowledged product
// is there; with asynchronous replication the last ones acknowledged before the kill may be lost,
// and the test prints how many were.
#include "ownserver.h"
#include "testsupport.h"

#include <engine/session.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace {

using testsupport::GoodsTable;
using testsupport::OwnServer;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kFailoverTime{60};
constexpr int kSavesAfterFailover = 20;

// The products acknowledged, in order, and how many saves failed on the way.
struct Saved {
    std::vector<std::string> acknowledged;
    int failures = 0;
    bool stuck = false;
};

// Adds the product and saves it until the server takes it, starting again when even the new
// record could not be read for; false when no server takes it within the failover time.
bool saveUntilTaken(GoodsTable& goods, const std::string& name, Saved& saved)
{
    bool posted = false;
    const auto deadline = Clock::now() + kFailoverTime;
    while (Clock::now() < deadline) {
        try {
            if (!goods.table().isEditing()) {
                if (posted) {
                    return true;  // stored; only reading the window again failed
                }
                goods.table().append();
                goods.fields().name->setValue(QString::fromStdString(name));
                goods.fields().kol->setValue(1.0);
                goods.fields().cena->setValue(2.0);
            }
            posted = true;
            goods.table().post();
            return true;
        } catch (const std::exception& error) {
            ++saved.failures;
            EXPECT_EQ(std::string(error.what()).rfind("Record was changed", 0), std::string::npos) << error.what();
        }
        QThread::msleep(100);
    }
    return false;
}

// Kills the primary a random moment after the saving began and promotes the standby, while the
// clerk saves; returns what the clerk was told was saved.
Saved saveThroughFailover(OwnServer& server, std::uint32_t seed)
{
    const engine::Location location = server.location();
    testsupport::createGoodsTable(location, {{"Гвозди", 1, 1}});
    GoodsTable goods(3, location);
    goods.table().open();
    std::atomic<bool> promoted{false};
    const auto killAfter = std::chrono::milliseconds(200 + std::mt19937(seed)() % 1500);
    std::thread failover([&] {
        std::this_thread::sleep_for(killAfter);
        EXPECT_TRUE(server.stop());
        EXPECT_TRUE(server.promote());
        promoted = true;
    });
    Saved saved;
    int afterFailover = 0;
    try {
        for (int i = 1; afterFailover < kSavesAfterFailover && !saved.stuck; ++i) {
            const std::string name = "Товар " + std::to_string(i);
            saved.stuck = !saveUntilTaken(goods, name, saved);
            if (!saved.stuck) {
                saved.acknowledged.push_back(name);
                afterFailover += promoted ? 1 : 0;
            }
        }
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
        saved.stuck = true;
    }
    failover.join();
    std::printf("killed after %lld ms: %zu products acknowledged, %d saves failed and were made again\n",
                static_cast<long long>(killAfter.count()), saved.acknowledged.size(), saved.failures);
    return saved;
}

// The acknowledged products missing on the new primary; none is stored twice.
std::vector<std::string> lostOnFailover(const OwnServer& server, const Saved& saved)
{
    const std::map<std::string, int> stored = testsupport::storedNameCounts(server.location());
    for (const auto& [name, times] : stored) {
        EXPECT_EQ(times, 1) << name << " stored more than once";
    }
    std::vector<std::string> lost;
    for (const std::string& name : saved.acknowledged) {
        if (stored.count(name) == 0) {
            lost.push_back(name);
        }
    }
    EXPECT_NO_THROW(testsupport::testSession().check(server.location(), stock::kTableName));
    return lost;
}

TEST(Failover, withASynchronousStandbyEveryAcknowledgedSaveIsOnTheNewPrimaryOnce)
{
    OwnServer server(OwnServer::Standby::Synchronous);
    ASSERT_TRUE(server.isUp());
    const Saved saved = saveThroughFailover(server, 20261216);
    ASSERT_FALSE(saved.stuck) << "the window never saved on the new primary";
    EXPECT_EQ(lostOnFailover(server, saved), std::vector<std::string>{});
}

TEST(Failover, withAnAsynchronousStandbyTheLastSavesBeforeTheKillMayBeLost)
{
    OwnServer server(OwnServer::Standby::Asynchronous);
    ASSERT_TRUE(server.isUp());
    const Saved saved = saveThroughFailover(server, 16122026);
    ASSERT_FALSE(saved.stuck) << "the window never saved on the new primary";
    const std::vector<std::string> lost = lostOnFailover(server, saved);
    std::printf("asynchronous replication: %zu of %zu acknowledged products lost at the failover\n", lost.size(),
                saved.acknowledged.size());
}

}  // namespace
