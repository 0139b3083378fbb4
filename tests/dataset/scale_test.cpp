// The table keeps only a window of records in memory and reads by seeking its index: every
// operation reads about a window's worth of rows, the same on a small and on a large table.
#include "testsupport.h"

#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

using dataset::Table;
using testsupport::GoodsTable;

constexpr int kWindow = 20;
// Rows beyond the window an operation may read: the look-ahead rows that tell whether an end
// of the table was reached, one per seek.
constexpr int kSlack = 4;

// The most rows an operation may read: a window's worth; twice that where reads go out together
// (a server), since each side of a position is then read as far as the window could reach.
std::uint64_t mostRows(bool readsTogether)
{
    return static_cast<std::uint64_t>((readsTogether ? 2 : 1) * kWindow + kSlack);
}
constexpr int kSmall = 1000;
constexpr int kLarge = 100000;

std::vector<testsupport::Product> manyProducts(int count)
{
    const char* const names[] = {"Гвозди", "болты",  "Винты", "гайки", "Дюбели",
                                 "шурупы", "Анкеры", "ёрш",   "Скобы", "шайбы"};
    std::vector<testsupport::Product> products;
    products.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string suffix = QByteArray::number(i / 10 % 10000).toStdString();
        products.push_back(
            {QString::fromUtf8(names[i % 10]).append(QString::fromStdString(suffix)).left(10).toStdString(),
             static_cast<double>(i % 97), 1.0 + (i % 500) * 1.5});
    }
    return products;
}

// Every other product is the same one, "Гвозди" at 100.00: a run of equal keys in the name and
// the price order, half the table long, with the others before and after it in both orders.
std::vector<testsupport::Product> halfAlikeProducts(int count)
{
    std::vector<testsupport::Product> products = manyProducts(count);
    for (std::size_t i = 0; i < products.size(); i += 2) {
        products[i] = {"Гвозди", 1.0, 100.0};
    }
    return products;
}

using Products = std::vector<testsupport::Product> (*)(int count);

// Goods tables of each kind and size, built once for the whole program, on the fixtures' driver.
engine::Location goodsLocation(Products products, int count)
{
    static std::map<std::pair<Products, int>, std::unique_ptr<testsupport::TableLocation>> places;
    auto& place = places[{products, count}];
    if (place == nullptr) {
        place = std::make_unique<testsupport::TableLocation>();
        testsupport::createGoodsTable(place->location(), products(count));
    }
    return place->location();
}

struct Operation {
    const char* name;
    std::function<void(GoodsTable&)> prepare;
    std::function<void(GoodsTable&)> run;
    std::function<bool(Table&)> landed;
};

void toMiddle(GoodsTable& goods)
{
    goods.table().open();
    goods.table().findNearest({QStringLiteral("500")});
}

void fill(GoodsTable& goods, const QString& name)
{
    goods.fields().name->setValue(name);
    goods.fields().kol->setValue(2.0);
    goods.fields().cena->setValue(3.0);
}

void receive(GoodsTable& goods)
{
    goods.table().moveQuantity(goods.fields().kol, 2.5, QStringLiteral("накладная 5"));
}

// Goods in for the current product and the next, as a delivery from a file books them.
void deliver(GoodsTable& goods)
{
    const std::int64_t current = goods.fields().number->value().toLongLong();
    goods.table().moveRecords([&](engine::StoredTable& stored) {
        const auto& columns = stored.columns();
        const auto kol = static_cast<int>(
            std::find_if(columns.begin(), columns.end(), [](const auto& column) { return column.name == "Kol"; })
            - columns.begin());
        return engine::Movements{
            engine::kJournalReceipt, kol, {{current, 2.5, "поставка"}, {current + 1, 1, "поставка"}}, {}};
    });
}

const auto kAnywhere = [](Table& table) { return !table.isEmpty() && !table.isEditing(); };

