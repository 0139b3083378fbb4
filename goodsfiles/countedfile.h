#pragma once

#include "goodsrows.h"

#include <dataset/regionalsettings.h>
#include <engine/storedtable.h>

#include <cstdint>
#include <string>
#include <vector>

// A product's counted quantity as a file of a stock count gives it.
struct CountedQuantity {
    std::int64_t number = 0;
    double counted = 0;
};

// The counted quantities in the file at `path` (CSV or a workbook's first sheet, openGoodsRows),
// as a hand scanner exports them: every row an article and a quantity of at least 0. The rows of
// one article add up, since a scanner reads each box of a product on its own. Every row is
// checked, against `table` too; the first that fails throws GoodsFileError naming its place
// ("line 4, column Number: no product has the article 7"). The products come in article order,
// one each; the file is read a row at a time, one seek per article it names.
std::vector<CountedQuantity> readCountedQuantities(const std::string& path, engine::StoredTable& table,
                                                   const GoodsFileOptions& options,
                                                   const dataset::RegionalSettings& locale);
