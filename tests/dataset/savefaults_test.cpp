// Every save through a connection that fails at each of its calls, the way a lost link or a
// broken disk fails it: before the call reaches the table, or with its reply lost after the
// table did the work (for a write, after the commit), and the connection coming back at once or
// only later. Whatever the failure, the message says what the table holds, saving again stores
// the record exactly once, cancelling shows what the table holds, and the table stays sound.
#include "failingconnection.h"
#include "recordsaves.h"
#include "testsupport.h"

#include <engine/session.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <algorithm>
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

bool says(const std::string& message, const std::string& phrase)
{
    return message.find(phrase) != std::string::npos;
}

// Whether the message says that something may stand: "the change may have been saved", "the
// earlier attempt may have saved the change" (`done`: "saved", "undone").
bool saysPerhaps(const std::string& message, const std::string& done)
{
    return says(message, "may have been " + done) || says(message, "may have " + done);
}

// The clerk's second thought between a failed save and the next try: the quantity changed (a
// delete is tried again as it was).
void changeMind(GoodsTable& goods)
{
    if (goods.table().isEditing()) {
        goods.fields().kol->setValue(11.0);
    }
}

// Table1 on a fresh fixture table, its connection one that fails on demand.
struct FaultCase {
    testsupport::GoodsFixture fixture;
    GoodsTable goods{3};
    FailingConnection* connection = nullptr;

