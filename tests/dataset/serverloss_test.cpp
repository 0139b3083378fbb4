// The server goes away while a clerk's window is open, and comes back: the actions meanwhile
// fail saying so, an edit under way stays in the buffer, the first action once the server
// answers connects again and works, and a window left alone shows the others' saves again. On a
// server of the test's own, stopped as a crash would.
#include "failingconnection.h"
#include "ownserver.h"
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/session.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

using testsupport::GoodsTable;
using testsupport::OwnServer;

// Gives the engine's error code as a value, with 0 meaning that the action threw nothing. Other
// exception types are not caught here and fail the test.
int codeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const engine::EngineError& error) {
        return error.code();
    }
    return 0;
}

// Cuts the message at its first newline, so that the details on later lines need not be matched. A
// message without a newline comes back whole, since find then returns npos.
std::string firstLineOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const engine::EngineError& error) {
        const std::string message = error.what();
        return message.substr(0, message.find('\n'));
    }
    return "(no error)";
}

TEST(ServerLoss, actionsFailClearlyWhileTheServerIsDownAndWorkWhenItIsBack)
{
    OwnServer server;
    const engine::Location location = server.location();
    // Each product is a name, a quantity and a price. Records are numbered from 1 in this order,
    // so Гвозди is record 1 and Винты record 3.
    testsupport::createGoodsTable(location, {{"Гвозди", 2.5, 10}, {"Болты", 4, 3}, {"Винты", 1, 7.5}});
    GoodsTable editing(3, location);
    GoodsTable browsing(3, location);
    editing.table().open();
    browsing.table().open();
    // The edit has to begin before the stop: the test is about typed values that outlive the
    // connection they were typed on.
    editing.table().edit();
    editing.fields().kol->setValue(5.0);

    ASSERT_TRUE(server.stop());
    EXPECT_EQ(firstLineOf([&] { editing.table().post(); }),
              "Connection to the server was lost: nothing was saved. Save again once the server answers");
    EXPECT_TRUE(editing.table().isEditing()) << "the edit stays in the buffer";
    EXPECT_EQ(editing.fields().kol->value().toDouble(), 5.0);
    // The other window is only browsing, so this covers a plain read failing with the same loss.
    // The check after it needs the current record to be unchanged by the failed move.
    EXPECT_EQ(codeOf([&] { browsing.table().last(); }), engine::kServerLost);
    EXPECT_EQ(browsing.current(), "1:Гвозди") << "a failed move stays where it was";
    EXPECT_FALSE(browsing.table().refreshIfChangedElsewhere()) << "the live refresh stays quiet";

    ASSERT_TRUE(server.restart());
    // The same edit is posted again without reopening the table or typing the value a second time,
    // so the 5 that is stored comes from the buffer kept through the failure.
    editing.table().post();
    EXPECT_FALSE(editing.table().isEditing());
    // Must stay the first call on this window after the restart. If a move came before it, the
    // move could have made the new connection and the check would prove nothing.
    EXPECT_TRUE(testsupport::refreshedSoon(browsing.table())) << "the live refresh connects again by itself";
    EXPECT_EQ(browsing.fields().kol->value().toDouble(), 5.0);
    browsing.table().last();
    EXPECT_EQ(browsing.current(), "3:Винты");
    browsing.table().first();
    EXPECT_EQ(browsing.fields().kol->value().toDouble(), 5.0);

    // A third window, opened only now, has no buffer from before the stop, so the 5 it shows can
    // only have come from the server.
    GoodsTable later(3, location);
    later.table().open();
    EXPECT_EQ(later.fields().kol->value().toDouble(), 5.0) << "the save reached the server";
}

TEST(ServerLoss, cancelWhileTheServerIsDownDropsTheEditAtOnce)
{
    OwnServer server;
    const engine::Location location = server.location();
    testsupport::createGoodsTable(location, {{"Гвозди", 2.5, 10}, {"Болты", 4, 3}});
    GoodsTable goods(3, location);
    goods.table().open();
    goods.table().insert();
    goods.fields().name->setValue(QStringLiteral("Клей"));
    goods.fields().kol->setValue(1.0);
    goods.fields().cena->setValue(4.0);

    ASSERT_TRUE(server.stop());
    // The save fails first, so the cancel below runs on a connection already known to be lost,
    // with the new record still in the buffer.
    EXPECT_EQ(codeOf([&] { goods.table().post(); }), engine::kServerLost);
    // Code 0 means that cancel threw nothing, although the server is still down.
    EXPECT_EQ(codeOf([&] { goods.table().cancel(); }), 0);
    EXPECT_EQ(goods.table().state(), dataset::State::Browse);
    EXPECT_EQ(goods.current(), "1:Гвозди") << "the record it stood before, as it was read";
    EXPECT_FALSE(goods.table().refreshIfChangedElsewhere()) << "nothing to read while the server is away";

    ASSERT_TRUE(server.restart());
    EXPECT_TRUE(testsupport::refreshedSoon(goods.table())) << "read again once the server answers";
    // Had the cancelled product been stored, it would be the last record and this would stop on
    // number 3 instead of 2.
    goods.table().last();
    EXPECT_EQ(goods.current(), "2:Болты") << "the cancelled product was never stored";
}

