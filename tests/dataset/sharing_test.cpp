// Two clerks on one table: each table has a connection of its own to the same file. A save
// never overwrites what the other saved since the record was shown, and leaves the columns
// the program does not know of as they were.
#include "childprocesses.h"
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/journal.h>

#include <gtest/gtest.h>

#include <QLocale>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>

namespace {

using dataset::State;
using testsupport::GoodsTable;

// The tests lean on the order here: a product's place in the list becomes its record number, so
// number 3 is Винты, stored as "3:Винты:1:7.5:null". Changing an entry means changing the expected
// rows of every test below.
const std::vector<testsupport::Product> kGoods = {
    {"Гвозди", 2.5, 10},
    {"Болты", 4, 3},
    {"Винты", 1, 7.5},
    {"Гайки", 10, 2},
};

// Errors may carry further lines of detail after the message. Without a newline, find() gives npos
// and the whole text is returned.
std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// What a clerk does to the record shown, through the window's table.
using Action = std::function<void(GoodsTable&)>;

// The action keeps its own copy of the price. When post() throws, nothing here cancels, so the
// table is left in Edit with the price still typed; the conflict tests check for exactly that.
Action setPrice(double price)
{
    return [price](GoodsTable& goods) {
        goods.table().edit();
        goods.fields().cena->setValue(price);
        goods.table().post();
    };
}

const Action kDelete = [](GoodsTable& goods) { goods.table().deleteRecord(); };

// Only the pointer is captured, so the name must outlive the action, as a string literal does. The
// action sets no record number: the table gives one, 5 and then 6 in the InsertInsert case.
Action insertProduct(const char* name)
{
    return [name](GoodsTable& goods) {
        goods.table().insert();
        goods.fields().name->setValue(QString::fromUtf8(name));
        goods.fields().kol->setValue(1.0);
        goods.fields().cena->setValue(1.0);
        goods.table().post();
    };
}

// Each test starts from a freshly created table holding kGoods, so record numbers and expected
// rows do not depend on the order in which tests run.
class SharingTest : public ::testing::Test {
protected:
    void SetUp() override { m_fixture.createTable(kGoods); }

    // A clerk's window on the fixture table with article `number` current.
    std::unique_ptr<GoodsTable> clerkAt(int number)
    {
        // Each call opens another window with its own view of the record. A test about conflicts
        // must therefore call this before the other clerk saves, or the window would already show
        // the new values.
        auto goods = std::make_unique<GoodsTable>(4);
        goods->table().open();
        goods->table().findNearest({number});
        return goods;
    }

    // Each stored record as "3:Винты:1:7.5:<Itogo>".
    std::vector<std::string> stored()
    {
        // Reads through a table opened for the purpose, not through a clerk's window, so the rows
        // show what was really stored and not what a buffer holds.
        auto table = m_fixture.openStored();
        std::vector<std::string> rows;
        for (const engine::Row& row : testsupport::allRows(*table)) {
            std::string text = std::to_string(row.number) + ":" + std::get<std::string>(row.values[1]);
            // The name in column 1 is already in the text and the number comes from the row
            // itself, so the loop starts at column 2. It takes in columns that have no field in
            // the window.
            for (std::size_t column = 2; column < row.values.size(); ++column) {
                // Whatever is not a double comes out as "null", so this form suits only tables
                // whose columns after the name are numeric.
                const auto* number = std::get_if<double>(&row.values[column]);
                text += ":"
                        + (number != nullptr
                               ? QByteArray::number(*number, 'g', QLocale::FloatingPointShortest).toStdString()
                               : std::string("null"));
            }
            rows.push_back(text);
        }
        return rows;
    }

