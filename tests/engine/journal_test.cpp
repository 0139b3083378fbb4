// The journal: every write adds its lines in its own transaction, telling which fields of which
// record it changed, from what to what, when and by whom; a write that is refused adds none; a
// load adds one line for all its rows; pruning takes old lines away and says so.
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/journal.h>
#include <engine/pg/pgconnection.h>
#include <engine/sql/sqljournal.h>
#include <engine/storedtable.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using engine::JournalEntry;
using engine::StoredTable;
using testsupport::GoodsFixture;

// A line in short: "3 update Kol 1->9", "0 load ->2".
std::string shortForm(const JournalEntry& line)
{
    // A missing value prints as nothing on its side of the arrow, so an insert reads "->1.5" and a
    // deletion "4->". A line without a field leaves out the field and its space.
    return std::to_string(line.record) + " " + line.kind + " " + (line.field.empty() ? "" : line.field + " ")
           + line.before.value_or("") + "->" + line.after.value_or("");
}

// The lines written after `since`, oldest first, in short.
std::vector<std::string> linesAfter(StoredTable& table, std::int64_t since)
{
    engine::JournalQuery query;
    query.beyond = since;
    std::vector<std::string> lines;
    for (const JournalEntry& line : testsupport::allJournalLines(table, query)) {
        lines.push_back(shortForm(line));
    }
    return lines;
}

// An empty `lines` means that the write was refused or that it changed nothing; the test accepts
// an error only in such a case.
struct JournalCase {
    const char* name;
    std::function<void(StoredTable&)> write;
    std::vector<std::string> lines;
};

