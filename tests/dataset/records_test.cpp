// Record operations of the goods table: the computed total, the pending-edit rule, the
// required check on post, the closed table and the neighbour that a delete leaves current.
#include "testsupport.h"

#include <dataset/errors.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using dataset::State;
using dataset::Table;
using testsupport::GoodsTable;

// Each entry is name, quantity, price, and the table numbers them 1 to 5 in this order. The first
// totals 2.5 * 10 = 25.
const std::vector<testsupport::Product> kGoods = {
    // clang-format off
    {"Гвозди", 2.5, 10},
    {"Болты", 4, 3},
    {"Винты", 1, 7.5},
    {"Гайки", 10, 2},
    {"Шурупы", 3, 1.25},
    // clang-format on
};
// The stored records as "number:name" in number order, so record n sits at index n - 1. Tests
// compare against this list to show that nothing was written.
const std::vector<std::string> kStored = {"1:Гвозди", "2:Болты", "3:Винты", "4:Гайки", "5:Шурупы"};

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests type and expect text in Russian form, such as "2,5" for two and a half and
        // "25,00 ₽" for a total, so these settings must be in force.
        dataset::RegionalSettings::setSystem(testsupport::russianSettings());
        m_fixture.createTable(kGoods);
    }

    // Each call replaces the previous GoodsTable, so a reference from an earlier call dangles
    // afterwards. The stored records are not recreated: what one pass of a loop posts is still
    // there in the next.
    GoodsTable& open(int windowSize = 1)
    {
        m_goods = std::make_unique<GoodsTable>(windowSize);
        m_goods->table().open();
        return *m_goods;
    }

    // Opens the table with article `number` current.
    GoodsTable& openAt(int number, int windowSize = 1)
    {
        GoodsTable& goods = open(windowSize);
        goods.table().findNearest({number});
        return goods;
    }

    testsupport::GoodsFixture m_fixture;
    // Declared after the fixture so that it is destroyed before it: the open table goes first,
    // then the stored data beneath it.
    std::unique_ptr<GoodsTable> m_goods;
};

