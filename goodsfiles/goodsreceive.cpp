/*
 * Turns a delivery file into stock movements in two stages. DeliveryCheck takes the rows one at a
 * time, resolves each to an article or a new name and sums the quantities per product; the
 * movements are built from those sums after the last row. checkDelivery stops there, and
 * receiveGoods passes the result to the table in a single call, so a bad row throws before
 * anything is written. The checker keeps references to the table, rows and values, which must
 * outlive it.
 */
#include "goodsreceive.h"

#include "goodsexport.h"

#include <engine/keyorder.h>
#include <stock/goodscolumns.h>
#include <stock/goodstable.h>

#include <filesystem>
#include <map>

namespace {

constexpr std::size_t kNumberColumn = 0;
constexpr std::size_t kNameColumn = stock::kFirstTypedColumn;
// A read that comes back with fewer rows than this has reached the end of the index.
constexpr int kNamesPerRead = 16;

// A product the delivery brings that the table does not hold: its price, what it brings, and
// the place of the row that named it first.
struct NewProduct {
    double cena = 0;
    double kol = 0;
    std::string place;
};

// The products of a delivery, checked row by row against the table: what each receives. Holds a
// line per product, not per row.
class DeliveryCheck {
public:
    DeliveryCheck(engine::StoredTable& table, const GoodsRows& rows, const GoodsValues& values)
        : m_table(table),
          m_rows(rows),
          m_values(values),
          m_nameColumn(columnNamed(table, "Name"))
    {}

    // Checks the row and adds what it brings. Throws GoodsFileError.
    void add(const GoodsRow& row);
    engine::Movements movements(const std::string& comment) const;
    // No product is in both maps, since a name goes to m_added only when no article was found for
    // it; the sum counts each product once.
    std::size_t products() const { return m_amounts.size() + m_added.size(); }
    std::size_t added() const { return m_added.size(); }

private:
    [[noreturn]] void fail(const GoodsRow& row, std::size_t column, const std::string& why) const;
    std::int64_t productByArticle(const GoodsRow& row, std::int64_t article);
    std::optional<std::int64_t> productNamed(const GoodsRow& row, const std::string& name);
    void addNew(const GoodsRow& row, const std::string& name, double kol, const engine::Value& cena);

