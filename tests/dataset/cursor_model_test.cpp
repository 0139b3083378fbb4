// One script of cursor operations run against Table1 and against a sorted-vector model of the
// same goods, over orderings, ranges, table sizes and window sizes; after every step both must
// stand on the same record with the same first/last flags, and the table's invariants hold.
#include "testsupport.h"

#include <engine/collation.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using testsupport::GoodsTable;
using testsupport::Product;

// Each configuration gets its own fixture table, opened through GoodsTable, and a CursorModel
// built from the same goods. runScript brings both to the same ordering and optional range, then
// walks the steps of script(), each holding one callback for the table and one for the model. Both
// sides are reduced to the same text by the two render functions, so a difference in position or
// in flags shows up as a string mismatch. The ordering in force is tracked along the way, because
// a step that reorders also changes which Keys the following steps search and limit by.
enum class Ordering { Number, Name, Cena };

struct Good {
    int number;
    Product product;
};

// The keys that the script uses under each ordering: two searches, two ranges.
struct Keys {
    const char* fieldList;
    QVariant find;
    QVariant findBeyond;
    QVariant low;
    QVariant high;
    QVariant otherLow;
    QVariant otherHigh;
};

const Keys& keysOf(Ordering ordering)
{
    // Article numbers are given as text, and the model turns them into integers in compareKey.
    // "1000" lies above all 18 articles, so that search has to settle on the last record shown.
    static const Keys number{"Number",
                             QStringLiteral("7"),
                             QStringLiteral("1000"),
                             QStringLiteral("4"),
                             QStringLiteral("15"),
                             QStringLiteral("10"),
                             QStringLiteral("30")};
    static const Keys name{"Name",
                           QStringLiteral("ГВ"),
                           QStringLiteral("ЯЯЯ"),
                           QStringLiteral("б"),
                           QStringLiteral("ж"),
                           QStringLiteral("Е"),
                           QStringLiteral("шурупы")};
    // The prices of manyGoods are 5, 7.5, 10, 12.5 and 15. Searching 7 therefore falls between two
    // of them and lands on 7.5, the range 5 to 12.5 drops only the goods at 15, and 10 to 100
    // overlaps it without being equal.
    static const Keys price{"Cena", 7.0, 1e9, 5.0, 12.5, 10.0, 100.0};
    switch (ordering) {
    case Ordering::Number:
        return number;
    case Ordering::Name:
        return name;
    case Ordering::Cena:
        return price;
    }
    return number;
}

// The cursor as the goods table should behave: the goods sorted by the ordering's key and the
// article number, filtered by the range, with an index of the current one.
class CursorModel {
public:
    // The body runs after the default member initializers, so the first rebuild already sees the
    // Number ordering, no range and position 0.
    explicit CursorModel(std::vector<Good> goods) : m_all(std::move(goods)) { rebuild(); }

    void first() { m_at = 0; }
    // With nothing shown this leaves -1. That index is never used: the other methods test for an
    // empty list first, and whatever refills the list also sets the position anew.
    void last() { m_at = static_cast<int>(m_shown.size()) - 1; }
    // Stops at either end instead of failing: from index 3 of 18, moving by -8 gives 0 and moving
    // by 100 gives 17.
    void moveBy(int distance)
    {
        if (!m_shown.empty()) {
            m_at = std::clamp(m_at + distance, 0, static_cast<int>(m_shown.size()) - 1);
        }
    }
    void findNearest(const QVariant& key)
    {
        if (m_shown.empty()) {
            return;
        }
        // The shown goods are sorted by the same key, so the first one not below the key is the
        // nearest at or after it. When all are below it, the last good becomes current.
        const auto at =
            std::find_if(m_shown.begin(), m_shown.end(), [&](const Good& good) { return compareKey(good, key) >= 0; });
        m_at = at == m_shown.end() ? static_cast<int>(m_shown.size()) - 1 : static_cast<int>(at - m_shown.begin());
    }
    void setRange(const QVariant& low, const QVariant& high)
    {
        // Setting the range already in force changes nothing, not even the position. A different
        // range always goes to its first record.
        if (m_range && m_range->first == low && m_range->second == high) {
            return;
        }
        m_range = std::make_pair(low, high);
        rebuild();
        m_at = 0;
    }
    // The current good stays current among the goods that reappear around it. Without a range the
    // call does nothing, which the second cancel of the script relies on.
    void cancelRange()
    {
        if (m_range) {
            m_range.reset();
            keepCurrent();
        }
    }
    // A real change of ordering drops the range, since its ends are keys of the old ordering, and
    // keeps the current good. Asking for the ordering already in force leaves range and position
    // alone.
    void order(Ordering ordering)
    {
        if (ordering != m_ordering) {
            m_ordering = ordering;
            m_range.reset();
            keepCurrent();
        }
    }