    testsupport::GoodsFixture m_fixture;
};

// Turns an action into comparable text: "saved" when nothing was thrown, even for a deletion, else
// the first line of the error. The table is left in whatever state the failure put it.
std::string outcomeOf(const Action& action, GoodsTable& goods)
{
    try {
        action(goods);
    } catch (const std::exception& error) {
        return firstLine(error.what());
    }
    return "saved";
}

// These texts are compared whole with the first line of the error, so rewording a message in the
// engine fails the tests here. A refused edit and a refused deletion advise different next steps.
const char* const kChanged =
    "Record was changed by another program since it was shown. Cancel the edit to see the new values, then edit again";
const char* const kChangedBeforeDelete =
    "Record was changed by another program since it was shown. Refresh to see the new values before deleting it";
const char* const kDeleted = "Record was deleted by another program";

// One row of the conflict table. `stored` is the full content expected after both actions, so an
// unwanted change to a neighbouring record fails the case too.
struct ConflictCase {
    const char* name;
    int firstRecord;   // the record A shows
    Action first;      // A's action, done and saved first
    int secondRecord;  // the record B shows, read before A saved
    Action second;
    std::string outcome;  // B's: "saved" or the first line of its error
    State stateAfter;     // B's
    std::vector<std::string> stored;
};

class ConflictTest : public SharingTest, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(ConflictTest, secondSaveOfARecordChangedOrDeletedSinceItWasShownIsRefused)
{
    const ConflictCase& test = GetParam();
    // Both windows are opened before either acts, so that B still shows the record as it was
    // before A's save. Opening B after A's action would leave no conflict to detect.
    auto a = clerkAt(test.firstRecord);
    auto b = clerkAt(test.secondRecord);
    // A's action runs bare: it must succeed, and an exception from it fails the test, while B's
    // outcome is caught and compared.
    test.first(*a);
    EXPECT_EQ(outcomeOf(test.second, *b), test.outcome);
    EXPECT_EQ(b->table().state(), test.stateAfter);
    EXPECT_EQ(stored(), test.stored);
}

// In EditEdit, A turns 7.5 into 8 and B's 9 is refused, so record 3 keeps 8 and B stays in Edit. A
// refused deletion leaves B in Browse, since no edit was begun. Deleting record 3 leaves a gap: 1,
// 2 and 4 keep their numbers. The last two cases show that inserts, and edits of different
// records, do not conflict. The names become part of the test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    TwoClerks, ConflictTest,
    ::testing::Values(
        ConflictCase{"EditEdit",
                     3,
                     setPrice(8),
                     3,
                     setPrice(9),
                     kChanged,
                     State::Edit,
                     {"1:Гвозди:2.5:10:null", "2:Болты:4:3:null", "3:Винты:1:8:null", "4:Гайки:10:2:null"}},
        ConflictCase{"EditDelete",
                     3,
                     setPrice(8),
                     3,
                     kDelete,
                     kChangedBeforeDelete,
                     State::Browse,
                     {"1:Гвозди:2.5:10:null", "2:Болты:4:3:null", "3:Винты:1:8:null", "4:Гайки:10:2:null"}},
        ConflictCase{"DeleteEdit",
                     3,
                     kDelete,
                     3,
                     setPrice(9),
                     kDeleted,
                     State::Edit,
                     {"1:Гвозди:2.5:10:null", "2:Болты:4:3:null", "4:Гайки:10:2:null"}},
        ConflictCase{"DeleteDelete",
                     3,
                     kDelete,
                     3,
                     kDelete,
                     kDeleted,
                     State::Browse,
                     {"1:Гвозди:2.5:10:null", "2:Болты:4:3:null", "4:Гайки:10:2:null"}},
        ConflictCase{"InsertInsert",
                     3,
                     insertProduct("Скобы"),
                     3,
                     insertProduct("Шайбы"),
                     "saved",
                     State::Browse,
                     {"1:Гвозди:2.5:10:null", "2:Болты:4:3:null", "3:Винты:1:7.5:null", "4:Гайки:10:2:null",
                      "5:Скобы:1:1:null", "6:Шайбы:1:1:null"}},
        ConflictCase{"EditsOfDifferentRecords",
                     3,
                     setPrice(8),
                     4,
                     setPrice(9),
                     "saved",
                     State::Browse,
                     {"1:Гвозди:2.5:10:null", "2:Болты:4:3:null", "3:Винты:1:8:null", "4:Гайки:10:9:null"}}),
    [](const ::testing::TestParamInfo<ConflictCase>& info) { return std::string(info.param.name); });

