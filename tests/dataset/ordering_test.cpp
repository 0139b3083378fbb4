// Orderings, find nearest and ranges on the goods table: which record each lands on, and what
// each leaves alone.
#include "testsupport.h"

#include <dataset/errors.h>
#include <engine/storedtable.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testsupport::GoodsTable;

// Articles 3, 5, 9 and up: the gaps are deleted products.
const std::vector<testsupport::Product> kGoods = {
    // clang-format off
    {"x", 1, 1},
    {"x", 1, 1},
    {"Гвозди", 1, 5},
    {"x", 1, 1},
    {"болты", 2, 5},
    {"x", 1, 1},
    {"x", 1, 1},
    {"x", 1, 1},
    {"Винты", 3, 12.5},
    {"гайки", 4, 7},
    {"Ёрш", 1, 20},
    {"Болты", 2, 5},
    {"Саморезы12", 1, 30},
    {"Шайбы", 1, 40},
    // clang-format on
};
// Entries are written as GoodsTable::current() gives them, number and name, the number being the
// product's place in kGoods counted from one. Names sort without regard to case, so "болты" and
// "Болты" are equal keys and follow their numbers, and Ё sorts among the letters before С instead
// of at the edge of the alphabet.
const std::vector<std::string> kByName = {"5:болты",  "12:Болты", "9:Винты",       "10:гайки",
                                          "3:Гвозди", "11:Ёрш",   "13:Саморезы12", "14:Шайбы"};
// Equal prices also follow the numbers: 3, 5 and 12 all cost 5.
const std::vector<std::string> kByPrice = {"3:Гвозди", "5:болты", "12:Болты",      "10:гайки",
                                           "9:Винты",  "11:Ёрш",  "13:Саморезы12", "14:Шайбы"};

class OrderingTest : public ::testing::Test {
protected:
    void SetUp() override { makeGoods(m_fixture); }

    // Static and given its fixture, so that a test can also build further tables of its own.
    // Products are stored in the order of kGoods and numbered from 1; removing six of the fourteen
    // leaves 3, 5 and 9 to 14.
    static void makeGoods(testsupport::GoodsFixture& fixture)
    {
        fixture.createTable(kGoods);
        auto stored = fixture.openStored();
        for (std::int64_t gap : {1, 2, 4, 6, 7, 8}) {
            stored->remove(gap, {});
        }
    }

    // Opens a new table on the given product, in the given ordering and with a window of that many
    // rows. A second call replaces the first table, so a reference returned earlier is no longer
    // valid.
    GoodsTable& openAt(int number, const char* ordering = "Number", int windowSize = 7)
    {
        m_goods = std::make_unique<GoodsTable>(windowSize);
        m_goods->table().open();
        // Done before the ordering changes, while the key is still an article number; under Name
        // or Cena the same value would be looked up as a name or a price. The reorder that follows
        // keeps the record found.
        m_goods->table().findNearest({number});
        m_goods->table().setIndexFieldNames(QString::fromLatin1(ordering));
        // Forgets the notifications from opening and positioning, so a test sees only those caused
        // by its own calls.
        m_goods->link().clearEvents();
        return *m_goods;
    }

    // Every record from the first to the last, in the order in force; the cursor ends on the last.
    static std::vector<std::string> walk(GoodsTable& goods)
    {
        std::vector<std::string> seen;
        goods.table().first();
        while (!goods.table().isEmpty()) {
            seen.push_back(goods.current());
            // Checked before moving on, so the loop ends on the last record without stepping past
            // it. An empty table or range does not enter the loop and gives an empty list.
            if (goods.table().isLast()) {
                break;
            }
            goods.table().next();
        }
        return seen;
    }

    // Declared before the table so that it is destroyed after it: the open table goes first, then
    // the data it reads.
    testsupport::GoodsFixture m_fixture;
    std::unique_ptr<GoodsTable> m_goods;
};

struct Find {
    const char* ordering;
    // Text for Number and Name, a double for Cena. Article numbers are given as text on purpose,
    // to cover their conversion.
    QVariant key;
    const char* lands;
    dataset::SeekResult result;
};

