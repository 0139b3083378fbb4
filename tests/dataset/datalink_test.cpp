// The data source's protocol with its controls: what they hear after each operation, and the
// unsaved text they hand back before a post or a move.
#include "testsupport.h"

#include <dataset/errors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using dataset::State;
using dataset::Table;
using testsupport::GoodsTable;

// A GoodsTable with a recording link is run over these five goods, and the tests read back the
// events that the link collected. One test goes through the rows of kHeard, each an operation with
// the events it must cause. Others type text into the link without storing it in a field, then
// post or move and check what reached the record and the stored table. The goods are numbered 1 to
// 5 in this order, and the tests' expected articles, distances and window sizes follow from that.
const std::vector<testsupport::Product> kGoods = {
    // clang-format off
    {"Гвозди", 2.5, 10},
    {"Болты", 4, 3},
    {"Винты", 1, 7.5},
    {"Гайки", 10, 2},
    {"Шурупы", 3, 1.25},
    // clang-format on
};

class DataLinkTest : public ::testing::Test {
protected:
    // The regional settings decide how typed numbers are read: with these, "2,5" is a number and
    // "2.5" is refused. The table is left closed, so each test opens it itself.
    void SetUp() override
    {
        dataset::RegionalSettings::setSystem(testsupport::russianSettings());
        m_fixture.createTable(kGoods);
        m_goods = std::make_unique<GoodsTable>(3);
    }

    testsupport::GoodsFixture m_fixture;
    // Declared after the fixture and so destroyed before it, while the stored table still exists.
    std::unique_ptr<GoodsTable> m_goods;
};

struct Heard {
    const char* operation;
    // Brings the table into the state the operation needs; the events it causes are discarded.
    std::function<void(GoodsTable&)> prepare;
    std::function<void(GoodsTable&)> run;
    std::vector<std::string> events;  // each must be heard, in this order
};

void noPreparation(GoodsTable&)
{}

// Leaves the current record in an edit with a changed quantity that is not yet posted.
void editKol(GoodsTable& goods)
{
    goods.table().edit();
    goods.fields().kol->setValue(5.0);
}

// The distance in "scrolled" is the one really moved: 20 on from the first of five goods gives 4.
// The rows share one stored table, so a posted or deleted record stays so for the rows below; the
// rows that count on five goods have to come before "delete".
const std::vector<Heard> kHeard = {
    {"next", noPreparation, [](GoodsTable& g) { g.table().next(); }, {"scrolled 1"}},
    {"prior", [](GoodsTable& g) { g.table().last(); }, [](GoodsTable& g) { g.table().prior(); }, {"scrolled -1"}},
    {"far on stops at the last", noPreparation, [](GoodsTable& g) { g.table().moveBy(20); }, {"scrolled 4"}},
    {"far back stops at the first",
     [](GoodsTable& g) { g.table().last(); },
     [](GoodsTable& g) { g.table().moveBy(-20); },
     {"scrolled -4"}},
    {"last", noPreparation, [](GoodsTable& g) { g.table().last(); }, {"dataSetChanged"}},
    {"refresh", noPreparation, [](GoodsTable& g) { g.table().refresh(); }, {"dataSetChanged"}},
    {"edit", noPreparation, [](GoodsTable& g) { g.table().edit(); }, {"editingChanged", "recordChanged *"}},
    {"set value",
     [](GoodsTable& g) { g.table().edit(); },
     [](GoodsTable& g) { g.fields().kol->setValue(5.0); },
     {"recordChanged Kol"}},
    {"post", editKol, [](GoodsTable& g) { g.table().post(); }, {"updateData", "editingChanged", "dataSetChanged"}},
    {"cancel", editKol, [](GoodsTable& g) { g.table().cancel(); }, {"editingChanged", "dataSetChanged"}},
    {"move posts",
     editKol,
     [](GoodsTable& g) { g.table().next(); },
     {"updateData", "editingChanged", "dataSetChanged", "scrolled 1"}},
    {"insert", noPreparation, [](GoodsTable& g) { g.table().insert(); }, {"editingChanged", "dataSetChanged"}},
    {"append", noPreparation, [](GoodsTable& g) { g.table().append(); }, {"editingChanged", "dataSetChanged"}},
    {"delete", noPreparation, [](GoodsTable& g) { g.table().deleteRecord(); }, {"dataSetChanged"}},
    {"order",
     noPreparation,
     [](GoodsTable& g) { g.table().setIndexFieldNames(QStringLiteral("Name")); },
     {"dataSetChanged"}},
    {"find", noPreparation, [](GoodsTable& g) { g.table().findNearest({QStringLiteral("4")}); }, {"dataSetChanged"}},
    {"range", noPreparation, [](GoodsTable& g) { g.table().setRange({2}, {4}); }, {"dataSetChanged"}},
    {"close", noPreparation, [](GoodsTable& g) { g.table().close(); }, {"activeChanged"}},
};