TEST_F(SharingTest, refusedSaveKeepsTheTypedValuesAndCancelShowsTheOthers)
{
    auto a = clerkAt(3);
    auto b = clerkAt(3);
    setPrice(8)(*a);
    b->table().edit();
    b->fields().cena->setValue(9.0);
    EXPECT_EQ(outcomeOf([](GoodsTable& goods) { goods.table().post(); }, *b), kChanged);
    EXPECT_EQ(b->table().state(), State::Edit);
    EXPECT_EQ(b->fields().cena->value().toDouble(), 9.0);

    // Cancelling drops the typed 9 and shows A's 8. From then on B's expected values are the
    // current ones, which is why the same change to 9 is accepted below.
    b->table().cancel();
    EXPECT_EQ(b->current(), "3:Винты");
    EXPECT_EQ(b->fields().cena->value().toDouble(), 8.0);
    setPrice(9)(*b);
    EXPECT_EQ(stored()[2], "3:Винты:1:9:null");
}

TEST_F(SharingTest, cancelFollowsARecordWhoseKeyAnotherProgramChanged)
{
    auto b = clerkAt(3);
    // Ordering by name makes the changed column the key of the current position. After the cancel
    // the window must still stand on record 3, found under its new name, and not on whatever lies
    // where the old key was.
    b->table().setIndexFieldNames(QStringLiteral("Name"));
    b->table().edit();
    b->fields().cena->setValue(9.0);
    m_fixture.changeElsewhere(3, "Name", std::string("Анкеры"));
    EXPECT_EQ(outcomeOf([](GoodsTable& goods) { goods.table().post(); }, *b), kChanged);
    b->table().cancel();
    EXPECT_EQ(b->current(), "3:Анкеры");
}

// Three prices are in play: B was shown 7.5, typed 9, and A stored 8. The deletion is judged by
// the 7.5 shown, not by the typed value, and so it is refused.
TEST_F(SharingTest, deleteWhileEditingExpectsTheRecordAsShown)
{
    auto a = clerkAt(3);
    auto b = clerkAt(3);
    b->table().edit();
    b->fields().cena->setValue(9.0);
    setPrice(8)(*a);
    EXPECT_EQ(outcomeOf(kDelete, *b), kChangedBeforeDelete);
    EXPECT_EQ(stored()[2], "3:Винты:1:8:null");
}

TEST_F(SharingTest, columnsWithoutAFieldKeepTheirStoredValue)
{
    // Both changes are made before the clerk opens the window, so they cause no conflict. They put
    // a value into a column the window has no field for, which a save writing whole records could
    // wipe out.
    m_fixture.changeElsewhere(3, "Itogo", 123.4567);
    m_fixture.changeElsewhere(4, "Itogo", 123.4567);
    auto clerk = clerkAt(3);
    setPrice(8)(*clerk);
    clerk->table().next();
    clerk->table().edit();
    clerk->fields().name->setValue(QStringLiteral("Гаечки"));
    clerk->table().post();
    insertProduct("Скобы")(*clerk);
    EXPECT_EQ(stored(), (std::vector<std::string>{"1:Гвозди:2.5:10:null", "2:Болты:4:3:null", "3:Винты:1:8:123.4567",
                                                  "4:Гаечки:10:2:123.4567", "5:Скобы:1:1:null"}));
}