TEST_F(OrderingTest, findNearestLandsOnTheFirstKeyAtOrAfterTheGivenOneAndSaysHow)
{
    using dataset::SeekResult;
    const SeekResult exact = SeekResult::Exact;
    const SeekResult greater = SeekResult::NextGreater;
    const SeekResult last = SeekResult::Last;
    // Article text takes the forms parseInteger accepts, so " +4" is 4 and "0x0A" is 10, and an
    // empty text lands on the first record. A part of a name counts as a smaller key: "Г" lands on
    // "гайки" as next greater. "САМОРЕЗЫ12X" still matches exactly, its eleventh character being
    // disregarded. Where keys are equal the first record wins, as price 5 shows with product 3.
    const Find cases[] = {
        {"Number", QStringLiteral("7"), "9:Винты", greater},
        {"Number", QStringLiteral("5"), "5:болты", exact},
        {"Number", QStringLiteral("100"), "14:Шайбы", last},
        {"Number", QStringLiteral(""), "3:Гвозди", greater},
        {"Number", QStringLiteral(" +4"), "5:болты", greater},
        {"Number", QStringLiteral("$9"), "9:Винты", exact},
        {"Number", QStringLiteral("0x0A"), "10:гайки", exact},
        {"Number", QStringLiteral("-5"), "3:Гвозди", greater},
        {"Name", QStringLiteral("ВИН"), "9:Винты", greater},
        {"Name", QStringLiteral("гв"), "3:Гвозди", greater},
        {"Name", QStringLiteral("Г"), "10:гайки", greater},
        {"Name", QStringLiteral("БОЛТЫ"), "5:болты", exact},
        {"Name", QStringLiteral("е"), "11:Ёрш", greater},
        {"Name", QStringLiteral(""), "5:болты", greater},
        {"Name", QStringLiteral("САМОРЕЗЫ12X"), "13:Саморезы12", exact},
        {"Name", QStringLiteral("яя"), "14:Шайбы", last},
        {"Cena", 5.0, "3:Гвозди", exact},
        {"Cena", 6.0, "10:гайки", greater},
        {"Cena", 12.5, "9:Винты", exact},
        {"Cena", 100.0, "14:Шайбы", last},
    };
    // Neither the landing nor the result may depend on how many rows the window holds, so a single
    // row is tried as well.
    for (int windowSize : {1, 7}) {
        for (const Find& find : cases) {
            SCOPED_TRACE(testing::Message()
                         << find.ordering << " '" << find.key.toString().toStdString() << "' window " << windowSize);
            // Opened afresh for each search, starting on the last record, so no case builds on
            // where the one before ended.
            GoodsTable& goods = openAt(14, find.ordering, windowSize);
            EXPECT_EQ(goods.table().findNearest({find.key}), find.result);
            EXPECT_EQ(goods.current(), find.lands);
        }
    }
}

TEST_F(OrderingTest, findNearestOnNothingToLandOnSaysSo)
{
    GoodsTable& goods = openAt(3, "Cena");
    // The highest price is 40, so nothing lies in this range. The search must then answer Empty,
    // not Last, which would promise a record to stand on.
    goods.table().setRange({1000.0}, {2000.0});
    EXPECT_EQ(goods.table().findNearest({1500.0}), dataset::SeekResult::Empty);
    EXPECT_EQ(goods.current(), "(empty)");
}

TEST_F(OrderingTest, foundRecordIsShownInTheMiddleRow)
{
    GoodsTable& goods = openAt(3, "Name");
    goods.table().findNearest({QStringLiteral("г")});
    EXPECT_EQ(goods.current(), "10:гайки");
    // Seven rows are numbered 0 to 6, so 3 is the middle. The record is fourth of eight by name,
    // which leaves enough neighbours on both sides to fill the window around it.
    EXPECT_EQ(goods.table().activeRow(), 3);
}

TEST_F(OrderingTest, malformedArticleTextIsRefusedWithoutMoving)
{
    // A lone blank is refused although an empty text is accepted as a key. The other texts fail
    // for stray characters, for missing hexadecimal digits or for exceeding 32 bits.
    const char* const rejected[] = {"12a", "12 ", " ", "abc", "1.5", "2147483648", "$", "0x"};
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        GoodsTable& goods = openAt(9);
        try {
            goods.table().findNearest({QString::fromUtf8(text)});
            // Reached only when no error was thrown; without it an accepted text could pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const dataset::ConvertError& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("'") + text + "' is not a valid integer value for field 'Number'");
        }
        EXPECT_EQ(goods.current(), "9:Винты");
        // The key is converted before anything moves, so the attached controls must not have been
        // notified either.
        EXPECT_TRUE(goods.link().events().empty());
    }
}

