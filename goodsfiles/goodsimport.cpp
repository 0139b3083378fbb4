/*
 * Feeds the rows of a goods file straight into the table's bulk insert. insertAll calls back for
 * one product at a time, and each call pulls the next row, checks its cells and fills the product
 * until the rows run out. A row that fails throws out of the callback and so ends the insert.
 */
#include "goodsimport.h"

#include "goodsexport.h"

#include <stock/goodscolumns.h>

#include <array>

std::uint64_t importGoods(const std::string& path, engine::StoredTable& table, const GoodsFileOptions& options,
                          const dataset::RegionalSettings& locale, const ProgressReport& progress)
{
    const std::unique_ptr<GoodsRows> rows = openGoodsRows(path, GoodsUse::Import, options);
    const GoodsValues values(*rows, NumberStyle::of(rows->header(), locale));
    std::array<std::size_t, stock::kFileColumns.size()> positions{};
    for (std::size_t i = stock::kFirstTypedColumn; i < positions.size(); ++i) {
        positions[i] = columnNamed(table, stock::kFileColumns[i].name);
    }
    Progress importing(progress, "Importing", rows->size());
    std::uint64_t imported = 0;
    GoodsRow row;
    table.insertAll(
        [&](std::vector<engine::Value>& product) {
            if (!rows->next(row)) {
                return false;
            }
            // Every row starts from nulls, so the columns the loop below does not fill, the
            // article among them, stay null.
            product.assign(table.columns().size(), engine::Value());
            for (std::size_t i = stock::kFirstTypedColumn; i < positions.size(); ++i) {
                product[positions[i]] = values.value(row, i, true);
            }
            ++imported;
            importing.advanceTo(rows->done());
            return true;
        },
        engine::Numbering::Assign);
    return imported;
}