// Product 1 is {"Гвозди", 2.5, 10}; product 2 {"Болты", 4, 3}.
const std::vector<JournalCase> kCases = {
    {"insert",
     [](StoredTable& t) {
         t.insert({{1, std::string("Скобы")}, {2, 1.5}, {3, 2.0}});
     },
     {"3 insert Name ->Скобы", "3 insert Kol ->1.5", "3 insert Cena ->2"}},
    {"update of one field",
     [](StoredTable& t) {
         // The first list is the row as the writer last saw it, the second what to store. All
         // three columns are given as seen, but only Kol is written, so there is one line.
         t.update(1, {{1, std::string("Гвозди")}, {2, 2.5}, {3, 10.0}}, {{2, 9.0}});
     },
     {"1 update Kol 2.5->9"}},
    {"update to the same value",
     [](StoredTable& t) {
         // This write succeeds but stores the value already there, so no line tells of it.
         t.update(1, {{2, 2.5}}, {{2, 2.5}});
     },
     {}},
    {"delete",
     [](StoredTable& t) {
         t.remove(2, {{1, std::string("Болты")}, {2, 4.0}, {3, 3.0}});
     },
     {"2 delete Name Болты->", "2 delete Kol 4->", "2 delete Cena 3->"}},
    {"a deletion undone",
     [](StoredTable& t) {
         t.remove(2, {{1, std::string("Болты")}, {2, 4.0}, {3, 3.0}});
         // Cena is put back as 3.5 although 3 was deleted, which shows that the lines record what
         // the undo writes and not a copy of the deletion.
         t.undo(StoredTable::Undone::Delete, 2, {}, {{1, std::string("Болты")}, {2, 4.0}, {3, 3.5}});
     },
     {"2 delete Name Болты->", "2 delete Kol 4->", "2 delete Cena 3->", "2 undo-delete Name ->Болты",
      "2 undo-delete Kol ->4", "2 undo-delete Cena ->3.5"}},
    {"an update undone",
     [](StoredTable& t) {
         t.update(1, {{2, 2.5}}, {{2, 9.0}});
         // For an undo the first list holds the values the row must have now and the second those
         // to restore, hence 9->2.5.
         t.undo(StoredTable::Undone::Update, 1, {{2, 9.0}}, {{2, 2.5}});
     },
     {"1 update Kol 2.5->9", "1 undo-update Kol 9->2.5"}},
    {"an insert undone",
     [](StoredTable& t) {
         const engine::ColumnValues values = {{1, std::string("Скобы")}, {2, 1.5}, {3, 2.0}};
         // The insert runs while the arguments are evaluated, so its new record number, 3, is the
         // one undone.
         t.undo(StoredTable::Undone::Insert, t.insert(values), values, {});
     },
     {"3 insert Name ->Скобы", "3 insert Kol ->1.5", "3 insert Cena ->2", "3 undo-insert Name Скобы->",
      "3 undo-insert Kol 1.5->", "3 undo-insert Cena 2->"}},
    {"load",
     [](StoredTable& t) {
         // The number slot is left blank because Numbering::Assign gives the numbers. Both rows
         // share one line with record 0 and their count as the new value.
         const std::vector<std::vector<engine::Value>> rows = {{{}, std::string("А"), 1.0, 1.0, {}},
                                                               {{}, std::string("Б"), 2.0, 2.0, {}}};
         t.insertAll(engine::rowsOf(rows), engine::Numbering::Assign);
     },
     {"0 load ->2"}},
    {"receipt",
     [](StoredTable& t) {
         // Each movement leaves two lines: the change of the quantity, 2.5 + 2.5 = 5, and one
         // under the movement's own name, with the amount before the arrow and the comment after
         // it.
         t.move({engine::kJournalReceipt, 2, {{1, 2.5, "накладная 7"}}, "t1"});
     },
     {"1 receipt Kol 2.5->5", "1 receipt #t1 2.5->накладная 7"}},
    {"issue without a comment, the value as the sum gives it",
     [](StoredTable& t) {
         t.move({engine::kJournalIssue, 2, {{2, -0.3, ""}}, "t2"});
     },
     {"2 issue Kol 4->" + *engine::journalText(4 - 0.3), "2 issue #t2 -0.3->"}},
    {"movements of two rows at once",
     [](StoredTable& t) {
         t.move({engine::kJournalReceipt, 2, {{1, 1, "a"}, {2, 2, "b"}}, "t3"});
     },
     {"1 receipt Kol 2.5->3.5", "1 receipt #t3 1->a", "2 receipt Kol 4->6", "2 receipt #t3 2->b"}},
    {"movements refused: one row is gone",
     [](StoredTable& t) {
         // Row 1 exists and could be moved, but row 7 does not, so the lines of row 1 must not
         // remain either.
         t.move({engine::kJournalReceipt, 2, {{1, 1, "a"}, {7, 2, "b"}}, "t4"});
     },
     {}},
    {"a delivery: a row added, then moved with the others",
     [](StoredTable& t) {
         engine::Movements delivery{engine::kJournalReceipt, 2, {{1, 1, "a"}}, "t5"};
         // The new row is stored with a quantity of 0 and then receives its 3 as a movement. That
         // gives the order of the lines: the insert, the movements listed, then the movement of
         // the added row.
         delivery.added.push_back({{{1, std::string("Скобы")}, {2, 0.0}, {3, 2.0}}, 3, "a"});
         t.move(delivery);
     },
     {"3 insert Name ->Скобы", "3 insert Kol ->0", "3 insert Cena ->2", "1 receipt Kol 2.5->3.5", "1 receipt #t5 1->a",
      "3 receipt Kol 0->3", "3 receipt #t5 3->a"}},
    {"a delivery refused: one row is gone, the row added is not stored",
     [](StoredTable& t) {
         engine::Movements delivery{engine::kJournalReceipt, 2, {{7, 1, "a"}}, "t6"};
         delivery.added.push_back({{{1, std::string("Скобы")}, {2, 0.0}, {3, 2.0}}, 3, "a"});
         t.move(delivery);
     },
     {}},
    {"a delivery undone: every row moved back, the row added removed",
     [](StoredTable& t) {
         const engine::ColumnValues added = {{1, std::string("Скобы")}, {2, 0.0}, {3, 2.0}};
         engine::Movements delivery{engine::kJournalReceipt, 2, {{1, 1, "a"}}, "t7"};
         delivery.added.push_back({added, 3, "a"});
         // move returns the numbers given to the added rows, in this case 3, which the undo needs
         // to name the row.
         const std::int64_t number = t.move(delivery).at(0);
         engine::Movements back{engine::kJournalUndoReceipt, 2, {{1, -1, "a"}, {number, -3, "a"}}, "t8"};
         // The row to be removed is compared with `added`, where Kol is 0, after the movements
         // back: 0 + 3 - 3 = 0 matches, so it can go.
         back.removed.push_back({number, added});
         t.move(back);
     },
     {"3 insert Name ->Скобы", "3 insert Kol ->0", "3 insert Cena ->2", "1 receipt Kol 2.5->3.5", "1 receipt #t7 1->a",
      "3 receipt Kol 0->3", "3 receipt #t7 3->a", "1 undo-receipt Kol 3.5->2.5", "1 undo-receipt #t8 -1->a",
      "3 undo-receipt Kol 3->0", "3 undo-receipt #t8 -3->a", "3 undo-insert Name Скобы->", "3 undo-insert Kol 0->",
      "3 undo-insert Cena 2->"}},
    {"update refused: the row changed",
     [](StoredTable& t) {
         // The writer claims to have seen 3, but 2.5 is stored, so the update is turned down.
         t.update(1, {{2, 3.0}}, {{2, 9.0}});
     },
     {}},
    {"delete refused: no such row", [](StoredTable& t) { t.remove(7, {}); }, {}},
    {"undo of a deletion refused: the number is taken",
     [](StoredTable& t) {
         t.undo(StoredTable::Undone::Delete, 1, {}, {{1, std::string("X")}});
     },
     {}},
};