// Runs the call and returns the text of what it threw. A call that throws nothing yields "(no
// error)", which matches no expected message, so a missing refusal shows up as a readable
// mismatch.
template <class Call>
std::string errorOf(Call call)
{
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

TEST_F(RecordsTest, totalIsQuantityTimesPriceForEveryRecordRead)
{
    GoodsTable& goods = open(7);
    // A window of 7 has room for all five records. Without this check a shorter window would let
    // the loop below pass having looked at fewer rows, or none.
    ASSERT_EQ(goods.table().windowCount(), 5);
    for (int row = 0; row < goods.table().windowCount(); ++row) {
        const Table& table = goods.table();
        // Column 4 is the computed total, 2 the quantity and 3 the price; the last row gives 3 *
        // 1.25 = 3.75.
        EXPECT_DOUBLE_EQ(table.valueAt(row, 4).toDouble(),
                         table.valueAt(row, 2).toDouble() * table.valueAt(row, 3).toDouble())
            << "row " << row;
    }
    EXPECT_EQ(goods.fields().vsego->displayText(), QStringLiteral("25,00 ₽"));
}

TEST_F(RecordsTest, totalFollowsTheValuesBeingEdited)
{
    GoodsTable& goods = open();
    const stock::GoodsFields& fields = goods.fields();
    goods.table().edit();
    fields.kol->clear();
    EXPECT_TRUE(fields.vsego->isNull());
    // The edit has to be cancelled here: insert() posts a changed record first, and that post
    // would fail on the blank quantity.
    goods.table().cancel();

    goods.table().insert();
    EXPECT_TRUE(fields.vsego->isNull());
    fields.kol->setText(QStringLiteral("4"));
    // One factor is still blank, so the total stays null instead of becoming 0. It appears once
    // the price is typed: 4 * 2.5 = 10.
    EXPECT_TRUE(fields.vsego->isNull());
    fields.cena->setText(QStringLiteral("2,5"));
    EXPECT_EQ(fields.vsego->value(), QVariant(10.0));
}

struct Move {
    // Shown in the trace of a failing case, and also matched by closedTableRefusesEveryOperation,
    // which skips names containing "order".
    const char* name;
    std::function<void(Table&)> run;
};

// Every operation that has to settle a pending edit before it runs. Insert and append belong here
// because they leave the current record too, and so does setting the order already in use. An
// entry added here is run by four tests: untouched, changed, failed post and closed table.
const std::vector<Move> kMoves = {
    {"first", [](Table& t) { t.first(); }},
    {"last", [](Table& t) { t.last(); }},
    {"next", [](Table& t) { t.next(); }},
    {"prior", [](Table& t) { t.prior(); }},
    {"moveBy", [](Table& t) { t.moveBy(2); }},
    {"insert", [](Table& t) { t.insert(); }},
    {"append", [](Table& t) { t.append(); }},
    {"refresh", [](Table& t) { t.refresh(); }},
    {"findNearest", [](Table& t) { t.findNearest({QStringLiteral("4")}); }},
    {"order", [](Table& t) { t.setIndexFieldNames(QStringLiteral("Name")); }},
    {"same order", [](Table& t) { t.setIndexFieldNames(QStringLiteral("Number")); }},
    {"setRange", [](Table& t) { t.setRange({2}, {4}); }},
    {"cancelRange", [](Table& t) { t.cancelRange(); }},
};

TEST_F(RecordsTest, untouchedNewRecordDisappearsOnEveryMove)
{
    for (const Move& move : kMoves) {
        SCOPED_TRACE(move.name);
        GoodsTable& goods = openAt(3);
        goods.table().insert();
        move.run(goods.table());
        if (goods.table().state() == State::Insert) {
            goods.table().cancel();  // the move itself was an insert
        }
        EXPECT_EQ(goods.table().state(), State::Browse);
        EXPECT_EQ(m_fixture.storedGoods(), kStored);
    }
}

TEST_F(RecordsTest, changedRecordIsPostedBeforeEveryMove)
{
    // Gives each pass its own name, "Винт1", "Винт2" and so on. The stored table outlives the
    // pass, so with one fixed name every pass after the first would succeed even if its move had
    // posted nothing.
    int renamed = 0;
    for (const Move& move : kMoves) {
        SCOPED_TRACE(move.name);
        GoodsTable& goods = openAt(3);
        goods.table().edit();
        const QString name = QStringLiteral("Винт") + QString::number(++renamed);
        goods.fields().name->setValue(name);
        move.run(goods.table());
        // Not compared with Browse, since insert and append post the edit and then leave the table
        // in Insert.
        EXPECT_NE(goods.table().state(), State::Edit);
        EXPECT_EQ(m_fixture.storedGoods().at(2), "3:" + name.toStdString());
    }
}

TEST_F(RecordsTest, failedPostStopsTheMoveWithTheEditKept)
{
    for (const Move& move : kMoves) {
        SCOPED_TRACE(move.name);
        GoodsTable& goods = openAt(3, 7);
        goods.table().insert();
        // Setting the quantity makes the new record a changed one, so the move must post it
        // instead of dropping it. The name is still blank, so that post fails.
        goods.fields().kol->setValue(1.5);
        const std::string current = goods.current();
        const int row = goods.table().activeRow();
        EXPECT_EQ(errorOf([&] { move.run(goods.table()); }), "Field 'Name' must have a value");
        EXPECT_EQ(goods.table().state(), State::Insert);
        EXPECT_EQ(goods.fields().kol->value(), QVariant(1.5));
        // The order and range moves must post before they alter anything: after the failure the
        // table still has its old order and no range.
        EXPECT_EQ(goods.table().indexFieldNames(), QStringLiteral("Number"));
        EXPECT_FALSE(goods.table().hasRange());
        EXPECT_EQ(goods.current(), current);
        EXPECT_EQ(goods.table().activeRow(), row);
        EXPECT_EQ(m_fixture.storedGoods(), kStored);
    }
}

struct Blanks {
    const char* name;
    const char* kol;
    const char* cena;
    const char* missing;
};

// The required fields are checked in the order Name, Kol, Cena, and the first blank one is
// reported. The first case fills in nothing, yet an explicit post still fails, whereas a move
// would drop an untouched new record silently.
TEST_F(RecordsTest, postNamesTheFirstBlankRequiredFieldAndFocusesIt)
{
    const Blanks cases[] = {
        // clang-format off
        {"", "", "", "Name"},
        {"", "1", "2", "Name"},
        {"Скобы", "", "", "Kol"},
        {"Скобы", "", "2", "Kol"},
        {"Скобы", "1", "", "Cena"},
        // clang-format on
    };
    for (const Blanks& blanks : cases) {
        SCOPED_TRACE(std::string(blanks.name) + "|" + blanks.kol + "|" + blanks.cena);
        GoodsTable& goods = open();
        const stock::GoodsFields& fields = goods.fields();
        goods.table().insert();
        fields.name->setText(QString::fromUtf8(blanks.name));
        fields.kol->setText(QString::fromUtf8(blanks.kol));
        fields.cena->setText(QString::fromUtf8(blanks.cena));
        EXPECT_EQ(errorOf([&] { goods.table().post(); }),
                  std::string("Field '") + blanks.missing + "' must have a value");
        // Stops the test when no field has the focus, because the next line dereferences the
        // pointer.
        ASSERT_NE(goods.link().focusedField(), nullptr);
        EXPECT_EQ(goods.link().focusedField()->fieldName().toStdString(), blanks.missing);
        EXPECT_EQ(goods.table().state(), State::Insert);
        EXPECT_EQ(fields.name->value().toString().toStdString(), blanks.name);
        EXPECT_EQ(m_fixture.storedGoods(), kStored);
    }
}

TEST_F(RecordsTest, closedTableRefusesEveryOperation)
{
    const std::vector<Move> operations = {
        {"edit", [](Table& t) { t.edit(); }},
        {"post", [](Table& t) { t.post(); }},
        {"cancel", [](Table& t) { t.cancel(); }},
        {"delete", [](Table& t) { t.deleteRecord(); }},
    };
    // Never opened, and shared by all the operations: each refusal must leave it closed for the
    // next one.
    GoodsTable goods;
    for (const auto& list : {kMoves, operations}) {
        for (const Move& operation : list) {
            if (std::string(operation.name).find("order") != std::string::npos) {
                continue;  // a closed table takes the ordering for its next open
            }
            SCOPED_TRACE(operation.name);
            EXPECT_EQ(errorOf([&] { operation.run(goods.table()); }),
                      "Table1: Cannot perform this operation on a closed dataset");
        }
    }
}

struct Deletion {
    int deleted;
    const char* current;
};

TEST_F(RecordsTest, deleteLeavesTheNextRecordOrThePreviousAfterTheLast)
{
    const Deletion cases[] = {{1, "2:Болты"}, {3, "4:Гайки"}, {5, "4:Гайки"}};
    // With a window of 1 the neighbour is not in memory when the record goes; with 7 the whole
    // table is.
    for (int windowSize : {1, 7}) {
        for (const Deletion& deletion : cases) {
            SCOPED_TRACE(testing::Message() << "window " << windowSize << ", delete " << deletion.deleted);
            // A fresh table for each case, because a deletion would leave the next case one record
            // short and change which record is the last.
            testsupport::GoodsFixture fixture;
            fixture.createTable(kGoods);
            GoodsTable goods(windowSize);
            goods.table().open();
            goods.table().findNearest({deletion.deleted});
            goods.table().deleteRecord();
            EXPECT_EQ(goods.current(), deletion.current);
            EXPECT_EQ(fixture.storedGoods().size(), kStored.size() - 1);
        }
    }
}

TEST_F(RecordsTest, deleteWhileEditingDropsTheChangesAndWhileInsertingOnlyCancels)
{
    GoodsTable& goods = openAt(3);
    goods.table().edit();
    goods.fields().name->setValue(QStringLiteral("Изменено"));
    // The record is in Edit, so the typed name is discarded and stored record 3 is removed. The
    // second deleteRecord() below finds the table in Insert and removes nothing stored, returning
    // to record 4.
    goods.table().deleteRecord();
    EXPECT_EQ(goods.current(), "4:Гайки");

    goods.table().insert();
    goods.fields().name->setValue(QStringLiteral("Новый"));
    goods.table().deleteRecord();
    EXPECT_EQ(goods.table().state(), State::Browse);
    EXPECT_EQ(goods.current(), "4:Гайки");
    EXPECT_EQ(m_fixture.storedGoods(), (std::vector<std::string>{"1:Гвозди", "2:Болты", "4:Гайки", "5:Шурупы"}));
}

TEST_F(RecordsTest, deletingEveryRecordLeavesAWorkingEmptyTable)
{
    GoodsTable& goods = open();
    // Opening makes the first record current and each deletion leaves its next, so five deletions
    // in a row empty the table without any move between them.
    for (std::size_t i = 0; i < kStored.size(); ++i) {
        goods.table().deleteRecord();
    }
    EXPECT_TRUE(goods.table().isEmpty());
    EXPECT_EQ(goods.current(), "(empty)");
    goods.table().refresh();
    // With no record to change, edit() starts a new one, hence the Insert state.
    goods.table().edit();
    EXPECT_EQ(goods.table().state(), State::Insert);
    goods.fields().name->setValue(QStringLiteral("Скобы"));
    goods.fields().kol->setValue(1.0);
    goods.fields().cena->setValue(2.0);
    goods.table().post();
    // Numbers are not reused: the table is empty, but the new record follows the deleted 5.
    EXPECT_EQ(goods.current(), "6:Скобы");
    EXPECT_EQ(goods.fields().vsego->value(), QVariant(2.0));
}

TEST_F(RecordsTest, cancelledInsertReturnsToTheRecordItStoodBefore)
{
    for (int windowSize : {1, 3, 7}) {
        SCOPED_TRACE(testing::Message() << "window " << windowSize);
        GoodsTable& goods = openAt(4, windowSize);
        goods.table().moveBy(-1);
        goods.table().insert();
        goods.table().cancel();
        EXPECT_EQ(goods.current(), "3:Винты");
        // This insert is left untouched, so next() drops it, returns to record 3 and steps on from
        // there to 4.
        goods.table().insert();
        goods.table().next();
        EXPECT_EQ(goods.current(), "4:Гайки");
    }
}

TEST_F(RecordsTest, refreshShowsOtherProgramsChangesKeepingTheRecordOrItsNext)
{
    GoodsTable& goods = openAt(3, 7);
    m_fixture.insertElsewhere({"Скобы", 1, 2});
    m_fixture.changeElsewhere(3, "Name", std::string("Винтики"));
    goods.table().refresh();
    EXPECT_EQ(goods.current(), "3:Винтики");
    // The five records plus the one inserted elsewhere, which a window of 7 can hold.
    EXPECT_EQ(goods.table().windowCount(), 6);

    m_fixture.deleteElsewhere(3);
    goods.table().refresh();
    EXPECT_EQ(goods.current(), "4:Гайки");
}

TEST_F(RecordsTest, postOfARecordDeletedElsewhereFailsWithTheEditKept)
{
    GoodsTable& goods = openAt(3);
    goods.table().edit();
    goods.fields().name->setValue(QStringLiteral("Винтики"));
    m_fixture.deleteElsewhere(3);
    const std::string message = errorOf([&] { goods.table().post(); });
    // Only the first line is compared, as the message may go on with details. Without a line break
    // find() gives npos and substr() keeps the whole text.
    EXPECT_EQ(message.substr(0, message.find('\n')), "Record was deleted by another program");
    EXPECT_EQ(goods.table().state(), State::Edit);
    // The name shown is the typed one, though the stored record is gone.
    EXPECT_EQ(goods.current(), "3:Винтики");
}

TEST_F(RecordsTest, postedInsertBecomesCurrentWithItsNumberAndTotal)
{
    GoodsTable& goods = openAt(3, 7);
    goods.table().insert();
    goods.fields().name->setText(QStringLiteral("Скобы"));
    goods.fields().kol->setText(QStringLiteral("2,5"));
    goods.fields().cena->setText(QStringLiteral("10"));
    goods.table().post();
    EXPECT_EQ(goods.table().state(), State::Browse);
    EXPECT_EQ(goods.current(), "6:Скобы");
    EXPECT_EQ(goods.fields().vsego->displayText(), QStringLiteral("25,00 ₽"));
}

}  // namespace
