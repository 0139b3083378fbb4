#include "recordsaves.h"

namespace testsupport {

const std::vector<Product>& fourGoods()
{
    static const std::vector<Product> goods = {
        {"Гвозди", 2.5, 10},
        {"Болты", 4, 3},
        {"Винты", 1, 7.5},
        {"Гайки", 10, 2},
    };
    return goods;
}

const std::vector<RecordSave>& recordSaves()
{
    using dataset::State;
    static const std::vector<RecordSave> saves = {
        {"post edit",
         [](GoodsTable& g) {
             g.table().findNearest({3});
             g.table().edit();
             g.fields().kol->setValue(9.0);
         },
         [](GoodsTable& g) { g.table().post(); },
         [](GoodsTable& g) { return g.table().state() == State::Edit && g.fields().kol->value().toDouble() == 9.0; }},
        {"post insert",
         [](GoodsTable& g) {
             g.table().insert();
             g.fields().name->setValue(QStringLiteral("Скобы"));
             g.fields().kol->setValue(1.0);
             g.fields().cena->setValue(2.0);
         },
         [](GoodsTable& g) { g.table().post(); },
         [](GoodsTable& g) {
             return g.table().state() == State::Insert
                    && g.fields().name->value().toString() == QStringLiteral("Скобы");
         }},
        {"delete", [](GoodsTable& g) { g.table().findNearest({3}); }, [](GoodsTable& g) { g.table().deleteRecord(); },
         [](GoodsTable& g) { return g.table().state() == State::Browse && g.current() == "3:Винты"; }},
    };
    return saves;
}

std::string storedWithQuantities(const GoodsFixture& fixture)
{
    std::string text;
    for (const std::string& good : fixture.storedGoods(GoodsFixture::Detail::WithQuantity)) {
        const bool isNew = std::stoi(good) > static_cast<int>(fourGoods().size());
        text += (isNew ? "new" + good.substr(good.find(':')) : good) + " ";
    }
    return text;
}

std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

}  // namespace testsupport