    engine::StoredTable& m_table;
    const GoodsRows& m_rows;
    const GoodsValues& m_values;
    std::size_t m_nameColumn;
    // Keyed by article however the row named the product: 2.5 by article 7 and 1.5 by the name of
    // product 7 leave 4 under 7.
    std::map<std::int64_t, double> m_amounts;
    // What the index gave for each name, "none" included, so that a name repeated in the file is
    // searched for once.
    std::map<std::string, std::optional<std::int64_t>> m_names;
    std::map<std::string, NewProduct> m_added;
};

void DeliveryCheck::fail(const GoodsRow& row, std::size_t column, const std::string& why) const
{
    const auto field = m_rows.header().columns.at(column);
    throw GoodsFileError(m_rows.placeOf(row.line, field.value_or(0)) + ", column " + stock::kFileColumns.at(column).name
                         + ": " + why);
}

void DeliveryCheck::add(const GoodsRow& row)
{
    // All four cells are read before any is used, so a malformed price is refused even in a row
    // whose article alone would do.
    const engine::Value article = m_values.value(row, kNumberColumn, false);
    const engine::Value name = m_values.value(row, kNameColumn, false);
    // Required, so a missing quantity throws in value() and std::get never meets a null.
    const double kol = std::get<double>(m_values.value(row, stock::kKolField, true));
    const engine::Value cena = m_values.value(row, stock::kCenaField, false);
    if (kol < 0) {
        fail(row, stock::kKolField, "a delivery brings no less than 0");
    }
    // The article decides when a row has both: its name is not compared with the table's.
    if (const auto* number = std::get_if<std::int64_t>(&article)) {
        m_amounts[productByArticle(row, *number)] += kol;
        return;
    }
    const auto* text = std::get_if<std::string>(&name);
    if (text == nullptr) {
        fail(row, kNameColumn, "a value is required, or an article in column Number");
    }
    if (const auto number = productNamed(row, *text)) {
        m_amounts[*number] += kol;
        return;
    }
    addNew(row, *text, kol, cena);
}

std::int64_t DeliveryCheck::productByArticle(const GoodsRow& row, std::int64_t article)
{
    if (!holdsArticle(m_table, article)) {
        fail(row, kNumberColumn, "no product has the article " + std::to_string(article));
    }
    return article;
}

// The product of exactly that name (letter case too), found on the name index; none when there
// is none. Throws GoodsFileError where several have it.
std::optional<std::int64_t> DeliveryCheck::productNamed(const GoodsRow& row, const std::string& name)
{
    if (const auto known = m_names.find(name); known != m_names.end()) {
        return known->second;
    }
    const engine::IndexDef* byName = nullptr;
    for (const engine::IndexDef& index : m_table.indexes()) {
        byName = index.fields == std::vector<std::string>{"Name"} ? &index : byName;
    }
    std::optional<std::int64_t> product;
    // Starts at the lowest number, included, so that the first of several equal names is not
    // passed over.
    engine::ReadFrom from{{name, engine::kLowestNumber}, true};
    for (bool more = true; more;) {
        const auto rows = m_table.read(*byName, std::nullopt, engine::Direction::Forward, from, kNamesPerRead);
        // With 20 equal names the first read gives 16, a full batch, so another follows; it gives
        // fewer than 16 and the loop ends.
        more = rows.size() == static_cast<std::size_t>(kNamesPerRead);
        for (const engine::Row& stored : rows) {
            const engine::Value& storedName = stored.values.at(m_nameColumn);
            // The index may order differing names as equal, such as ones in another letter case,
            // so this only tells where the run of equal keys ends. The exact match is tested
            // separately below.
            if (m_table.compareKeys(*byName, storedName, name) != 0) {
                more = false;
                break;
            }
            if (storedName == engine::Value(name)) {
                // The search goes on after a match to find a second one: booking to either of two
                // products of the same name would be a guess.
                if (product) {
                    fail(row, kNameColumn,
                         "more than one product is named " + quotedField(name) + ": name it by its article");
                }
                product = stored.number;
            }
            // Resumes after this row, itself excluded. The number is part of the position, so a
            // run of equal names split between two reads is neither repeated nor cut short.
            from = engine::ReadFrom{{storedName, stored.number}, false};
        }
    }
    return m_names[name] = product;
}

void DeliveryCheck::addNew(const GoodsRow& row, const std::string& name, double kol, const engine::Value& cena)
{
    // Every row of a new name comes through here, so each needs the price, not only the first.
    const auto* price = std::get_if<double>(&cena);
    if (price == nullptr) {
        fail(row, kNameColumn,
             "no product is named " + quotedField(name) + ", and the row has no price to make it a new one");
    }
    const std::string place = m_rows.placeOf(row.line, m_rows.header().columns[kNameColumn].value_or(0));
    // insert leaves an entry already there untouched, so the first row's price and place stand.
    // The quantity goes in as 0 because it is added below for first and later rows alike: 3 and
    // then 4 at the same price give 7.
    const auto [known, added] = m_added.insert({name, NewProduct{*price, 0, place}});
    if (!added && known->second.cena != *price) {
        fail(row, stock::kCenaField, quotedField(name) + " is new at " + known->second.place + " with another price");
    }
    known->second.kol += kol;
}

engine::Movements DeliveryCheck::movements(const std::string& comment) const
{
    const int kol = static_cast<int>(columnNamed(m_table, "Kol"));
    const int cena = static_cast<int>(columnNamed(m_table, "Cena"));
    engine::Movements movements{engine::kJournalReceipt, kol, {}, engine::newMovementToken()};
    for (const auto& [number, amount] : m_amounts) {
        movements.rows.push_back({number, amount, comment});
    }
    for (const auto& [name, product] : m_added) {
        // A new product is described with Kol 0 and its quantity is given apart, as the amount
        // received; in both places it could count twice.
        movements.added.push_back(
            {{{static_cast<int>(m_nameColumn), name}, {kol, 0.0}, {cena, product.cena}}, product.kol, comment});
    }
    return movements;
}

}  // namespace

CheckedDelivery checkDelivery(const std::string& path, engine::StoredTable& table, const GoodsFileOptions& options,
                              const dataset::RegionalSettings& locale, const ProgressReport& progress)
{
    const std::unique_ptr<GoodsRows> rows = openGoodsRows(path, GoodsUse::Receipt, options);
    const GoodsValues values(*rows, NumberStyle::of(rows->header(), locale));
    DeliveryCheck delivery(table, *rows, values);
    Progress checking(progress, "Checking", rows->size());
    for (GoodsRow row; rows->next(row);) {
        delivery.add(row);
        checking.advanceTo(rows->done());
    }
    // Only the last part of the path becomes the comment: "in/may.csv" is journalled as "may.csv".
    return {delivery.movements(std::filesystem::path(path).filename().string()),
            {delivery.products(), delivery.added()}};
}

Delivery receiveGoods(const std::string& path, engine::StoredTable& table, const GoodsFileOptions& options,
                      const dataset::RegionalSettings& locale, const ProgressReport& progress)
{
    const CheckedDelivery checked = checkDelivery(path, table, options, locale, progress);
    // Reached only when every row has passed the check.
    table.move(checked.movements);
    return checked.delivery;
}