TEST(Journal, eachWriteAddsTheLinesOfWhatItChangedAndARefusedOneNone)
{
    for (const JournalCase& journalCase : kCases) {
        SCOPED_TRACE(journalCase.name);
        GoodsFixture fixture;
        fixture.createTable({{"Гвозди", 2.5, 10}, {"Болты", 4, 3}});
        auto table = fixture.openStored();
        ASSERT_TRUE(table->hasJournal());
        // Creating the table with its products already journals a load, so the comparison starts
        // after that entry.
        const std::int64_t before = testsupport::lastJournalEntry(*table);
        try {
            journalCase.write(*table);
        } catch (const engine::EngineError& error) {
            // An error is a failure for a case that expects lines. The comparison below covers the
            // opposite, a refused write that left some.
            EXPECT_TRUE(journalCase.lines.empty()) << error.what();
        }
        EXPECT_EQ(linesAfter(*table, before), journalCase.lines);
    }
}

// A movement adds to what the row holds now, whoever wrote it; a batch with a row gone is refused
// whole.
TEST(Journal, movementsAddToWhatIsStoredAndARowGoneRefusesThemAll)
{
    GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 2.5, 10}, {"Болты", 4, 3}});
    auto table = fixture.openStored();
    auto other = fixture.openStored();
    // The other writer sets Kol to 7 behind the first table's back, so the receipt of 0.5 must
    // give 7.5 and not 2.5 + 0.5 = 3.
    other->update(1, {{2, 2.5}}, {{2, 7.0}});
    table->move({engine::kJournalReceipt, 2, {{1, 0.5, ""}}, "a"});
    try {
        // The first movement is valid by itself and would leave 6.5; the missing row 9 has to take
        // it back.
        table->move({engine::kJournalIssue, 2, {{1, -1, ""}, {9, -1, ""}}, "b"});
        ADD_FAILURE() << "a movement of a row that is gone was made";
    } catch (const engine::EngineError& error) {
        EXPECT_EQ(error.code(), engine::kRecordNotFound) << error.what();
    }
    const auto rows = other->read(other->indexes().front(), std::nullopt, engine::Direction::Forward, std::nullopt, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().values.at(2), engine::Value(7.5));
}

// The undo of a delivery removes a row it added only as the delivery left it: after another
// writer's receipt of that row nothing is undone, the rows moved back neither.
TEST(Journal, aRowAddedByMovementsIsRemovedOnlyAsTheyLeftIt)
{
    GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 2.5, 10}});
    auto table = fixture.openStored();
    const engine::ColumnValues added = {{1, std::string("Скобы")}, {2, 0.0}, {3, 2.0}};
    engine::Movements delivery{engine::kJournalReceipt, 2, {{1, 1, "a"}}, "d"};
    delivery.added.push_back({added, 3, "a"});
    const std::int64_t number = table->move(delivery).at(0);
    // This raises the added row from 3 to 4, so after the undo's -3 it would hold 1 instead of the
    // 0 in `added`, and the removal is refused.
    fixture.openStored()->move({engine::kJournalReceipt, 2, {{number, 1, "b"}}, "e"});
    // Read after both receipts, so an empty list below proves that the refused undo wrote nothing.
    const std::int64_t before = testsupport::lastJournalEntry(*table);
    engine::Movements back{engine::kJournalUndoReceipt, 2, {{1, -1, "a"}, {number, -3, "a"}}, "f"};
    back.removed.push_back({number, added});
    try {
        table->move(back);
        ADD_FAILURE() << "a row changed since was removed";
    } catch (const engine::EngineError& error) {
        EXPECT_EQ(error.code(), engine::kRecordChanged) << error.what();
    }
    EXPECT_EQ(linesAfter(*table, before), std::vector<std::string>{});
    // Both quantities are as before the undo: 2.5 + 1 = 3.5, and 3 + 1 = 4.
    EXPECT_EQ(fixture.storedGoods(GoodsFixture::Detail::WithQuantity),
              (std::vector<std::string>{"1:Гвозди:3.5", "2:Скобы:4"}));
}