    std::string render() const
    {
        if (m_shown.empty()) {
            return "(empty)";
        }
        const Good& good = m_shown[static_cast<std::size_t>(m_at)];
        // The form has to match the table's render exactly. A single good is both first and last,
        // as in "1:Гвозди first last".
        return QByteArray::number(good.number).toStdString() + ":" + good.product.name + (m_at == 0 ? " first" : "")
               + (m_at + 1 == static_cast<int>(m_shown.size()) ? " last" : "");
    }

private:
    // Negative, zero or positive as the good sorts before, at or after the key under the current
    // ordering. Both the range filter and the search use it, so they agree on where a key falls.
    int compareKey(const Good& good, const QVariant& key) const
    {
        switch (m_ordering) {
        case Ordering::Number:
            return good.number - key.toString().toInt();
        case Ordering::Name:
            // Only the first ten characters of the key take part in the comparison.
            return engine::compareCaseInsensitive(good.product.name, key.toString().left(10).toStdString());
        case Ordering::Cena:
            // Prices are compared rather than subtracted: 7.5 - 7.0 returned as an int would be 0
            // and pass for equal.
            return good.product.cena < key.toDouble() ? -1 : good.product.cena > key.toDouble() ? 1 : 0;
        }
        return 0;
    }
    bool before(const Good& a, const Good& b) const
    {
        int order = 0;
        if (m_ordering == Ordering::Name) {
            order = engine::compareCaseInsensitive(a.product.name, b.product.name);
        } else if (m_ordering == Ordering::Cena) {
            order = a.product.cena < b.product.cena ? -1 : a.product.cena > b.product.cena ? 1 : 0;
        }
        // Equal keys fall back to the article number, which is unique, so the order is fully
        // determined even though std::sort is not stable. By price, articles 1, 6, 11 and 16 all
        // cost 5 and come in that sequence. Under Number, order stays 0 and this comparison
        // decides alone.
        return order != 0 ? order < 0 : a.number < b.number;
    }
    // Leaves m_at untouched, so it may point at another good or past the end afterwards; each
    // caller has to set it.
    void rebuild()
    {
        m_shown.clear();
        for (const Good& good : m_all) {
            // Both ends of the range are included.
            if (!m_range || (compareKey(good, m_range->first) >= 0 && compareKey(good, m_range->second) <= 0)) {
                m_shown.push_back(good);
            }
        }
        std::sort(m_shown.begin(), m_shown.end(), [this](const Good& a, const Good& b) { return before(a, b); });
    }
    // Rebuilds the list while following the current good by its number. Both callers clear the
    // range first, so every good is shown again and the old one is found.
    void keepCurrent()
    {
        // An empty range leaves no good to follow, so the cursor starts at the first one.
        if (m_shown.empty()) {
            rebuild();
            m_at = 0;
            return;
        }
        // Must be read before the rebuild, which replaces the list that m_at indexes.
        const int current = m_shown[static_cast<std::size_t>(m_at)].number;
        rebuild();
        const auto at =
            std::find_if(m_shown.begin(), m_shown.end(), [&](const Good& good) { return good.number == current; });
        m_at = at == m_shown.end() ? 0 : static_cast<int>(at - m_shown.begin());
    }