const std::vector<Operation> kOperations = {
    {"open", [](GoodsTable&) {}, [](GoodsTable& g) { g.table().open(); }, [](Table& t) { return t.isFirst(); }},
    {"next", toMiddle, [](GoodsTable& g) { g.table().next(); }, kAnywhere},
    {"prior", toMiddle, [](GoodsTable& g) { g.table().prior(); }, kAnywhere},
    {"page down", toMiddle, [](GoodsTable& g) { g.table().moveBy(kWindow); }, kAnywhere},
    {"page up", toMiddle, [](GoodsTable& g) { g.table().moveBy(-kWindow); }, kAnywhere},
    {"last", toMiddle, [](GoodsTable& g) { g.table().last(); }, [](Table& t) { return t.isLast(); }},
    {"first", toMiddle, [](GoodsTable& g) { g.table().first(); }, [](Table& t) { return t.isFirst(); }},
    {"refresh", toMiddle, [](GoodsTable& g) { g.table().refresh(); }, kAnywhere},
    {"post edit",
     [](GoodsTable& g) {
         toMiddle(g);
         g.table().edit();
         g.fields().kol->setValue(7.0);
     },
     [](GoodsTable& g) { g.table().post(); }, kAnywhere},
    {"new record", toMiddle, [](GoodsTable& g) { g.table().insert(); },
     [](Table& t) { return t.state() == dataset::State::Insert; }},
    {"post insert",
     [](GoodsTable& g) {
         toMiddle(g);
         g.table().insert();
         fill(g, QStringLiteral("Новинка"));
     },
     [](GoodsTable& g) { g.table().post(); }, kAnywhere},
    {"delete", toMiddle, [](GoodsTable& g) { g.table().deleteRecord(); }, kAnywhere},
    {"receipt", toMiddle, receive, kAnywhere},
    {"delivery", toMiddle, deliver, kAnywhere},
    {"receipt by name",
     [](GoodsTable& g) {
         toMiddle(g);
         g.table().setIndexFieldNames(QStringLiteral("Name"));
     },
     receive, kAnywhere},
    {"find number", toMiddle, [](GoodsTable& g) { g.table().findNearest({QStringLiteral("700")}); }, kAnywhere},
    {"find name",
     [](GoodsTable& g) {
         toMiddle(g);
         g.table().setIndexFieldNames(QStringLiteral("Name"));
     },
     [](GoodsTable& g) { g.table().findNearest({QStringLiteral("ВИНТ")}); }, kAnywhere},
    {"order by name", toMiddle, [](GoodsTable& g) { g.table().setIndexFieldNames(QStringLiteral("Name")); }, kAnywhere},
    {"order by price", toMiddle, [](GoodsTable& g) { g.table().setIndexFieldNames(QStringLiteral("Cena")); },
     kAnywhere},
    {"set range",
     [](GoodsTable& g) {
         toMiddle(g);
         g.table().setIndexFieldNames(QStringLiteral("Cena"));
     },
     [](GoodsTable& g) { g.table().setRange({100.0}, {300.0}); }, [](Table& t) { return t.isFirst(); }},
    {"cancel range",
     [](GoodsTable& g) {
         toMiddle(g);
         g.table().setIndexFieldNames(QStringLiteral("Name"));
         g.table().setRange({QStringLiteral("г")}, {QStringLiteral("д")});
     },
     [](GoodsTable& g) { g.table().cancelRange(); }, kAnywhere},
};

// Operations next to the run of equal keys, in name and in price order: each one reads from a
// position inside the run, where a read that seeks the key alone would pass the whole run.
void findInOrder(GoodsTable& goods, const char* fieldList, const QVariant& name, const QVariant& price)
{
    goods.table().open();
    goods.table().setIndexFieldNames(QString::fromLatin1(fieldList));
    goods.table().findNearest({fieldList == std::string("Name") ? name : price});
}

void toStartOfRun(GoodsTable& goods, const char* fieldList)
{
    findInOrder(goods, fieldList, QStringLiteral("Гвозди"), 100.0);
}

void toEndOfRun(GoodsTable& goods, const char* fieldList)
{
    findInOrder(goods, fieldList, QStringLiteral("Гвоздь"), 100.5);
    goods.table().prior();
}

const auto kInRun = [](Table& table) {
    return table.findField(QStringLiteral("Name"))->value().toString() == QStringLiteral("Гвозди");
};