TEST_F(OrderingTest, eachOrderingListsTheGoodsByItsIndex)
{
    // The order by number is derived from the list by name: std::stoi stops at the colon, so
    // "10:гайки" compares as 10 and not as text, which would put it before "3:Гвозди".
    std::vector<std::string> byNumber = kByName;
    std::sort(byNumber.begin(), byNumber.end(),
              [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
    GoodsTable& goods = openAt(3, "Number");
    EXPECT_EQ(walk(goods), byNumber);
    // Written in lower case on purpose: field names in an ordering are matched without regard to
    // case.
    goods.table().setIndexFieldNames(QStringLiteral("name"));
    EXPECT_EQ(walk(goods), kByName);
    goods.table().setIndexFieldNames(QStringLiteral("Cena"));
    EXPECT_EQ(walk(goods), kByPrice);
}

TEST_F(OrderingTest, reorderKeepsTheCurrentRecordInItsRow)
{
    for (const char* ordering : {"Name", "Cena"}) {
        SCOPED_TRACE(ordering);
        GoodsTable& goods = openAt(3, "Number", 5);
        // Two steps on from product 3 pass 5 and reach 9. The row is noted before the reorder
        // because it depends on how the window has scrolled.
        goods.table().moveBy(2);
        const int row = goods.table().activeRow();
        goods.table().setIndexFieldNames(QString::fromLatin1(ordering));
        EXPECT_EQ(goods.current(), "9:Винты");
        EXPECT_EQ(goods.table().activeRow(), row);
    }
}

// An operation that changes nothing: the ordering, the range and the current record stay, and
// the controls hear nothing. `refusal` is the error it raises, if any.
struct Unchanged {
    const char* operation;
    std::function<void(dataset::Table&)> run;
    const char* refusal;
};

TEST_F(OrderingTest, operationsThatChangeNothingLeaveOrderingRangeAndRecord)
{
    // Kol is a field of the table but has no index, so it is refused as an ordering. Setting the
    // same range again must not go back to its first record, as setting a different one does.
    const Unchanged cases[] = {
        {"unknown ordering", [](dataset::Table& t) { t.setIndexFieldNames(QStringLiteral("Kol")); },
         "Table1: No index for fields 'Kol'"},
        {"same ordering", [](dataset::Table& t) { t.setIndexFieldNames(QStringLiteral("Name")); }, nullptr},
        {"same range", [](dataset::Table& t) { t.setRange({QStringLiteral("б")}, {QStringLiteral("г")}); }, nullptr},
    };
    for (const Unchanged& c : cases) {
        SCOPED_TRACE(c.operation);
        GoodsTable& goods = openAt(9, "Name");
        goods.table().setRange({QStringLiteral("б")}, {QStringLiteral("г")});
        // Leaves the first record of the range for the second, 12:Болты, so that a hidden return
        // to the beginning would be noticed.
        goods.table().next();
        goods.link().clearEvents();
        try {
            c.run(goods.table());
            // Reached when nothing was thrown, which is right only for the cases without a
            // refusal.
            EXPECT_EQ(c.refusal, nullptr) << "accepted";
        } catch (const dataset::DatabaseError& error) {
            // An unexpected error finds no refusal text; the substitute keeps the comparison from
            // reading a null pointer and shows the error's message in the failure.
            EXPECT_EQ(std::string(error.what()), c.refusal != nullptr ? c.refusal : "(none)");
        }
        EXPECT_EQ(goods.table().indexFieldNames(), QStringLiteral("Name"));
        EXPECT_TRUE(goods.table().hasRange());
        EXPECT_EQ(goods.current(), "12:Болты");
        EXPECT_TRUE(goods.link().events().empty());
    }
}

struct Range {
    const char* ordering;
    QVariant low;
    QVariant high;
    std::vector<std::string> shown;
};

TEST_F(OrderingTest, rangeShowsTheKeysBetweenItsBoundsBothIncluded)
{
    // Bounds are compared as whole keys, not as prefixes: "Гвозди" is longer than the bound
    // "Гвозд" and so lies beyond it. Case is ignored at both ends, and a range that holds no key
    // is shown as empty, not refused.
    const Range cases[] = {
        {"Number", QStringLiteral("5"), QStringLiteral("10"), {"5:болты", "9:Винты", "10:гайки"}},
        {"Name",
         QStringLiteral("БОЛТЫ"),
         QStringLiteral("гвозди"),
         {"5:болты", "12:Болты", "9:Винты", "10:гайки", "3:Гвозди"}},
        {"Name", QStringLiteral("в"), QStringLiteral("Гвозд"), {"9:Винты", "10:гайки"}},
        {"Name", QStringLiteral("ж"), QStringLiteral("з"), {}},
        {"Cena", 5.0, 12.5, {"3:Гвозди", "5:болты", "12:Болты", "10:гайки", "9:Винты"}},
    };
    for (const Range& range : cases) {
        SCOPED_TRACE(testing::Message() << range.ordering << " " << range.low.toString().toStdString() << ".."
                                        << range.high.toString().toStdString());
        // Product 14 lies outside all of these ranges, so the cursor cannot stay where it was and
        // has to move to the first record shown.
        GoodsTable& goods = openAt(14, range.ordering);
        goods.table().setRange({range.low}, {range.high});
        EXPECT_EQ(goods.current(), range.shown.empty() ? "(empty)" : range.shown.front());
        EXPECT_EQ(goods.table().activeRow(), range.shown.empty() ? -1 : 0);
        EXPECT_EQ(walk(goods), range.shown);
    }
}

TEST_F(OrderingTest, anotherRangeMovesToItsFirstRecord)
{
    GoodsTable& goods = openAt(3, "Name");
    goods.table().setRange({QStringLiteral("б")}, {QStringLiteral("г")});
    goods.table().next();
    // The current record, 12:Болты, lies in the new range too, yet the cursor goes to the first
    // record rather than staying.
    goods.table().setRange({QStringLiteral("б")}, {QStringLiteral("д")});
    EXPECT_EQ(goods.current(), "5:болты");
}

TEST_F(OrderingTest, cancelRangeShowsTheWholeTableWithTheSameRecord)
{
    GoodsTable& goods = openAt(3, "Cena");
    goods.link().clearEvents();
    // Without a range there is nothing to cancel, so the record stays and no notification is sent.
    goods.table().cancelRange();
    EXPECT_EQ(goods.current(), "3:Гвозди");
    EXPECT_TRUE(goods.link().events().empty());

    // Holds the prices 7, 12.5 and 20, so one step leads from 10:гайки to 9:Винты. That record
    // must stay current once the whole table is back.
    goods.table().setRange({7.0}, {20.0});
    goods.table().next();
    goods.table().cancelRange();
    EXPECT_FALSE(goods.table().hasRange());
    EXPECT_EQ(goods.current(), "9:Винты");
    EXPECT_EQ(walk(goods), kByPrice);
}

// Another program moved the current record in the order (its price changed) or deleted it while
// the range was shown: the whole table comes back around it where it stands now, or around where
// it stood.
TEST_F(OrderingTest, cancelRangeFindsTheRecordWhereAnotherProgramLeftIt)
{
    GoodsTable& goods = openAt(3, "Cena");
    goods.table().setRange({7.0}, {20.0});
    goods.table().next();
    ASSERT_EQ(goods.current(), "9:Винты");
    // At 35 the product now stands between 13:Саморезы12 at 30 and 14:Шайбы at 40, which is why
    // the next record below is 14 and not 11:Ёрш, its old neighbour.
    m_fixture.changeElsewhere(9, "Cena", 35.0);
    goods.table().cancelRange();
    EXPECT_EQ(goods.current(), "9:Винты");
    goods.table().next();
    EXPECT_EQ(goods.current(), "14:Шайбы");

    goods.table().setRange({7.0}, {20.0});
    ASSERT_EQ(goods.current(), "10:гайки");
    // The range now holds only 7 and 20, product 9 having moved to 35. With the record at 7 gone,
    // the first one after its old place is 11:Ёрш at 20.
    m_fixture.deleteElsewhere(10);
    goods.table().cancelRange();
    EXPECT_EQ(goods.current(), "11:Ёрш");
}

TEST_F(OrderingTest, reorderDropsTheRangeAndKeepsTheRecord)
{
    GoodsTable& goods = openAt(3, "Name");
    // Ends between "гайки" and "Гвозди", so the range holds products 9 and 10 only. A bound on
    // names means nothing in price order, so the range cannot outlive the reorder.
    goods.table().setRange({QStringLiteral("в")}, {QStringLiteral("гб")});
    goods.table().next();
    ASSERT_EQ(goods.current(), "10:гайки");
    goods.table().setIndexFieldNames(QStringLiteral("Cena"));
    EXPECT_FALSE(goods.table().hasRange());
    EXPECT_EQ(goods.current(), "10:гайки");
    EXPECT_EQ(walk(goods), kByPrice);
}

TEST_F(OrderingTest, searchesOnAnEmptyTableChangeNothing)
{
    testsupport::GoodsFixture empty;
    empty.createTable();
    for (const char* ordering : {"Number", "Name", "Cena"}) {
        SCOPED_TRACE(ordering);
        GoodsTable goods(7);
        goods.table().open();
        goods.table().setIndexFieldNames(QString::fromLatin1(ordering));
        // What the search returns is not checked here, only that nothing throws and no record
        // appears. The same text key has to be taken by all three orderings.
        goods.table().findNearest({QStringLiteral("1")});
        EXPECT_EQ(goods.current(), "(empty)");
        goods.table().setRange({QStringLiteral("1")}, {QStringLiteral("9")});
        goods.table().cancelRange();
        EXPECT_EQ(goods.current(), "(empty)");
    }
}

}  // namespace

// Where the window stands is counted as long as no more than the limit lies beyond either edge;
// a window that holds both ends reads nothing for it.
TEST_F(OrderingTest, windowPlaceIsCountedWithinTheLimitOnEachSide)
{
    const std::vector<std::string> byNumber = {"3:Гвозди", "5:болты",  "9:Винты",       "10:гайки",
                                               "11:Ёрш",   "12:Болты", "13:Саморезы12", "14:Шайбы"};
    const std::vector<std::string> namesBToG = {"5:болты", "12:Болты", "9:Винты"};
    const struct {
        const char* ordering;
        // A reference, so the list it names must outlive the cases: kByName and kByPrice are
        // global, and the other two are declared just above.
        const std::vector<std::string>& order;
        bool rangeBToG;
        int number;
        int windowSize;
        int limit;
        bool known;
    } cases[] = {
        {"Number", byNumber, false, 3, 3, 5, true},    // the window holds the first record
        {"Number", byNumber, false, 14, 3, 5, true},   // and the last
        {"Name", kByName, false, 10, 3, 3, true},      // three beyond each edge
        {"Cena", kByPrice, false, 10, 2, 8, true},     // in price order
        {"Number", byNumber, false, 10, 3, 2, false},  // three beyond the last row: more than 2
        {"Number", byNumber, false, 10, 3, 3, true},   // three beyond the last row: as many as the limit
        {"Name", namesBToG, true, 9, 2, 2, true},      // within a range
        {"Number", byNumber, false, 3, 8, 0, true},    // the window holds the whole table
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ordering << " at " << c.number << ", window " << c.windowSize << ", limit "
                                        << c.limit);
        GoodsTable& goods = openAt(c.number, c.ordering, c.windowSize);
        if (c.rangeBToG) {
            goods.table().setRange({QStringLiteral("б")}, {QStringLiteral("г")});
            // Setting the range moved the cursor to its first record, so the search brings it back
            // to product 9, the only name in the range from "в" on.
            goods.table().findNearest({QStringLiteral("в")});
        }
        const auto rowsBefore = goods.table().rowsRead();
        const auto place = goods.table().windowPlace(c.limit);
        // When more records than the limit lie beyond an edge, the answer is no place at all
        // rather than a partial count. The check is fatal because a place is read below if one is
        // expected.
        ASSERT_EQ(place.has_value(), c.known);
        if (!place) {
            continue;
        }
        // The records before the window plus the row within it must give the record's position in
        // the whole order. Product 10 is at index 3 by number, so in row 1 it needs two records
        // before the window.
        const auto at = std::find(c.order.begin(), c.order.end(), goods.current()) - c.order.begin();
        EXPECT_EQ(place->before + goods.table().activeRow(), at);
        EXPECT_EQ(place->count, static_cast<int>(c.order.size()));
        // With the whole order in the window, the place follows from the rows already held and the
        // count of rows read must not grow.
        if (c.windowSize >= static_cast<int>(c.order.size())) {
            EXPECT_EQ(goods.table().rowsRead(), rowsBefore);
        }
    }
}