// When is UTC to the millisecond, one time for all the lines of a save; who is never blank; a
// record's lines come newest first.
TEST(Journal, linesTellWhenAndWhoAndARecordsHistoryComesNewestFirst)
{
    GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 2.5, 10}});
    auto table = fixture.openStored();
    table->update(1, {{2, 2.5}}, {{2, 3.0}});
    table->update(1, {{2, 3.0}, {3, 10.0}}, {{2, 4.0}, {3, 12.0}});
    engine::JournalQuery query;
    query.record = 1;
    query.newestFirst = true;
    const std::vector<JournalEntry> lines = table->readJournal(query);
    // One line comes from the first save and two from the second. The load is left out, since its
    // line has record 0.
    ASSERT_EQ(lines.size(), 3u);
    // Newest first also reverses the lines within one save: Cena was written after Kol, so it
    // comes before it here.
    EXPECT_EQ(shortForm(lines[0]), "1 update Cena 10->12");
    EXPECT_EQ(shortForm(lines[1]), "1 update Kol 3->4");
    EXPECT_EQ(shortForm(lines[2]), "1 update Kol 2.5->3");
    EXPECT_EQ(lines[0].at, lines[1].at);
    for (const JournalEntry& line : lines) {
        // The sample text serves only for its length, 24 characters, which the milliseconds are
        // part of.
        EXPECT_EQ(line.at.size(), std::string("2026-12-15T21:03:07.123Z").size()) << line.at;
        EXPECT_EQ(line.at.back(), 'Z') << line.at;
        EXPECT_NE(line.who.find('@'), std::string::npos) << line.who;
    }
    // Entry numbers must differ between saves, while the times below may be equal, as two saves
    // can fall within one millisecond.
    EXPECT_GT(lines[1].entry, lines[2].entry);
    // Times in this fixed-width form sort as text in the same order as in time.
    EXPECT_LE(lines[2].at, lines[1].at);
}

TEST(Journal, pruningTakesTheOlderLinesAwayAndSaysSo)
{
    GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 2.5, 10}});
    auto table = fixture.openStored();
    table->update(1, {{2, 2.5}}, {{2, 3.0}});
    // Nothing is old enough to go, yet this pruning still adds a line of its own, which the next
    // one counts among its three.
    EXPECT_EQ(table->pruneJournal("2000-01-01"), 0);
    EXPECT_EQ(table->pruneJournal("2999-01-01"), 3) << "the load, the update and the first pruning";
    // The pruning's own line is written after the removal, so it is what remains and tells how
    // many were taken.
    EXPECT_EQ(linesAfter(*table, 0), std::vector<std::string>{"0 prune ->3"});
}

// A save that is writing its lines while a pruning runs has them taken with the older ones or
// written after the pruning's line: none stays from before the time, none is counted untaken.
TEST(JournalOnServer, aPruningTakesTheLinesOfASaveUnderWay)
{
    GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 2.5, 10}});
    auto table = fixture.openStored();
    engine::PgConnection other(fixture.location().address, {});
    // Written through a separate connection instead of table->update, so that the transaction can
    // be left open with its line not yet committed.
    other.runScript("BEGIN; INSERT INTO \"Sklad.DB.journal\" (" + std::string(engine::sql::kJournalLineFields)
                    + ") VALUES (1, 'update', 'Kol', '2.5', '3')");
    // The commit needs its own thread, because pruneJournal may have to wait for the open
    // transaction and would then hold up the thread that called it.
    std::thread committer([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.runScript("COMMIT");
    });
    const std::int64_t pruned = table->pruneJournal("2999-01-01");
    // Joined before the checks: the thread uses `other`, and destroying a thread that is still
    // joinable ends the program.
    committer.join();
    // Had the pruning passed over the uncommitted line, it would report 1 and the update would
    // still be in the journal afterwards.
    EXPECT_EQ(pruned, 2) << "the load and the other session's update";
    EXPECT_EQ(linesAfter(*table, 0), std::vector<std::string>{"0 prune ->2"});
}

// Numbers go into the journal in the shortest text that reads back exactly, whatever the locale.
TEST(Journal, valuesReadBackExactly)
{
    // These strain the conversion in different ways: 0.1 + 0.2 needs 17 digits, 1e300 has a large
    // exponent, and 5e-324 is the smallest positive double.
    for (const double value : {0.1 + 0.2, 1e300, -0.0, 123456.789, 5e-324}) {
        const auto text = engine::journalText(value);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(engine::journalValue(text, engine::ColumnType::Currency), engine::Value(value)) << *text;
    }
    // A blank value gives no text at all, which keeps it apart from an empty string.
    EXPECT_EQ(engine::journalText(engine::Value()), std::nullopt);
    // The column type decides how the stored text is read back: as a number for Currency,
    // unchanged for String.
    EXPECT_EQ(engine::journalValue(std::string("Болты"), engine::ColumnType::String), engine::Value("Болты"));
}

}  // namespace
