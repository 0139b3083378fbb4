#pragma once

#include "goodsrows.h"
#include "progress.h"

#include <dataset/regionalsettings.h>
#include <engine/storedtable.h>

#include <cstdint>
#include <string>

// Adds the products of the file at `path` (CSV or a workbook, openGoodsRows) to `table` as new
// products (the table numbers them), all in one transaction, written as they are read: every
// row has a name of at most 10 characters and two numbers, as exportGoods or exportWorkbook
// write them or as a spreadsheet in `locale` shows them (readNumber). The first row that fails
// throws GoodsFileError naming its place, and the transaction is taken back: all or none.
// Returns how many were added. Throws EngineError when the table cannot store them. Tells
// `progress` how far it has read ("Importing").
std::uint64_t importGoods(const std::string& path, engine::StoredTable& table, const GoodsFileOptions& options,
                          const dataset::RegionalSettings& locale, const ProgressReport& progress = {});
