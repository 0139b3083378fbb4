/*
 * Adds up a count file's rows per article in an ordered map and builds the result from it after
 * the last row has passed. Any failing row throws before that, so the caller gets the whole count
 * or none of it.
 */
#include "countedfile.h"

#include "goodsexport.h"

#include <stock/goodscolumns.h>

#include <map>

namespace {

// The article's place among stock::kFileColumns, not in the file.
constexpr std::size_t kNumberColumn = 0;

}  // namespace

std::vector<CountedQuantity> readCountedQuantities(const std::string& path, engine::StoredTable& table,
                                                   const GoodsFileOptions& options,
                                                   const dataset::RegionalSettings& locale)
{
    const std::unique_ptr<GoodsRows> rows = openGoodsRows(path, GoodsUse::Count, options);
    const GoodsValues values(*rows, NumberStyle::of(rows->header(), locale));
    std::map<std::int64_t, double> counted;
    for (GoodsRow row; rows->next(row);) {
        const auto article = std::get<std::int64_t>(values.value(row, kNumberColumn, true));
        const double kol = std::get<double>(values.value(row, stock::kKolField, true));
        if (kol < 0) {
            values.fail(row, stock::kKolField, "a count finds no less than 0");
        }
        // Only an article's first row inserts, so the table is sought once per article: rows of 2
        // and 3 for article 7 cost one seek and give 5.
        const auto [known, added] = counted.try_emplace(article, 0.0);
        if (added && !holdsArticle(table, article)) {
            values.fail(row, kNumberColumn, "no product has the article " + std::to_string(article));
        }
        known->second += kol;
    }
    std::vector<CountedQuantity> quantities;
    quantities.reserve(counted.size());
    for (const auto& [number, kol] : counted) {
        quantities.push_back({number, kol});
    }
    return quantities;
}
