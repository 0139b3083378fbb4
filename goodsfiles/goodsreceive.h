#pragma once

#include "goodsrows.h"
#include "progress.h"

#include <dataset/regionalsettings.h>
#include <engine/storedtable.h>

#include <cstdint>
#include <string>

// What a delivery brought: how many products it moved, and how many of them are new.
struct Delivery {
    std::uint64_t products = 0;
    std::uint64_t added = 0;
};

// The movements that book a delivery, and what it brings.
struct CheckedDelivery {
    engine::Movements movements;
    Delivery delivery;
};

// Checks the delivery in the file at `path` (CSV or a workbook, openGoodsRows) against `table`:
// every row names a product by its article, or by its exact name where it has none, with a
// quantity of at least 0 and optionally a price. A name no product has becomes a new product
// where the row gives a price. The first row that fails throws GoodsFileError naming its place.
// Returns the receipts that book it, one per product with the sum of its rows' quantities
// (StoredTable::move), each commented with the file's name. Reads the table, writes nothing.
// Tells `progress` how far it has read ("Checking").
CheckedDelivery checkDelivery(const std::string& path, engine::StoredTable& table, const GoodsFileOptions& options,
                              const dataset::RegionalSettings& locale, const ProgressReport& progress = {});

// Books the delivery in the file at `path` into `table`: every row checked first
// (checkDelivery), nothing written when one fails, then all in one transaction, journalled as
// one batch of receipts. Throws EngineError when the table cannot store it (a product deleted
// meanwhile, for one: then nothing is stored).
Delivery receiveGoods(const std::string& path, engine::StoredTable& table, const GoodsFileOptions& options,
                      const dataset::RegionalSettings& locale, const ProgressReport& progress = {});
