// Every save through a connection that fails at each of its calls, the way a lost link or a
// broken disk fails it: before the call reaches the table, or with its reply lost after the
// table did the work (for a write, after the commit), and the connection coming back at once or
// only later. Whatever the failure, the message says what the table holds, saving again stores
// the record exactly once, cancelling shows what the table holds, and the table stays sound.
#include "failingconnection.h"
#include "recordsaves.h"
#include "testsupport.h"

#include <engine/session.h>
#include <engine/sql/sqldriver.h>
#include <engine/sql/sqltable.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using dataset::State;
using testsupport::FailingConnection;
using testsupport::GoodsTable;
using Loss = FailingConnection::Loss;
using testsupport::failureOf;
using testsupport::RecordSave;
using testsupport::storedWithQuantities;

bool says(const std::string& message, const char* phrase)
{
    return message.find(phrase) != std::string::npos;
}

// Table1 on a fresh fixture table, its connection one that fails on demand.
struct FaultCase {
    testsupport::GoodsFixture fixture;
    GoodsTable goods{3};
    FailingConnection* connection = nullptr;

    explicit FaultCase(const RecordSave& save)
    {
        fixture.createTable(testsupport::fourGoods());
        goods.table().setOpener([this](const std::string&, const std::string& tableName,
                                       const engine::OpenCheck& check) -> std::unique_ptr<engine::StoredTable> {
            const engine::Location location = fixture.location();
            auto& driver = dynamic_cast<engine::sql::SqlDriver&>(testsupport::testSession().driverFor(location));
            engine::sql::SqlDriver::Connected table = driver.connect(location, tableName);
            auto failing = std::make_unique<FailingConnection>(std::move(table.connection));
            connection = failing.get();
            auto stored =
                std::make_unique<engine::sql::SqlTable>(std::move(failing), std::move(table.dialect),
                                                        std::move(table.definition), table.readOnly, table.hasJournal);
            check(*stored);
            return stored;
        });
        goods.table().open();
        save.prepare(goods);
    }
};

struct Fault {
    int call;
    Loss loss;
    bool lasting;  // the connection stays away until the test brings it back
};

std::string describe(const Fault& fault)
{
    return "call " + std::to_string(fault.call) + (fault.loss == Loss::Before ? ", lost before" : ", reply lost")
           + (fault.lasting ? ", away until later" : "");
}

class SaveFaultsOnSql : public ::testing::Test {
protected:
    // The stored goods before and after the save, from a clean run, and its count of calls.
    void measure(const RecordSave& save)
    {
        FaultCase clean(save);
        m_before = storedWithQuantities(clean.fixture);
        clean.connection->failAtCall(0, Loss::Before, false);
        save.save(clean.goods);
        m_calls = clean.connection->calls();
        m_saved = storedWithQuantities(clean.fixture);
    }

    // The table holds what the message says it does.
    void expectTold(const std::string& message, const std::string& now) const
    {
        if (message.empty() || says(message, "could not be read again")) {
            EXPECT_EQ(now, m_saved) << "a save that did not fail is whole";
        } else if (says(message, "nothing was saved")) {
            EXPECT_EQ(now, m_before) << message;
        } else {
            EXPECT_TRUE(says(message, "may have been saved")) << message;
            EXPECT_TRUE(now == m_before || now == m_saved) << message << "\n" << now;
        }
    }

    std::string m_before;
    std::string m_saved;
    int m_calls = 0;
};

TEST_F(SaveFaultsOnSql, theMessageTellsWhatIsStoredAndSavingAgainStoresOnce)
{
    int injected = 0;
    for (const RecordSave& save : testsupport::recordSaves()) {
        measure(save);
        for (int call = 1; call <= m_calls; ++call) {
            for (const Fault fault :
                 {Fault{call, Loss::Before, false}, Fault{call, Loss::After, false}, Fault{call, Loss::After, true}}) {
                SCOPED_TRACE(std::string(save.name) + ", " + describe(fault));
                FaultCase failing(save);
                failing.connection->failAtCall(fault.call, fault.loss, fault.lasting);
                const std::string message = failureOf([&] { save.save(failing.goods); });
                failing.connection->failAtCall(0, Loss::Before, false);
                expectTold(message, storedWithQuantities(failing.fixture));
                if (says(message, "nothing was saved") || says(message, "may have been saved")) {
                    EXPECT_EQ(failureOf([&] { save.save(failing.goods); }), "") << "saved again";
                }
                EXPECT_EQ(storedWithQuantities(failing.fixture), m_saved) << "stored exactly once";
                EXPECT_EQ(testsupport::replayedJournal(failing.fixture), m_saved) << "the journal tells what is stored";
                EXPECT_TRUE(failing.goods.table().checkInvariants());
                EXPECT_NO_THROW(testsupport::testSession().check(failing.fixture.location(), stock::kTableName));
                ++injected;
            }
        }
    }
    std::printf("%d faults injected into saves\n", injected);
}

// Cancel while the connection is still away: the edit is dropped at once, and once the table
// answers the window shows what it holds.
TEST_F(SaveFaultsOnSql, cancelWhileTheConnectionIsAwayShowsWhatTheTableHolds)
{
    for (const RecordSave& save : testsupport::recordSaves()) {
        if (save.name == std::string("delete")) {
            continue;  // nothing to cancel: a failed delete leaves the record in Browse
        }
        measure(save);
        for (int call = 1; call <= m_calls; ++call) {
            SCOPED_TRACE(std::string(save.name) + ", call " + std::to_string(call));
            FaultCase failing(save);
            failing.connection->failAtCall(call, Loss::After, true);
            const std::string message = failureOf([&] { save.save(failing.goods); });
            if (!failing.goods.table().isEditing()) {
                continue;
            }
            EXPECT_EQ(failureOf([&] { failing.goods.table().cancel(); }), "");
            EXPECT_EQ(failing.goods.table().state(), State::Browse);
            EXPECT_TRUE(failing.goods.table().checkInvariants());
            failing.connection->failAtCall(0, Loss::Before, false);
            failing.goods.table().refresh();
            const std::string now = storedWithQuantities(failing.fixture);
            expectTold(message, now);
            failing.goods.table().findNearest({3});
            const std::string shown =
                failing.goods.current() + ":"
                + QByteArray::number(failing.goods.fields().kol->value().toDouble()).toStdString();
            EXPECT_NE(now.find(shown + " "), std::string::npos) << shown << " is not in " << now;
        }
    }
}

}  // namespace