    std::vector<Good> m_all;
    std::vector<Good> m_shown;
    Ordering m_ordering = Ordering::Number;
    std::optional<std::pair<QVariant, QVariant>> m_range;
    int m_at = 0;
};

// The flags are left out for an empty table, as in the model, so they are not compared there.
std::string render(GoodsTable& goods)
{
    const std::string current = goods.current();
    if (current == "(empty)") {
        return current;
    }
    return current + (goods.table().isFirst() ? " first" : "") + (goods.table().isLast() ? " last" : "");
}

// The pointer comes from a static Keys entry, so a Step may keep it as its name.
const char* orderingName(Ordering ordering)
{
    return keysOf(ordering).fieldList;
}

// A step of the script, applied the same way to the table and to the model.
struct Step {
    const char* name;
    // Set only on steps that change the ordering; runScript reads it to choose the keys for this
    // step and those after it.
    std::optional<Ordering> reorders;
    std::function<void(dataset::Table&, const Keys&)> onTable;
    std::function<void(CursorModel&, const Keys&)> onModel;
};

std::vector<Step> script(Ordering ordering)
{
    const Ordering other = ordering == Ordering::Name ? Ordering::Cena : Ordering::Name;
    // The callbacks capture by value because the steps outlive this function.
    const auto reorder = [](Ordering to) {
        return Step{
            orderingName(to), to,
            [to](dataset::Table& t, const Keys&) { t.setIndexFieldNames(QString::fromLatin1(orderingName(to))); },
            [to](CursorModel& m, const Keys&) { m.order(to); }};
    };
    const auto move = [](const char* name, int distance) {
        return Step{name, std::nullopt, [distance](dataset::Table& t, const Keys&) { t.moveBy(distance); },
                    [distance](CursorModel& m, const Keys&) { m.moveBy(distance); }};
    };
    const Step first{"first", std::nullopt, [](dataset::Table& t, const Keys&) { t.first(); },
                     [](CursorModel& m, const Keys&) { m.first(); }};
    const Step last{"last", std::nullopt, [](dataset::Table& t, const Keys&) { t.last(); },
                    [](CursorModel& m, const Keys&) { m.last(); }};
    const Step find{"find", std::nullopt, [](dataset::Table& t, const Keys& k) { t.findNearest({k.find}); },
                    [](CursorModel& m, const Keys& k) { m.findNearest(k.find); }};
    const Step findBeyond{"find beyond", std::nullopt,
                          [](dataset::Table& t, const Keys& k) { t.findNearest({k.findBeyond}); },
                          [](CursorModel& m, const Keys& k) { m.findNearest(k.findBeyond); }};
    const Step range{"range", std::nullopt, [](dataset::Table& t, const Keys& k) { t.setRange({k.low}, {k.high}); },
                     [](CursorModel& m, const Keys& k) { m.setRange(k.low, k.high); }};
    const Step otherRange{"other range", std::nullopt,
                          [](dataset::Table& t, const Keys& k) { t.setRange({k.otherLow}, {k.otherHigh}); },
                          [](CursorModel& m, const Keys& k) { m.setRange(k.otherLow, k.otherHigh); }};
    const Step cancel{"cancel range", std::nullopt, [](dataset::Table& t, const Keys&) { t.cancelRange(); },
                      [](CursorModel& m, const Keys&) { m.cancelRange(); }};
    // The order matters. The range is repeated after a move to show that it keeps the position,
    // the other range is left from its last record, and cancelling happens a second time with no
    // range set. The search after the reordering uses the other ordering's keys, and the final
    // moves overshoot both ends.
    return {first,
            move("next", 1),
            move("next", 1),
            move("page", 5),
            move("prior", -1),
            last,
            move("prior", -1),
            move("page up", -8),
            find,
            move("next", 1),
            findBeyond,
            range,
            move("next", 1),
            range,
            otherRange,
            last,
            cancel,
            move("prior", -1),
            cancel,
            reorder(other),
            move("next", 1),
            find,
            reorder(ordering),
            first,
            move("far", 100),
            move("far back", -100)};
}

