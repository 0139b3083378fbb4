#pragma once

#include "goodsrows.h"

#include <dataset/regionalsettings.h>
#include <engine/storedtable.h>

#include <cstdint>
#include <string>

// What a delivery brought: how many products it moved, and how many of them are new.
struct Delivery {
    std::uint64_t products = 0;
    std::uint64_t added = 0;
};

// Books the delivery in the file at `path` (CSV or a workbook, openGoodsRows) into `table`:
// every row names a product by its article, or by its exact name where it has none, with a
// quantity of at least 0 and optionally a price. A name no product has becomes a new product
// where the row gives a price. Every row is checked first, against the table too; the first
// that fails throws GoodsFileError naming its place, and nothing is written. Then each product
// receives the sum of its rows' quantities, all in one transaction, journalled as one batch of
// receipts (StoredTable::move) whose comment is the file's name. Throws EngineError when the
// table cannot store it (a product deleted meanwhile, for one: then nothing is stored).
Delivery receiveGoods(const std::string& path, engine::StoredTable& table, const GoodsFileOptions& options,
                      const dataset::RegionalSettings& locale);