// Whether `expected` occurs in `heard` in order, other events allowed between.
bool heardInOrder(const std::vector<std::string>& heard, const std::vector<std::string>& expected)
{
    auto at = heard.begin();
    for (const std::string& event : expected) {
        // The search resumes where the last match ended, so an event that came too early does not
        // count.
        at = std::find(at, heard.end(), event);
        if (at == heard.end()) {
            return false;
        }
        // Steps past the match, so an event expected twice must have been heard twice.
        ++at;
    }
    return true;
}

std::string joined(const std::vector<std::string>& events)
{
    std::string text;
    for (const std::string& event : events) {
        text += event + "; ";
    }
    return text;
}

TEST_F(DataLinkTest, controlsHearEveryChangeOfRecordContentsAndState)
{
    for (const Heard& heard : kHeard) {
        SCOPED_TRACE(heard.operation);
        // A new table object for each row keeps the cursor, ordering and range of one row out of
        // the next. The stored goods are not created anew.
        m_goods = std::make_unique<GoodsTable>(3);
        m_goods->table().open();
        heard.prepare(*m_goods);
        // Drops what opening and preparing caused, so that only the operation itself is judged.
        m_goods->link().clearEvents();
        heard.run(*m_goods);
        EXPECT_TRUE(heardInOrder(m_goods->link().events(), heard.events)) << joined(m_goods->link().events());
    }
}

TEST_F(DataLinkTest, openTellsControlsOnce)
{
    m_goods->table().open();
    // Compared as a whole list, unlike the rows of kHeard, so an additional event fails here.
    EXPECT_EQ(m_goods->link().events(), std::vector<std::string>{"activeChanged"});
    m_goods->link().clearEvents();
    m_goods->table().open();
    EXPECT_TRUE(m_goods->link().events().empty());
}

TEST_F(DataLinkTest, unsavedTextIsWrittenBeforeAMoveAndPosted)
{
    GoodsTable& goods = *m_goods;
    goods.table().open();
    goods.table().edit();
    goods.link().typeUnsaved(goods.fields().name, QStringLiteral("Скобы"));
    // No post is called: the move itself has to fetch the text from the link, store it in record 1
    // and only then go on to record 2.
    goods.table().next();
    EXPECT_EQ(goods.current(), "2:Болты");
    EXPECT_EQ(m_fixture.storedGoods().front(), "1:Скобы");

    goods.table().insert();
    goods.link().typeUnsaved(goods.fields().name, QStringLiteral("Шайбы"));
    goods.link().typeUnsaved(goods.fields().kol, QStringLiteral("2,5"));
    goods.link().typeUnsaved(goods.fields().cena, QStringLiteral("4"));
    goods.table().post();
    // The new record takes the next number after the five goods.
    EXPECT_EQ(goods.current(), "6:Шайбы");
    // Computed from the two typed texts: 2.5 times 4 is 10.
    EXPECT_EQ(goods.fields().vsego->value(), QVariant(10.0));
}

TEST_F(DataLinkTest, unreadableUnsavedTextStopsThePostWithTheEditKept)
{
    GoodsTable& goods = *m_goods;
    goods.table().open();
    goods.table().edit();
    // This value goes straight into the field, so the edit holds a good change beside the
    // unreadable text. The checks below show that neither is stored and that the good one is not
    // lost.
    goods.fields().name->setValue(QStringLiteral("Скобы"));
    goods.link().typeUnsaved(goods.fields().kol, QStringLiteral("2.5"));
    try {
        goods.table().next();
        // Records the failure without leaving the test, so the state is still checked afterwards.
        ADD_FAILURE() << "moved";
    } catch (const dataset::ConvertError& error) {
        EXPECT_STREQ(error.what(), "'2.5' is not a valid floating point value for field 'Kol'");
    }
    EXPECT_EQ(goods.table().state(), State::Edit);
    EXPECT_EQ(goods.current(), "1:Скобы");
    // This is the quantity the record had from the start, not the refused text, which happens to
    // look the same.
    EXPECT_EQ(goods.fields().kol->value(), QVariant(2.5));
    EXPECT_EQ(m_fixture.storedGoods().front(), "1:Гвозди");
}

TEST_F(DataLinkTest, windowHoldsAsManyRecordsAsTheControlShows)
{
    m_goods->table().open();
    EXPECT_EQ(m_goods->table().windowCount(), 3);
    testsupport::RecordingLink grid(7);
    dataset::DataSource source(&m_goods->table());
    source.attach(&grid);
    // The second link has room for 7 records, but there are only five goods, so the window grows
    // from 3 to 5.
    EXPECT_EQ(m_goods->table().windowCount(), 5);
    source.detach(&grid);
}

}  // namespace