namespace {

std::string keyText(const engine::Value& key)
{
    if (const auto* text = std::get_if<std::string>(&key)) {
        return *text;
    }
    if (const auto* number = std::get_if<std::int64_t>(&key)) {
        return std::to_string(*number);
    }
    if (const auto* real = std::get_if<double>(&key)) {
        // Six significant digits at most and no trailing zeros, so prices come out as "5" and
        // "12.5", as the cases write them.
        return QString::number(*real).toStdString();
    }
    return "(blank)";
}

std::string spanText(const dataset::Table::KeySpan& span)
{
    return keyText(span.low) + ".." + keyText(span.high);
}

// Sets no article number: the table supplies it on saving, and the case that ends in "3..15"
// relies on the new product getting 15, the one after the highest.
void newProduct(GoodsTable& goods, const char* name, double price)
{
    goods.table().insert();
    goods.fields().name->setValue(QString::fromUtf8(name));
    goods.fields().kol->setValue(1.0);
    goods.fields().cena->setValue(price);
    goods.table().post();
}

}  // namespace

// The span a scroll thumb measures along is kept through the window's own saves, widened by what
// they bring and read again when they take a record at either end away: after each save it is
// the span of the table as stored, as a window opened afresh reads it.
TEST_F(OrderingTest, theKeySpanKeptThroughOwnSavesIsTheSpanAsStored)
{
    const auto deleteCurrent = [](GoodsTable& g) { g.table().deleteRecord(); };
    const struct {
        const char* what;
        const char* ordering;
        bool pricesFiveToTwelve;
        // The key to start on, in the ordering of the case: an article number, a name or a price.
        QVariant at;
        std::function<void(GoodsTable&)> save;
        const char* span;
        // True where the span can be brought up to date from the saved record alone, false where a
        // record at one end went away and the table has to be read again. The span follows the
        // records, not the bounds of the range: lowering 12.5 to 11 gives "5..11", and a price of
        // 100 outside the range changes nothing.
        bool kept;
    } cases[] = {
        {"a new product", "Number", false, 9, [](GoodsTable& g) { newProduct(g, "Анкеры", 3); }, "3..15", true},
        {"a product in the middle deleted", "Number", false, 10, deleteCurrent, "3..14", true},
        {"the last deleted", "Number", false, 14, deleteCurrent, "3..13", false},
        {"the first deleted", "Number", false, 3, deleteCurrent, "5..14", false},
        {"a new last name", "Name", false, QStringLiteral("Ёрш"), [](GoodsTable& g) { newProduct(g, "Ящики", 3); },
         "болты..Ящики", true},
        {"the last name made the first", "Name", false, QStringLiteral("Шайбы"),
         [](GoodsTable& g) {
             g.table().edit();
             g.fields().name->setValue(QStringLiteral("Анкеры"));
             g.table().post();
         },
         "Анкеры..Саморезы12", false},
        {"a price beyond the range", "Cena", true, 7.0, [](GoodsTable& g) { newProduct(g, "Ящики", 100); }, "5..12.5",
         true},
        {"the highest price in the range lowered", "Cena", true, 12.5,
         [](GoodsTable& g) {
             g.table().edit();
             g.fields().cena->setValue(11.0);
             g.table().post();
         },
         "5..11", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A table of its own for each case, because the saves change what is stored and the
        // expected spans assume the original goods.
        testsupport::GoodsFixture fixture;
        makeGoods(fixture);
        // Shared by both windows, so that the fresh one measures the same ordering and range as
        // the one that saved.
        const auto openInOrder = [&](GoodsTable& goods) {
            goods.table().open();
            goods.table().setIndexFieldNames(QString::fromLatin1(c.ordering));
            if (c.pricesFiveToTwelve) {
                goods.table().setRange({5.0}, {12.5});
            }
        };
        GoodsTable window(3, fixture.location());
        openInOrder(window);
        window.table().findNearest({c.at});
        // Reads the span once so that there is one to keep through the save.
        window.table().keySpan();
        c.save(window);
        // Taken after the save, so rows read by the save itself do not count; only those that
        // keySpan() reads in the next line do.
        const auto rowsBefore = window.table().rowsRead();
        const std::string kept = spanText(window.table().keySpan());
        EXPECT_EQ(window.table().rowsRead() == rowsBefore, c.kept);
        EXPECT_EQ(kept, c.span);
        // Opened only after the save, so it has no earlier span to rely on and shows what the
        // stored table really gives.
        GoodsTable afresh(1, fixture.location());
        openInOrder(afresh);
        EXPECT_EQ(spanText(afresh.table().keySpan()), c.span);
    }
}
