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
constexpr int kSmall = 1000;
constexpr int kLarge = 100000;

std::vector<testsupport::Product> manyProducts(int count)
{
    const char* const names[] = {"Гвозди", "болты", "Винты", "гайки", "Дюбели", "шурупы", "Анкеры", "ёрш", "Скобы", "шайбы"};
    std::vector<testsupport::Product> products;
    products.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string suffix = QByteArray::number(i / 10 % 10000).toStdString();
        products.push_back({QString::fromUtf8(names[i % 10]).append(QString::fromStdString(suffix)).left(10).toStdString(),
                            static_cast<double>(i % 97), 1.0 + (i % 500) * 1.5});
    }
    return products;
}

// Goods tables of each size, built once for the whole program, on the fixtures' driver.
engine::Location goodsLocation(int count)
{
    static std::map<int, std::unique_ptr<testsupport::TableLocation>> places;
    auto& place = places[count];
    if (place == nullptr) {
        place = std::make_unique<testsupport::TableLocation>();
        testsupport::createGoodsTable(place->location(), manyProducts(count));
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
    {"post insert",
     [](GoodsTable& g) {
         toMiddle(g);
         g.table().insert();
         fill(g, QStringLiteral("Новинка"));
     },
     [](GoodsTable& g) { g.table().post(); }, kAnywhere},
    {"delete", toMiddle, [](GoodsTable& g) { g.table().deleteRecord(); }, kAnywhere},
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

std::uint64_t rowsReadBy(const Operation& operation, int tableSize)
{
    GoodsTable goods(kWindow, goodsLocation(tableSize));
    operation.prepare(goods);
    const std::uint64_t before = goods.table().rowsRead();
    operation.run(goods);
    EXPECT_TRUE(operation.landed(goods.table())) << goods.current();
    return goods.table().rowsRead() - before;
}

TEST(Scale, eachOperationReadsAWindowWhateverTheTableSize)
{
    for (const Operation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        const std::uint64_t small = rowsReadBy(operation, kSmall);
        const std::uint64_t large = rowsReadBy(operation, kLarge);
        EXPECT_LE(large, static_cast<std::uint64_t>(kWindow + kSlack));
        EXPECT_EQ(large, small);
    }
}

}  // namespace
