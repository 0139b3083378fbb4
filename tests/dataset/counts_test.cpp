// A stock count through Table1: quantities counted against the records as the window read them,
// the count applied as one save of the window's own (the window shows it at once) and undone
// whole; two clerks' programs counting one count at once.
#include "childprocesses.h"
#include "recordsaves.h"
#include "testsupport.h"

#include <dataset/errors.h>
#include <engine/stockcount.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using testsupport::failureOf;
using testsupport::GoodsFixture;
using testsupport::GoodsTable;
using testsupport::storedWithQuantities;

// The count's lines in short, "1:2.5 3:9".
std::string linesOf(dataset::Table& table, std::int64_t count)
{
    // A space goes before every line but the first; a quantity that has no text leaves nothing
    // after the colon.
    std::string text;
    for (const engine::CountedLine& line : table.readCounted(count, 0, 1000)) {
        text += (text.empty() ? "" : " ") + std::to_string(line.record) + ":"
                + engine::journalText(line.counted).value_or("");
    }
    return text;
}

TEST(CountsOfTable1, anAppliedCountShowsAtOnceAndIsUndoneWhole)
{
    GoodsFixture fixture;
    fixture.createTable(testsupport::fourGoods());
    GoodsTable goods(3);
    goods.table().open();
    const std::string before = storedWithQuantities(fixture);
    const std::int64_t count = goods.table().startCount(QStringLiteral("Пересчёт 04.01.2027 10:15")).id;
    // Product 3 becomes the current record: countCurrent counts it, and the later checks of kol
    // and current() read it.
    goods.table().findNearest({3});
    goods.table().countCurrent(count, 9);
    goods.table().countRecord(count, 4, 11);
    // Counted and then cleared, so product 1 must drop out: two lines remain, and applyCount
    // returns 2, not 3.
    goods.table().countRecord(count, 1, 2.5);
    goods.table().clearCounted(count, 1);
    EXPECT_EQ(linesOf(goods.table(), count), "3:9 4:11");
    EXPECT_EQ(goods.table().countedProducts(count), 2);
    // Without this, the last event checked below could be one from before the count was applied.
    goods.link().clearEvents();

    EXPECT_EQ(goods.table().applyCount(count, goods.fields().kol, goods.fields().name), 2);
    // Only 3 and 4 change. Products 1 and 2 have no line in the count and keep 2.5 and 4 instead
    // of falling to zero.
    EXPECT_EQ(storedWithQuantities(fixture), "1:Гвозди:2.5 2:Болты:4 3:Винты:9 4:Гайки:11 ");
    EXPECT_DOUBLE_EQ(goods.fields().kol->value().toDouble(), 9) << "the window shows it at once";
    EXPECT_EQ(goods.current(), "3:Винты");
    EXPECT_EQ(goods.link().events().back(), "dataSetChanged");
    EXPECT_TRUE(goods.table().openCounts().empty());

    EXPECT_EQ(failureOf([&] { goods.table().undoLastSave(); }), "");
    EXPECT_EQ(storedWithQuantities(fixture), before);
    // The current product went from 1 to 9 and is back at 1 after a single undo, which took back
    // product 4 as well.
    EXPECT_DOUBLE_EQ(goods.fields().kol->value().toDouble(), 1);
    EXPECT_FALSE(goods.table().canUndo());
    EXPECT_TRUE(goods.table().checkInvariants());
}