std::vector<Operation> equalKeyOperations()
{
    const auto start = [](const char* fieldList) { return [fieldList](GoodsTable& g) { toStartOfRun(g, fieldList); }; };
    const auto end = [](const char* fieldList) { return [fieldList](GoodsTable& g) { toEndOfRun(g, fieldList); }; };
    const auto pageUp = [](GoodsTable& g) { g.table().moveBy(-kWindow); };
    const auto pageDown = [](GoodsTable& g) { g.table().moveBy(kWindow); };
    const auto refresh = [](GoodsTable& g) { g.table().refresh(); };
    return {
        {"page up by name from the run", start("Name"), pageUp, kAnywhere},
        {"refresh by name in the run", start("Name"), refresh, kInRun},
        {"page down by name out of the run", end("Name"), pageDown, kAnywhere},
        {"page up by price from the run", start("Cena"), pageUp, kAnywhere},
        {"refresh by price in the run", start("Cena"), refresh, kInRun},
        {"page down by price out of the run", end("Cena"), pageDown, kAnywhere},
    };
}

struct Cost {
    std::uint64_t rows = 0;
    std::uint64_t work = 0;
    std::uint64_t roundTrips = 0;
    bool readsTogether = false;
};

// Whether a grid's scroll thumb is bound to the table: it asks where the current record lies
// after every change.
enum class Thumb { None, Shown };

Cost costOf(const Operation& operation, const engine::Location& location, Thumb thumb = Thumb::None)
{
    GoodsTable goods(kWindow, location);
    const auto placeThumb = [&] {
        if (thumb == Thumb::Shown) {
            goods.table().approximatePosition();
        }
    };
    operation.prepare(goods);
    placeThumb();
    const auto roundTrips = [&] { return goods.store() != nullptr ? goods.store()->roundTrips() : 0; };
    const Cost before{goods.table().rowsRead(), goods.table().readWork(), roundTrips()};
    operation.run(goods);
    placeThumb();
    EXPECT_TRUE(operation.landed(goods.table())) << goods.current();
    return {goods.table().rowsRead() - before.rows, goods.table().readWork() - before.work,
            roundTrips() - before.roundTrips, goods.store()->readsTogether()};
}

TEST(Scale, eachOperationReadsAWindowWhateverTheTableSize)
{
    for (const Operation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        const Cost small = costOf(operation, goodsLocation(manyProducts, kSmall));
        const Cost large = costOf(operation, goodsLocation(manyProducts, kLarge));
        EXPECT_LE(large.rows, mostRows(large.readsTogether));
        EXPECT_EQ(large.rows, small.rows);
    }
}

// Half the table sharing one key costs a read nothing: the work of each read next to the run is
// the same whether the run is 500 or 50,000 records long.
TEST(Scale, equalKeysCostNothingExtra)
{
    for (const Operation& operation : equalKeyOperations()) {
        SCOPED_TRACE(operation.name);
        const Cost small = costOf(operation, goodsLocation(halfAlikeProducts, kSmall));
        const Cost large = costOf(operation, goodsLocation(halfAlikeProducts, kLarge));
        EXPECT_LE(large.rows, mostRows(large.readsTogether));
        EXPECT_EQ(large.rows, small.rows);
        EXPECT_LE(large.work, small.work + small.work / 10);
    }
}

// On a server an action waits for one answer: the statements it makes go out together, each
// prepared in the same round trip on its first use; a save (a receipt too) takes the window read
// after it along
// (a new record's number is had as the clerk starts it); a move within the window asks nothing.
// Opening takes, after libpq's own start, one round trip for the session's settings, one for the
// table's description and rights, and one for the first rows. A scroll thumb adds none: the ends
// of the order it measures along are kept, widened by the window's own saves, or read along with
// the window's next read.
TEST(ScaleOnServer, anActionIsOneRoundTripWithOrWithoutAScrollThumb)
{
    const engine::Location location = goodsLocation(manyProducts, kSmall);
    for (const Thumb thumb : {Thumb::None, Thumb::Shown}) {
        SCOPED_TRACE(thumb == Thumb::Shown ? "with a scroll thumb" : "without a scroll thumb");
        for (const Operation& operation : kOperations) {
            SCOPED_TRACE(operation.name);
            EXPECT_LE(costOf(operation, location, thumb).roundTrips, std::string(operation.name) == "open" ? 3 : 1);
        }
    }
}

}  // namespace
