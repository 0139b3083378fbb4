// Every operation of the table against a storage that fails at each of the calls it makes:
// the failure is reported, the invariants hold, and the table is as it was before (or, when the
// fault came after a write went through, the write stands); the next operation works. A cancel
// drops the edit whatever the storage answers: it shows the record as it was read.
#include "failingtable.h"
#include "recordsaves.h"
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/session.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using dataset::State;
using testsupport::FailingTable;
using testsupport::failureOf;
using testsupport::GoodsTable;

const std::vector<testsupport::Product> kGoods = {
    // clang-format off
    {"Гвозди", 2.5, 10},
    {"Болты", 4, 3},
    {"Винты", 1, 7.5},
    {"Гайки", 10, 2},
    {"Шурупы", 3, 1.25},
    {"Анкеры", 5, 4},
    // clang-format on
};

// What a failure of one of its calls leaves.
enum class AfterFault {
    Unchanged,    // the table as before, the failure reported
    // Relies on the write being the operation's first storage call: if call 1 fails nothing was
    // stored, while a fault at call 2 or later strikes after the row has changed.
    WriteStands,  // as Unchanged for the first call; after it, the write it made stands
    EditDropped,  // no failure reported: Browse, the record as it was read current
};

// One row of the test. The prepare step brings the table to its starting state before a fault is
// armed; only the calls made by run are counted and failed.
struct Operation {
    const char* name;
    std::function<void(GoodsTable&)> prepare;
    std::function<void(GoodsTable&)> run;
    AfterFault afterFault = AfterFault::Unchanged;
};

// Builds a prepare step that sets the order first and then does the rest, since a range on Cena
// needs the Cena order in force. Only the pointer to the field list is captured, so pass a string
// literal or something else that outlives the step.
std::function<void(GoodsTable&)> ordered(const char* fieldList, std::function<void(GoodsTable&)> then = {})
{
    return [fieldList, then](GoodsTable& goods) {
        goods.table().setIndexFieldNames(QString::fromLatin1(fieldList));
        if (then) {
            then(goods);
        }
    };
}

void editKol(GoodsTable& goods)
{
    goods.table().edit();
    goods.fields().kol->setValue(9.0);
}

// Leaves the table inserting with Name, Kol and Cena filled. The goods definition marks these
// three as required, so a post has a complete record to send.
void insertProduct(GoodsTable& goods)
{
    goods.table().insert();
    goods.fields().name->setValue(QStringLiteral("Скобы"));
    goods.fields().kol->setValue(1.0);
    goods.fields().cena->setValue(2.0);
}

const auto kNothing = [](GoodsTable&) {};

void receive(GoodsTable& goods)
{
    goods.table().moveQuantity(goods.fields().kol, 2, QStringLiteral("накладная"));
}

// The count the operations below count in and apply: the first started in the fixture's table.
std::int64_t g_count = 0;

void startCount(GoodsTable& goods)
{
    g_count = goods.table().startCount(QStringLiteral("Пересчёт")).id;
}

// Another record counted, the current one edited: the apply posts the edit first.
void countAndEdit(GoodsTable& goods)
{
    startCount(goods);
    goods.table().countRecord(g_count, 1, 9.0);
    editKol(goods);
}

void applyCount(GoodsTable& goods)
{
    goods.table().applyCount(g_count, goods.fields().kol, goods.fields().name);
}

const std::vector<Operation> kOperations = {
    {"first", kNothing, [](GoodsTable& g) { g.table().first(); }},
    {"last", kNothing, [](GoodsTable& g) { g.table().last(); }},
    {"page down", kNothing, [](GoodsTable& g) { g.table().moveBy(3); }},
    {"page up", kNothing, [](GoodsTable& g) { g.table().moveBy(-3); }},
    {"refresh", kNothing, [](GoodsTable& g) { g.table().refresh(); }},
    {"refresh by name", ordered("Name"), [](GoodsTable& g) { g.table().refresh(); }},
    {"find", kNothing, [](GoodsTable& g) { g.table().findNearest({QStringLiteral("5")}); }},
    {"order by name", kNothing, [](GoodsTable& g) { g.table().setIndexFieldNames(QStringLiteral("Name")); }},
    {"range", ordered("Cena"), [](GoodsTable& g) { g.table().setRange({2.0}, {7.5}); }},
    {"cancel range", ordered("Cena", [](GoodsTable& g) { g.table().setRange({2.0}, {7.5}); }),
     [](GoodsTable& g) { g.table().cancelRange(); }},
    {"scroll to the middle", kNothing, [](GoodsTable& g) { g.table().moveToFraction(0.5); }},
    {"append", kNothing, [](GoodsTable& g) { g.table().append(); }},
    {"cancel edit", ordered("Name", editKol), [](GoodsTable& g) { g.table().cancel(); }, AfterFault::EditDropped},
    {"cancel insert", insertProduct, [](GoodsTable& g) { g.table().cancel(); }, AfterFault::EditDropped},
    {"post edit", editKol, [](GoodsTable& g) { g.table().post(); }, AfterFault::WriteStands},
    {"post insert", insertProduct, [](GoodsTable& g) { g.table().post(); }, AfterFault::WriteStands},
    {"move posts", editKol, [](GoodsTable& g) { g.table().next(); }, AfterFault::WriteStands},
    {"delete", kNothing, [](GoodsTable& g) { g.table().deleteRecord(); }, AfterFault::WriteStands},
    {"receipt", kNothing, receive, AfterFault::WriteStands},
    {"receipt by name", ordered("Name"), receive, AfterFault::WriteStands},
    {"receipt posts", editKol, receive, AfterFault::WriteStands},
    {"count a product", startCount, [](GoodsTable& g) { g.table().countCurrent(g_count, 9.0); }},
    {"apply a count",
     [](GoodsTable& g) {
         startCount(g);
         g.table().countCurrent(g_count, 9.0);
     },
     applyCount, AfterFault::WriteStands},
    {"apply posts", countAndEdit, applyCount, AfterFault::WriteStands},
    {"look for others' changes", [](GoodsTable&) {}, [](GoodsTable& g) { g.table().refreshIfChangedElsewhere(); }},
};