std::vector<Good> manyGoods()
{
    // Several names differ only in case, such as "Гвозди" and "гвозди", so ordering by name has
    // ties to settle by number. The loop below counts on exactly 18 entries.
    const char* const names[] = {"Гвозди", "гвозди", "болты", "Винты", "ёрш",   "Ежи",    "гайки",  "ШУРУПЫ", "Анкеры",
                                 "скобы",  "Болты",  "еж",    "Ёлки",  "шайбы", "Дюбели", "Гвоздь", "абв",    "Шурупы"};
    std::vector<Good> goods;
    for (int i = 0; i < 18; ++i) {
        // The price repeats every five goods, giving ties by price as well.
        goods.push_back({i + 1, {names[i], 1.0 + i, 5.0 + 2.5 * (i % 5)}});
    }
    return goods;
}

struct Configuration {
    Ordering ordering;
    bool ranged;
    std::vector<Good> goods;
    int windowSize;
};

std::string describe(const Configuration& configuration)
{
    return std::string(orderingName(configuration.ordering)) + (configuration.ranged ? " ranged" : "") + ", "
           + QByteArray::number(static_cast<int>(configuration.goods.size())).toStdString() + " goods, window "
           + QByteArray::number(configuration.windowSize).toStdString();
}

std::vector<Configuration> configurations()
{
    // No goods, one good and many. The lone article 1 lies outside the Number range 4 to 15, so a
    // range can also empty a table that has goods.
    const std::vector<std::vector<Good>> tables = {{}, {{1, {"Гвозди", 2.5, 10}}}, manyGoods()};
    std::vector<Configuration> all;
    for (Ordering ordering : {Ordering::Number, Ordering::Name, Ordering::Cena}) {
        for (bool ranged : {false, true}) {
            for (const auto& goods : tables) {
                for (int windowSize : {1, 7}) {
                    all.push_back({ordering, ranged, goods, windowSize});
                }
            }
        }
    }
    return all;
}

void runScript(const Configuration& configuration)
{
    testsupport::GoodsFixture fixture;
    // Only the products are handed over, so the table has to number them from 1 in this order for
    // its articles to match the model's.
    std::vector<Product> products;
    for (const Good& good : configuration.goods) {
        products.push_back(good.product);
    }
    fixture.createTable(products);
    GoodsTable goods(configuration.windowSize);
    CursorModel model(configuration.goods);
    const Keys& keys = keysOf(configuration.ordering);
    goods.table().open();
    goods.table().setIndexFieldNames(QString::fromLatin1(keys.fieldList));
    model.order(configuration.ordering);
    if (configuration.ranged) {
        goods.table().setRange({keys.low}, {keys.high});
        model.setRange(keys.low, keys.high);
    }
    // ASSERT leaves this function at the first mismatch, since later steps would start from
    // different records. The remaining configurations still run.
    ASSERT_EQ(render(goods), model.render()) << "at start";
    Ordering inForce = configuration.ordering;
    for (const Step& step : script(configuration.ordering)) {
        // Updated before the callbacks run, so the step already receives the keys of the new
        // ordering.
        inForce = step.reorders.value_or(inForce);
        step.onTable(goods.table(), keysOf(inForce));
        step.onModel(model, keysOf(inForce));
        ASSERT_EQ(render(goods), model.render()) << "after " << step.name;
        ASSERT_TRUE(goods.table().checkInvariants()) << "after " << step.name;
    }
}

TEST(CursorModel, tableWalksLikeTheSortedModel)
{
    for (const Configuration& configuration : configurations()) {
        SCOPED_TRACE(describe(configuration));
        runScript(configuration);
    }
}

}  // namespace
