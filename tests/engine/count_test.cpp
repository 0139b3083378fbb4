// Stock counts kept with the table: counted quantities stored one at a time and read back by
// record number, a count outliving its connection, and a count applied as one journalled change
// (refused whole for a product changed since it was counted) and undone as one.
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/journal.h>
#include <engine/sql/sqltable.h>
#include <engine/stockcount.h>
#include <engine/storedtable.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using engine::CountedLine;
using engine::StoredTable;
using testsupport::GoodsFixture;

// Position of Kol in a row's values: 0 is the record number, 1 Name, 2 Kol and 3 Cena.
constexpr int kKol = 2;
const engine::CountColumns kColumns{kKol, 1};

// Products 1 {"Гвозди", 2.5, 10}, 2 {"Болты", 4, 3}, 3 {"Скобы", 1, 2}.
const std::vector<testsupport::Product> kProducts = {{"Гвозди", 2.5, 10}, {"Болты", 4, 3}, {"Скобы", 1, 2}};

// Product `record` as stored now, every column: what a clerk counting it sees.
engine::ColumnValues seenNow(StoredTable& table, std::int64_t record)
{
    const auto rows = table.read(table.indexes().front(), std::nullopt, engine::Direction::Forward,
                                 engine::ReadFrom{{{}, record}, true}, 1);
    engine::ColumnValues seen;
    // The read asks for one row starting at `record`, which may turn out to be another product
    // when that number is gone; `seen` then stays empty instead of describing the wrong one.
    if (!rows.empty() && rows.front().number == record) {
        for (std::size_t i = 0; i < rows.front().values.size(); ++i) {
            seen.push_back({static_cast<int>(i), rows.front().values[i]});
        }
    }
    return seen;
}

// Values in short, "2 Болты 4 3", blank ones left out.
std::string valuesOf(const engine::ColumnValues& values)
{
    std::string text;
    for (const engine::ColumnValue& value : values) {
        // A blank value has no journal text, so it adds neither a word nor a space.
        if (const auto shown = engine::journalText(value.value)) {
            text += (text.empty() ? "" : " ") + *shown;
        }
    }
    return text;
}

// An error's own text, without its context lines.
std::string firstLine(const std::exception& error)
{
    const std::string text = error.what();
    // Without a line break find gives npos, and substr then keeps the whole text.
    return text.substr(0, text.find('\n'));
}

// Stores the quantity together with the row as it stands at this moment. applyCount judges by that
// snapshot whether the product changed, so a test must make its conflicting edits after calling
// this.
void count(StoredTable& table, std::int64_t id, std::int64_t record, double counted)
{
    table.setCounted(id, {record, counted, seenNow(table, record)});
}

// Lines in short, "2:5", in the order given.
std::string shortForm(const std::vector<CountedLine>& lines)
{
    std::string text;
    for (const CountedLine& line : lines) {
        text += (text.empty() ? "" : " ") + std::to_string(line.record) + ":"
                + engine::journalText(line.counted).value_or("");
    }
    return text;
}

// The journal's lines after entry `since`: "2 count Kol 4->5", "0 count #1 1->title".
std::vector<std::string> linesAfter(StoredTable& table, std::int64_t since)
{
    // `beyond` leaves out the entry it names, so passing the last entry number before a write
    // yields just the lines that follow it.
    engine::JournalQuery query;
    query.beyond = since;
    std::vector<std::string> lines;
    for (const engine::JournalEntry& line : testsupport::allJournalLines(table, query)) {
        lines.push_back(std::to_string(line.record) + " " + line.kind + " " + line.field + " "
                        + line.before.value_or("") + "->" + line.after.value_or(""));
    }
    return lines;
}

TEST(Counts, quantitiesAreStoredAsTypedAndReadBackByNumberAndInOrder)
{
    GoodsFixture fixture;
    fixture.createTable(kProducts);
    auto table = fixture.openStored();
    // Writes alternate between two open tables, so quantities read through one include those
    // stored through the other.
    auto other = fixture.openStored();
    const engine::StockCount started = table->startCount("Пересчёт 04.01.2027 10:15");
    EXPECT_EQ(started.title, "Пересчёт 04.01.2027 10:15");
    EXPECT_FALSE(started.startedBy.empty());
    EXPECT_EQ(started.startedAt.back(), 'Z') << started.startedAt;
    const std::int64_t id = started.id;
    count(*table, id, 3, 1.5);
    count(*other, id, 1, 2);
    count(*table, id, 2, 7);
    count(*other, id, 2, 6);  // the last write wins
    // The answer comes in record order, not in the order asked, and product 9, which was not
    // counted, is simply missing.
    EXPECT_EQ(shortForm(table->countedOf(id, {3, 2, 9})), "2:6 3:1.5");
    // Pages go by record number: the second argument is the last number already read and the third
    // the page size. After 1 and 2, passing 2 continues with 3.
    EXPECT_EQ(shortForm(table->readCounted(id, 0, 2)), "1:2 2:6");
    EXPECT_EQ(shortForm(table->readCounted(id, 2, 2)), "3:1.5");
    // Four writes, but product 2 was written twice, so three products are counted.
    EXPECT_EQ(table->countedProducts(id), 3);
    other->clearCounted(id, 1);
    // Clearing a product that is no longer counted is accepted without an error.
    other->clearCounted(id, 1);
    EXPECT_EQ(shortForm(table->readCounted(id, 0, 10)), "2:6 3:1.5");
    // The snapshot keeps the stored quantity 4, not the counted 6.
    EXPECT_EQ(valuesOf(table->countedOf(id, {2}).front().seen), "2 Болты 4 3");
}