// The table and what is stored, in one line: "Edit 3:Винты [2 3 4] | 1 2 3 4 5 6".
std::string render(GoodsTable& goods, const testsupport::GoodsFixture& fixture)
{
    // Indexed by the numeric value of State, so the names must stay in the order of that enum.
    static const char* const kStates[] = {"Inactive", "Browse", "Edit", "Insert"};
    std::string text = std::string(kStates[static_cast<int>(goods.table().state())]) + " " + goods.current() + " [";
    for (int row = 0; row < goods.table().windowCount(); ++row) {
        text +=
            (row == 0 ? "" : " ") + goods.fields().number->displayTextOf(goods.table().valueAt(row, 0)).toStdString();
    }
    text += "] |";
    for (const std::string& good : fixture.storedGoods()) {
        // Keeps what stands before the colon, so "3:Винты" adds " 3" to the line.
        text += " " + good.substr(0, good.find(':'));
    }
    return text;
}

// A table on a fresh fixture, third record current, reading through a failing storage.
struct FaultCase {
    // Declared before the table so that it is destroyed after it: the table is closed while its
    // stored data still exists.
    testsupport::GoodsFixture fixture;
    std::unique_ptr<GoodsTable> goods;
    // Not owned: the table receives the storage from the opener, so this pointer is good only
    // while the table keeps that storage. It stays null until the first open.
    FailingTable* storage = nullptr;

    explicit FaultCase(const Operation& operation)
    {
        fixture.createTable(kGoods);
        goods = std::make_unique<GoodsTable>(3);
        goods->table().setOpener([this](const std::string& alias, const std::string& tableName,
                                        const engine::OpenCheck& check) -> std::unique_ptr<engine::StoredTable> {
            auto failing =
                std::make_unique<FailingTable>(testsupport::testSession().openTable(alias, tableName, check));
            storage = failing.get();
            return failing;
        });
        goods->table().open();
        goods->table().findNearest({3});
        operation.prepare(*goods);
        fixture.changeElsewhere(6, "Kol", 6.0);
        storage->awaitChangeElsewhere();
    }
};

TEST(Faults, everyOperationSurvivesAFailureAtEachOfItsCalls)
{
    int injected = 0;
    for (const Operation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        FaultCase clean(operation);
        // Calls are numbered from 1, so 0 hits none of them. This run shows how many calls the
        // operation makes and what it leaves when nothing fails.
        clean.storage->failAtCall(0);
        operation.run(*clean.goods);
        const int calls = clean.storage->calls();
        const std::string succeeded = render(*clean.goods, clean.fixture);
        // With no calls the loop below would not run at all and the operation would pass untested.
        EXPECT_GT(calls, 0);

        for (int call = 1; call <= calls; ++call) {
            SCOPED_TRACE("failing call " + std::to_string(call) + " of " + std::to_string(calls));
            // A new fixture and table for each failing call, because an earlier fault may have
            // left a write behind or ended the edit.
            FaultCase failing(operation);
            const std::string before = render(*failing.goods, failing.fixture);
            failing.storage->failAtCall(call);
            const std::string failure = failureOf([&] { operation.run(*failing.goods); });
            EXPECT_TRUE(failing.goods->table().checkInvariants());
            const std::string after = render(*failing.goods, failing.fixture);
            // Cuts a rendered line down to its stored part: "Edit 3:Винты [2 3 4] | 1 2 3 4 5 6"
            // gives "| 1 2 3 4 5 6".
            const auto stored = [](const std::string& rendered) { return rendered.substr(rendered.find('|')); };
            if (operation.afterFault == AfterFault::EditDropped) {
                EXPECT_EQ(failure, "");
                EXPECT_EQ(failing.goods->table().state(), State::Browse);
                EXPECT_EQ(failing.goods->current(), clean.goods->current());
                EXPECT_EQ(stored(after), stored(before));
            } else if (operation.afterFault == AfterFault::WriteStands && call > 1) {
                // The failure is still reported, but the stored rows must equal those of the clean
                // run. A delete of record 3 that fails at call 2, for instance, must leave "| 1 2
                // 4 5 6", and the table must no longer be editing.
                EXPECT_NE(failure.find(FailingTable::kFaultText), std::string::npos) << failure;
                EXPECT_EQ(stored(after), stored(succeeded)) << "the write stands";
                EXPECT_EQ(failing.goods->table().state(), State::Browse);
            } else {
                EXPECT_NE(failure.find(FailingTable::kFaultText), std::string::npos) << failure;
                // Compares the whole line: state, current record, window and stored rows. A post
                // that fails at its first call must therefore still be in Edit or Insert.
                EXPECT_EQ(after, before);
            }
            // Disarms the fault so that the refresh shows the table can go on working after the
            // failure.
            failing.storage->failAtCall(0);
            failing.goods->table().refresh();
            EXPECT_TRUE(failing.goods->table().checkInvariants());
            ++injected;
        }
    }
    std::printf("%zu operations, %d faults injected\n", kOperations.size(), injected);
}

}  // namespace