// Had the save compared or written the whole record, it would either be refused because of the
// other program's change or put the old null back over its 1. The expected row holds both changes:
// 5 from A and 1 from the other program.
TEST_F(SharingTest, aSaveWritesOnlyTheFieldsThatChanged)
{
    auto a = clerkAt(3);
    a->table().edit();
    a->fields().name->setValue(QStringLiteral("Винты"));  // the same value again
    a->fields().kol->setValue(5.0);
    // Another program changes a column that A neither shows differently nor writes.
    m_fixture.changeElsewhere(3, "Itogo", 1.0);
    a->table().post();
    EXPECT_EQ(stored()[2], "3:Винты:5:7.5:1");
}

TEST_F(SharingTest, changesOfAnotherProgramAreNoticedWithoutReadingRows)
{
    auto clerk = clerkAt(3);
    const int row = clerk->table().activeRow();
    // The row counter is compared around a check that finds nothing new, proving that such a check
    // fetches no rows.
    const auto before = clerk->table().rowsRead();
    EXPECT_FALSE(clerk->table().refreshIfChangedElsewhere());
    EXPECT_EQ(clerk->table().rowsRead(), before);

    m_fixture.changeElsewhere(3, "Name", std::string("Винтики"));
    // Events from opening and positioning are dropped, so the list compared below holds only what
    // the refresh itself sent: a single dataSetChanged.
    clerk->link().clearEvents();
    EXPECT_TRUE(testsupport::refreshedSoon(clerk->table()));
    EXPECT_EQ(clerk->current(), "3:Винтики");
    EXPECT_EQ(clerk->table().activeRow(), row);
    EXPECT_EQ(clerk->link().events(), std::vector<std::string>{"dataSetChanged"});
    // A change is reported once; with nothing new since, the next check says false.
    EXPECT_FALSE(clerk->table().refreshIfChangedElsewhere());

    clerk->table().edit();
    clerk->fields().kol->setValue(3.0);
    m_fixture.changeElsewhere(4, "Name", std::string("Гаечки"));
    EXPECT_FALSE(clerk->table().refreshIfChangedElsewhere()) << "a record being edited is left alone";
    EXPECT_EQ(clerk->fields().kol->value().toDouble(), 3.0);
    clerk->table().post();
    // The result is not checked here. What counts is that, with the edit finished, moving on shows
    // the name changed while the record was being edited.
    clerk->table().refreshIfChangedElsewhere();
    clerk->table().next();
    EXPECT_EQ(clerk->current(), "4:Гаечки");
}