TEST(Counts, anOpenCountIsResumedAfterTheTableIsOpenedAgainAndCanBeDiscarded)
{
    GoodsFixture fixture;
    fixture.createTable(kProducts);
    std::int64_t id = 0;
    {
        // The inner block closes this table before the next one is opened, so the counts read
        // below come from storage. `id` is declared outside to outlive it.
        auto table = fixture.openStored();
        id = table->startCount("первый").id;
        table->startCount("второй");
        count(*table, id, 2, 5);
    }
    auto table = fixture.openStored();
    const auto open = table->openCounts();
    ASSERT_EQ(open.size(), 2u);
    // Two counts can be open at once, and the one started first is listed first.
    EXPECT_EQ(open.front().id, id);
    EXPECT_EQ(open.front().title, "первый");
    EXPECT_EQ(shortForm(table->readCounted(id, 0, 10)), "2:5");
    table->discardCount(open.back().id);
    ASSERT_EQ(table->openCounts().size(), 1u);
    EXPECT_EQ(table->openCounts().front().id, id);
    try {
        table->setCounted(open.back().id, {1, 1, seenNow(*table, 1)});
        // Reached only if setCounted did not throw; the handler below then checks the reason of
        // the refusal by its first line.
        ADD_FAILURE() << "a discarded count took a quantity";
    } catch (const engine::EngineError& error) {
        EXPECT_EQ(firstLine(error), engine::kCountNotFoundText);
    }
}

// What a count of products 1 (counted as stored), 2 (4 -> 5) and 3 (1 -> 0) does when applied
// after `meanwhile` and then, where `undo` says so, undone after `beforeUndo`.
struct ApplyCase {
    const char* name;
    std::function<void(GoodsFixture&, StoredTable& table, std::int64_t count)> meanwhile;
    bool undo;
    std::function<void(GoodsFixture&)> beforeUndo;
    // Stored goods after the case, as number:name:quantity.
    std::vector<std::string> goods;
    // Journal lines written from the apply on. An empty list also tells the test that the count
    // was refused and must still be open.
    std::vector<std::string> lines;
    // First line of the expected CountConflict, or empty when neither the apply nor the undo is
    // refused.
    std::string failure;
};

const auto kNothing = [](GoodsFixture&, StoredTable&, std::int64_t) {};
const auto kNothingBeforeUndo = [](GoodsFixture&) {};

// Product 1 is counted at its stored 2.5, so it gets no line when the count is applied. The
// closing line has record 0 and carries the number of products changed and the title: "2->счёт"
// for products 2 and 3.
const std::vector<ApplyCase> kApplyCases = {
    {"only the products whose quantity differs change, as one journalled entry",
     kNothing,
     false,
     kNothingBeforeUndo,
     {"1:Гвозди:2.5", "2:Болты:5", "3:Скобы:0"},
     {"2 count Kol 4->5", "3 count Kol 1->0", "0 count #1 2->счёт"},
     ""},
    {"a product changed by an edit since it was counted refuses the whole count",
     [](GoodsFixture& fixture, StoredTable&, std::int64_t) { fixture.changeElsewhere(3, "Cena", 2.5); },
     false,
     kNothingBeforeUndo,
     {"1:Гвозди:2.5", "2:Болты:4", "3:Скобы:1"},
     {},
     "Cannot apply the count: 1 product changed since counted: 3 Скобы. Count them again or keep the counted "
     "quantities"},
    {"products received or deleted since they were counted refuse it, each named",
     [](GoodsFixture& fixture, StoredTable& table, std::int64_t) {
         // Product 1 was counted at exactly what was stored, yet the receipt from 2.5 to 3 still
         // makes it a conflict.
         table.move({engine::kJournalReceipt, kKol, {{1, 0.5, ""}}, "r1"});
         fixture.deleteElsewhere(2);
     },
     false,
     kNothingBeforeUndo,
     {"1:Гвозди:3", "3:Скобы:1"},
     {},
     "Cannot apply the count: 2 products changed since counted: 1 Гвозди, 2 (deleted). Count them again or keep "
     "the counted quantities"},
    {"a product kept as it now stands is applied against it",
     [](GoodsFixture& fixture, StoredTable& table, std::int64_t id) {
         // An edit of Cena alone is enough for a conflict, though the count writes Kol.
         // keepCounted accepts the row as it now stands and leaves the counted 5 in place, so the
         // apply goes through.
         fixture.changeElsewhere(2, "Cena", 9.0);
         table.keepCounted(id, 2);
     },
     false,
     kNothingBeforeUndo,
     {"1:Гвозди:2.5", "2:Болты:5", "3:Скобы:0"},
     {"2 count Kol 4->5", "3 count Kol 1->0", "0 count #1 2->счёт"},
     ""},
    {"an undo takes every product back as one entry",
     kNothing,
     true,
     kNothingBeforeUndo,
     {"1:Гвозди:2.5", "2:Болты:4", "3:Скобы:1"},
     {"2 count Kol 4->5", "3 count Kol 1->0", "0 count #1 2->счёт", "2 undo-count Kol 5->4", "3 undo-count Kol 0->1",
      "0 undo-count #1 2->счёт"},
     ""},
    {"an undo is refused while a product of the count changed since",
     kNothing,
     true,
     [](GoodsFixture& fixture) { fixture.changeElsewhere(3, "Kol", 8.0); },
     {"1:Гвозди:2.5", "2:Болты:5", "3:Скобы:8"},
     {"2 count Kol 4->5", "3 count Kol 1->0", "0 count #1 2->счёт", "3 update Kol 0->8"},
     "Cannot undo the last change: 1 product of the count changed since it was applied: 3 Скобы"},
};