// The new record's number is had as it is begun; while the server is away the save asks for it.
TEST(ServerLoss, aNewRecordBegunWhileTheServerIsDownIsSavedOnceItIsBack)
{
    OwnServer server;
    const engine::Location location = server.location();
    testsupport::createGoodsTable(location, {{"Гвозди", 2.5, 10}, {"Болты", 4, 3}});
    GoodsTable goods(3, location);
    goods.table().open();

    ASSERT_TRUE(server.stop());
    EXPECT_EQ(codeOf([&] { goods.table().insert(); }), 0);
    goods.fields().name->setValue(QStringLiteral("Клей"));
    goods.fields().kol->setValue(1.0);
    goods.fields().cena->setValue(4.0);
    EXPECT_EQ(firstLineOf([&] { goods.table().post(); }),
              "Connection to the server was lost: nothing was saved. Save again once the server answers");
    EXPECT_TRUE(goods.table().isEditing());

    ASSERT_TRUE(server.restart());
    goods.table().post();
    EXPECT_EQ(goods.fields().name->value().toString(), QStringLiteral("Клей"));
    EXPECT_EQ(testsupport::storedNameCounts(location),
              (std::map<std::string, int>{{"Болты", 1}, {"Гвозди", 1}, {"Клей", 1}}));
}

// The reply to a save is dropped after the commit and the server is then held away while the
// clerk tries twice more: each try says that the earlier one may have saved the change, never
// that nothing was saved; once the server answers, the next try stores the product exactly once.
// The product's undo, its reply dropped the same way, is tried again the same way and takes the
// product back once.
TEST(ServerLoss, aSaveWhoseReplyIsLostIsNeverCalledUnsavedWhileTheServerIsAway)
{
    using Loss = testsupport::FailingConnection::Loss;
    const std::string tryAgain = "Save again once the server answers, or cancel to see what the table holds";
    const std::string undoAgain = "Undo again once the server answers, or refresh to see what the table holds";
    OwnServer server;
    const engine::Location location = server.location();
    testsupport::createGoodsTable(location, {{"Гвозди", 2.5, 10}});
    GoodsTable goods(3, location);
    testsupport::FailingConnection* connection = nullptr;
    testsupport::openThroughFailingConnection(goods.table(), location, connection);
    goods.table().open();
    std::map<std::string, int> stored = {{"Гвозди", 1}};
    const auto cutAndHoldAway = [&](const std::function<void()>& action, const std::string& first,
                                    const std::string& again) {
        connection->failAtCall(1, Loss::After, true);  // the first call is the write
        EXPECT_EQ(firstLineOf(action), first);
        ASSERT_TRUE(server.stop());
        connection->failAtCall(0, Loss::Before, false);
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(firstLineOf(action), again);
        }
        ASSERT_TRUE(server.restart());
        EXPECT_EQ(firstLineOf(action), "(no error)");
    };
    for (const char* name : {"Клей", "Скобы", "Шурупы"}) {
        SCOPED_TRACE(name);
        goods.table().append();
        goods.fields().name->setValue(QString::fromUtf8(name));
        goods.fields().kol->setValue(1.0);
        goods.fields().cena->setValue(4.0);
        cutAndHoldAway([&] { goods.table().post(); },
                       "Connection to the server was lost while saving: the change may have been saved. " + tryAgain,
                       "Connection to the server was lost: the earlier attempt may have saved the change. " + tryAgain);
        ++stored[name];
        EXPECT_EQ(testsupport::storedNameCounts(location), stored);
    }
    cutAndHoldAway([&] { goods.table().undoLastSave(); },
                   "Connection to the server was lost while undoing: the change may have been undone. " + undoAgain,
                   "Connection to the server was lost: the earlier attempt may have undone the change. " + undoAgain);
    stored.erase("Шурупы");
    EXPECT_EQ(testsupport::storedNameCounts(location), stored);
    EXPECT_NO_THROW(testsupport::testSession().check(location, stock::kTableName));
}

TEST(ServerLoss, startingWithoutTheServerSaysWhy)
{
    OwnServer server;
    const engine::Location location = server.location();
    testsupport::createGoodsTable(location, {{"Гвозди", 2.5, 10}});
    ASSERT_TRUE(server.stop());
    GoodsTable goods(3, location);
    const std::string message = [&] {
        try {
            goods.table().open();
        } catch (const engine::EngineError& error) {
            return std::string(error.what());
        }
        return std::string("(opened)");
    }();
    EXPECT_EQ(message.rfind("Cannot connect to the server\nDetail: ", 0), 0u) << message;
    EXPECT_NE(message.find("Server: " + location.address), std::string::npos) << message;
    // libpq tells why on one line and what to look at on the next: two lines here too.
    EXPECT_NE(message.find(" failed: "), std::string::npos) << message;
    EXPECT_NE(message.find("\nIs the server running"), std::string::npos) << message;
    EXPECT_EQ(message.find('\t'), std::string::npos) << message;
    EXPECT_FALSE(goods.table().isActive());
}

}  // namespace