// One process's share of the increments: each reads the record, adds one to its quantity and
// saves, starting again from a fresh read when the other process saved first. Ends with 0 and
// writes the number of refused saves to `report`.
int incrementInChild(const engine::Location& location, int increments, int report)
{
    int conflicts = 0;
    try {
        GoodsTable goods(1, location);
        goods.table().open();
        // The header has no step: `done` grows only after an accepted save, so a refused one is
        // repeated and the process ends well only after exactly `increments` successes.
        for (int done = 0; done < increments;) {
            // The fresh read makes the other process's last save the base of this addition.
            // Without it, a retry would start from the old quantity.
            goods.table().refresh();
            goods.table().edit();
            goods.fields().kol->setValue(goods.fields().kol->value().toDouble() + 1);
            try {
                goods.table().post();
                ++done;
            } catch (const engine::EngineError& error) {
                // Only a conflict is worth retrying. Any other error goes to the outer handler,
                // which prints it and ends the process with 1, so a real failure cannot loop or
                // pass for a conflict.
                if (error.code() != engine::kRecordChanged) {
                    throw;
                }
                goods.table().cancel();
                ++conflicts;
            }
        }
    } catch (const std::exception& error) {
        fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    // Both children write to the same pipe. A write this small is atomic, so the two numbers
    // cannot mix; a short or failed write ends with 2.
    const ssize_t written = write(report, &conflicts, sizeof conflicts);
    return written == sizeof conflicts ? 0 : 2;
}

// One process's share of the receipts: each books `receipts` receipts of one kilogram to the
// record shown, never reading it again first. Ends with 0, or 1 with the error told.
int receiveInChild(const engine::Location& location, int receipts)
{
    try {
        GoodsTable goods(1, location);
        goods.table().open();
        for (int done = 0; done < receipts; ++done) {
            // The amount is passed as a change of 1, not as a new total, so the quantity shown may
            // be out of date without harm. That is why this loop needs neither a refresh nor a
            // retry, unlike incrementInChild. Both processes use the same note texts, from 0
            // upwards.
            goods.table().moveQuantity(goods.fields().kol, 1, QStringLiteral("накладная %1").arg(done));
        }
    } catch (const std::exception& error) {
        fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

// Tables in memory are not shared between processes.
class SharingOnSql : public SharingTest {};

TEST_F(SharingOnSql, twoProcessesBookingReceiptsOfOneRecordAllCountWithoutAConflict)
{
    constexpr int kReceipts = 2000;
    // Starting from 0 instead of 2.5 makes the final quantity equal to the number of receipts: two
    // processes with 2000 each give 4000.
    m_fixture.changeElsewhere(1, "Kol", 0.0);
    EXPECT_TRUE(testsupport::allEndedWell(
        testsupport::forkChildren(2, [&](int) { return receiveInChild(m_fixture.location(), kReceipts); })));
    EXPECT_EQ(stored().front(), "1:Гвозди:" + std::to_string(2 * kReceipts) + ":10:null");
    auto table = m_fixture.openStored();
    engine::JournalQuery query;
    query.record = 1;
    // The limit is 8010 for 4000 expected notes, leaving room for other lines and for duplicates,
    // which a tighter limit could hide.
    query.limit = 4 * kReceipts + 10;
    std::set<std::string> tokens;
    int notes = 0;
    for (const engine::JournalEntry& line : table->readJournal(query)) {
        if (engine::isMovementNote(line)) {
            ++notes;
            // In a movement note `field` holds a token and `before` the amount moved. As many
            // different tokens as notes means that no receipt was journalled twice.
            tokens.insert(line.field);
            EXPECT_EQ(line.before, std::optional<std::string>("1"));
        }
    }
    EXPECT_EQ(notes, 2 * kReceipts) << "each receipt journalled once";
    EXPECT_EQ(tokens.size(), static_cast<std::size_t>(2 * kReceipts));
}

TEST_F(SharingOnSql, twoProcessesIncrementingOneRecordLoseNoIncrement)
{
    constexpr int kIncrements = 2000;
    m_fixture.changeElsewhere(1, "Kol", 0.0);
    int pipeEnds[2];
    // The pipe has to exist before the fork for the children to inherit its writing end.
    ASSERT_EQ(pipe(pipeEnds), 0);
    const std::vector<pid_t> children = testsupport::forkChildren(
        2, [&](int) { return incrementInChild(m_fixture.location(), kIncrements, pipeEnds[1]); });
    // The parent gives up its own writing end. Otherwise, if a child ended without reporting,
    // read() below would wait for ever instead of meeting the end of the pipe.
    close(pipeEnds[1]);
    EXPECT_TRUE(testsupport::allEndedWell(children));
    int conflicts = 0;
    for (std::size_t child = 0; child < children.size(); ++child) {
        int refused = 0;
        // The reports arrive in either order, which does not matter as they are only summed. A
        // missing report gives a short read and stops the test.
        ASSERT_EQ(read(pipeEnds[0], &refused, sizeof refused), static_cast<ssize_t>(sizeof refused));
        conflicts += refused;
    }
    close(pipeEnds[0]);
    // An increment overwritten by the other process would leave the total below 4000. The number
    // of refusals depends on timing, so it is printed and not checked.
    EXPECT_EQ(stored().front(), "1:Гвозди:" + std::to_string(2 * kIncrements) + ":10:null");
    std::printf("%d increments by two processes, %d saves refused and retried\n", 2 * kIncrements, conflicts);
}

}  // namespace