TEST(Counts, anApplyWritesEveryDifferenceOrNothingAndIsUndoneAsOne)
{
    for (const ApplyCase& applyCase : kApplyCases) {
        SCOPED_TRACE(applyCase.name);
        // Each case gets its own storage, so product numbers, the count's #1 and the journal start
        // afresh.
        GoodsFixture fixture;
        fixture.createTable(kProducts);
        auto table = fixture.openStored();
        const std::int64_t id = table->startCount("счёт").id;
        count(*table, id, 1, 2.5);
        count(*table, id, 2, 5);
        count(*table, id, 3, 0);
        applyCase.meanwhile(fixture, *table, id);
        // Taken after `meanwhile`, so lines written by its edits and receipts stay out of the
        // comparison.
        const std::int64_t beforeApply = testsupport::lastJournalEntry(*table);
        std::string failure;
        try {
            // A refused count throws here, which skips the second apply and the undo.
            table->applyCount(id, kColumns);
            // Applying a count that is already applied returns 0, and the expected lines show that
            // it journals nothing more.
            EXPECT_EQ(table->applyCount(id, kColumns), 0) << "a second try applied it again";
            applyCase.beforeUndo(fixture);
            if (applyCase.undo) {
                table->undoCount(id, kColumns);
                // Repeating the undo must change nothing either: the expected lines hold one set
                // of undo-count entries.
                table->undoCount(id, kColumns);
            }
        } catch (const engine::CountConflict& conflict) {
            failure = firstLine(conflict);
        }
        EXPECT_EQ(failure, applyCase.failure);
        EXPECT_EQ(fixture.storedGoods(GoodsFixture::Detail::WithQuantity), applyCase.goods);
        const auto lines = linesAfter(*table, beforeApply);
        EXPECT_EQ(lines, applyCase.lines);
        // A refused count stays open for another try. An applied one is closed, and neither an
        // undo nor a refused undo opens it again.
        EXPECT_EQ(table->openCounts().empty(), !applyCase.lines.empty());
    }
}

// A server table made before counts were kept gets their tables at its first writable open.
TEST(CountsOnServer, aTableMadeBeforeCountsGetsTheirTablesWhenOpened)
{
    GoodsFixture fixture;
    fixture.createTable(kProducts);
    {
        auto table = fixture.openStored();
        // The cast to a reference throws if the opened table is not an SqlTable, so the test
        // cannot carry on with another kind of storage.
        auto& sql = dynamic_cast<engine::sql::SqlTable&>(*table);
        // Dropping both tables imitates storage made before counts existed; the goods themselves
        // stay as they were.
        sql.connection().execute("DROP TABLE " + sql.dialect().countsTable() + ", " + sql.dialect().countLinesTable());
    }
    auto table = fixture.openStored();
    const std::int64_t id = table->startCount("после обновления").id;
    count(*table, id, 2, 5);
    // The result is the number of products changed: only product 2 was counted, from 4 to 5.
    EXPECT_EQ(table->applyCount(id, kColumns), 1);
    EXPECT_EQ(fixture.storedGoods(GoodsFixture::Detail::WithQuantity),
              (std::vector<std::string>{"1:Гвозди:2.5", "2:Болты:5", "3:Скобы:1"}));
}

}  // namespace