// Refused whole for a product changed since it was counted, naming it; kept against the product
// as it stands now, the count applies.
TEST(CountsOfTable1, aProductChangedSinceItWasCountedIsNamedThenKept)
{
    GoodsFixture fixture;
    fixture.createTable(testsupport::fourGoods());
    GoodsTable goods(3);
    goods.table().open();
    const std::int64_t count = goods.table().startCount(QStringLiteral("счёт")).id;
    for (const std::int64_t number : {1, 2, 3}) {
        goods.table().countRecord(count, number, 5);
    }
    // Only the price changes, not the quantity that was counted, and that is already enough for a
    // conflict.
    fixture.changeElsewhere(2, "Cena", 3.5);
    const std::string before = storedWithQuantities(fixture);
    try {
        goods.table().applyCount(count, goods.fields().kol, goods.fields().name);
        ADD_FAILURE() << "applied over a product changed since it was counted";
    } catch (const engine::CountConflict& conflict) {
        // An ASSERT, because front() below must not be called on an empty list.
        ASSERT_EQ(conflict.first().size(), 1u);
        EXPECT_EQ(conflict.first().front().record, 2);
        EXPECT_EQ(conflict.first().front().name, "Болты");
        EXPECT_EQ(conflict.changed(), 1);
    }
    // Products 1 and 3 had no conflict, yet they are not written either: the count goes in whole
    // or not at all.
    EXPECT_EQ(storedWithQuantities(fixture), before) << "nothing written";
    EXPECT_FALSE(goods.table().canUndo());
    // Accepts the counted 5 for product 2 as it now stands, so all three lines apply; product 4
    // was never counted and keeps 10.
    goods.table().keepCounted(count, 2);
    EXPECT_EQ(goods.table().applyCount(count, goods.fields().kol, goods.fields().name), 3);
    EXPECT_EQ(storedWithQuantities(fixture), "1:Гвозди:5 2:Болты:5 3:Винты:5 4:Гайки:10 ");
}

// Tables in memory are not shared between processes.
TEST(CountsOnSql, twoProgramsCountingOneCountAtOnceKeepEveryQuantity)
{
    constexpr int kProducts = 120;
    GoodsFixture fixture;
    // The products are alike on purpose of the test only in name, quantity and price; their
    // numbers, 1 to 120, tell them apart.
    fixture.createTable(std::vector<testsupport::Product>(kProducts, {"Гвозди", 1, 2}));
    GoodsTable goods(3);
    goods.table().open();
    const std::int64_t count = goods.table().startCount(QStringLiteral("счёт")).id;
    testsupport::ProcessBarrier start;
    // Clerk 0 counts products 1 to 80 as 1000 + number, clerk 1 products 41 to 120 as 2000 + number.
    const auto children = testsupport::forkChildren(2, [&](int clerk) {
        try {
            // Each clerk opens a table of its own on the same location and leaves the one
            // inherited from the parent alone.
            GoodsTable own(3, fixture.location());
            own.table().open();
            // Waiting after the open makes both clerks start counting together; a clerk left
            // waiting for 60 seconds gives up with code 3.
            if (!start.arrive(std::chrono::seconds(60))) {
                return 3;
            }
            for (int number = 1 + 40 * clerk; number <= 80 + 40 * clerk; ++number) {
                own.table().countRecord(count, number, 1000 * (clerk + 1) + number);
            }
        } catch (const std::exception& error) {
            fprintf(stderr, "%s\n", error.what());
            return 1;
        }
        return 0;
    });
    // An EXPECT, so that a failure here still goes on to check how the children ended.
    EXPECT_TRUE(start.gather(2, std::chrono::seconds(60)));
    ASSERT_TRUE(testsupport::allEndedWell(children));
    const std::vector<engine::CountedLine> lines = goods.table().readCounted(count, 0, 1000);
    // The 40 products both clerks counted must have one line each, not two, which makes 120 lines
    // and not 160.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kProducts));
    for (const engine::CountedLine& line : lines) {
        const double first = 1000 + line.record;
        const double second = 2000 + line.record;
        const bool shared = line.record > 40 && line.record <= 80;
        // Product 30 must hold 1030 and product 100 must hold 2100; product 50 may hold 1050 or
        // 2050, depending on which clerk wrote last.
        EXPECT_TRUE(line.counted == (line.record <= 40 ? first : second) || (shared && line.counted == first))
            << line.record << ": " << line.counted;
    }
}

}  // namespace