    explicit FaultCase(const RecordSave& save)
    {
        fixture.createTable(testsupport::fourGoods());
        testsupport::openThroughFailingConnection(goods.table(), fixture.location(), connection);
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
    // The stored goods before and after the save, from a clean run, and its count of calls; the
    // goods after it made with a change of mind, and the calls of an undo after the save.
    void measure(const RecordSave& save)
    {
        FaultCase clean(save);
        m_before = storedWithQuantities(clean.fixture);
        clean.connection->failAtCall(0, Loss::Before, false);
        save.save(clean.goods);
        m_calls = clean.connection->calls();
        m_saved = storedWithQuantities(clean.fixture);
        clean.connection->failAtCall(0, Loss::Before, false);
        clean.goods.table().undoLastSave();
        m_undoCalls = clean.connection->calls();
        FaultCase changed(save);
        changeMind(changed.goods);
        save.save(changed.goods);
        m_changed = storedWithQuantities(changed.fixture);
    }

    // The table holds what the message says it does: what the save stores (`whole`) when it did
    // not fail, the goods as before when nothing was saved, and one of `perhaps` when something
    // may have been.
    void expectTold(const std::string& message, const std::string& now, const std::string& whole,
                    const std::vector<std::string>& perhaps) const
    {
        if (message.empty() || says(message, "could not be read again")) {
            EXPECT_EQ(now, whole) << "a save that did not fail is whole";
        } else if (says(message, "nothing was saved")) {
            EXPECT_EQ(now, m_before) << message;
        } else {
            EXPECT_TRUE(saysPerhaps(message, "saved")) << message;
            EXPECT_NE(std::find(perhaps.begin(), perhaps.end(), now), perhaps.end()) << message << "\n" << now;
        }
    }
    void expectTold(const std::string& message, const std::string& now) const
    {
        expectTold(message, now, m_saved, {m_before, m_saved});
    }

    // The same of an undo of the save: the table holds the goods as before the save once it is
    // undone, as the save left them when nothing was undone.
    void expectUndoTold(const std::string& message, const std::string& now) const
    {
        if (says(message, "nothing was undone")) {
            EXPECT_EQ(now, m_saved) << message;
        } else {
            EXPECT_TRUE(saysPerhaps(message, "undone")) << message;
            EXPECT_TRUE(now == m_saved || now == m_before) << message << "\n" << now;
        }
    }

    // The table holds `wanted` exactly once, as its journal tells, and is sound.
    static void expectStored(FaultCase& failing, const std::string& wanted)
    {
        EXPECT_EQ(storedWithQuantities(failing.fixture), wanted) << "stored exactly once";
        EXPECT_EQ(testsupport::replayedJournal(failing.fixture), wanted) << "the journal tells what is stored";
        EXPECT_TRUE(failing.goods.table().checkInvariants());
        EXPECT_NO_THROW(testsupport::testSession().check(failing.fixture.location(), stock::kTableName));
    }

    std::string m_before;
    std::string m_saved;
    std::string m_changed;
    int m_calls = 0;
    int m_undoCalls = 0;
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
                expectStored(failing, m_saved);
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

// The faults a second try meets after the first one's reply was lost: the connection still away,
// then each of its calls failing in turn, before it reaches the table or with its reply lost, the
// connection coming back at once or only later.
std::vector<Fault> secondTryFaults(int calls)
{
    std::vector<Fault> faults = {{1, Loss::Before, true}};
    for (int call = 1; call <= calls; ++call) {
        for (const bool lasting : {false, true}) {
            faults.push_back({call, Loss::Before, lasting});
            faults.push_back({call, Loss::After, lasting});
        }
    }
    return faults;
}

// The reply to a save is lost and the clerk saves again, perhaps having changed the record, while
// the connection is still away or fails again: each message tells what the table may hold (never
// "nothing was saved" for a record that is stored), and once the connection is back saving again
// stores the record exactly once, as last saved.
TEST_F(SaveFaultsOnSql, aTryAfterALostReplyNeverCallsAStoredRecordUnsaved)
{
    int injected = 0;
    for (const RecordSave& save : testsupport::recordSaves()) {
        measure(save);
        for (int call = 1; call <= m_calls; ++call) {
            for (const Fault second : secondTryFaults(m_calls + 2)) {
                SCOPED_TRACE(std::string(save.name) + ", call " + std::to_string(call) + " reply lost, then "
                             + describe(second));
                FaultCase failing(save);
                failing.connection->failAtCall(call, Loss::After, true);
                const std::string first = failureOf([&] { save.save(failing.goods); });
                if (!saysPerhaps(first, "saved")) {
                    break;  // no doubt to leave
                }
                changeMind(failing.goods);
                failing.connection->failAtCall(second.call, second.loss, second.lasting);
                const std::string message = failureOf([&] { save.save(failing.goods); });
                failing.connection->failAtCall(0, Loss::Before, false);
                expectTold(message, storedWithQuantities(failing.fixture), m_changed, {m_before, m_saved, m_changed});
                if (says(message, "nothing was saved") || saysPerhaps(message, "saved")) {
                    EXPECT_EQ(failureOf([&] { save.save(failing.goods); }), "") << "saved again";
                }
                expectStored(failing, m_changed);
                ++injected;
            }
        }
    }
    std::printf("%d second tries after a lost reply\n", injected);
}

// An undo whose reply is lost, tried again while the connection is still away and once it is
// back: each message speaks of undoing and tells what the table may hold, and the save is taken
// back exactly once, with no conflict reported.
TEST_F(SaveFaultsOnSql, anUndoWhoseReplyIsLostIsTriedAgainWithoutUndoingTwice)
{
    for (const RecordSave& save : testsupport::recordSaves()) {
        measure(save);
        for (int call = 1; call <= m_undoCalls; ++call) {
            SCOPED_TRACE(std::string(save.name) + ", undo's call " + std::to_string(call) + " reply lost");
            FaultCase failing(save);
            save.save(failing.goods);
            dataset::Table& table = failing.goods.table();
            failing.connection->failAtCall(call, Loss::After, true);
            const std::string first = failureOf([&] { table.undoLastSave(); });
            if (!table.canUndo()) {
                failing.connection->failAtCall(0, Loss::Before, false);
                expectStored(failing, m_before);  // undone; only reading the window again failed
                continue;
            }
            expectUndoTold(first, storedWithQuantities(failing.fixture));
            const std::string again = failureOf([&] { table.undoLastSave(); });
            expectUndoTold(again, storedWithQuantities(failing.fixture));
            EXPECT_TRUE(!saysPerhaps(first, "undone") || saysPerhaps(again, "undone")) << "the first still in doubt";
            failing.connection->failAtCall(0, Loss::Before, false);
            EXPECT_EQ(failureOf([&] { table.undoLastSave(); }), "") << "undone once the connection is back";
            EXPECT_FALSE(table.canUndo());
            expectStored(failing, m_before);
        }
    }
}

}  // namespace
