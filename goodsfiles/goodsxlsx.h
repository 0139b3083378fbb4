#pragma once

#include <dataset/regionalsettings.h>
#include <engine/freshfile.h>
#include <engine/storedtable.h>

#include <cstdint>
#include <string>

// A sheet holds at most this many products below its title row.
inline constexpr std::uint64_t kMostProductsInASheet = 1048575;

// Writes every product of `table` to a workbook (.xlsx) in `to`, which the caller then puts in
// place: one sheet, "Товары", with the grid's titles in its first row, then one row per product
// in article order: the article number and the quantity as numbers, the name as text (which a
// spreadsheet never takes for a number, a date or a formula), the price in the currency format
// of `locale`, and the total as the formula quantity × price with its value. Each number is
// written as the shortest text that reads back as the stored double, as spreadsheets store
// numbers. Returns how many products it holds. Throws GoodsFileError when the file cannot be
// written or the goods do not fit in a sheet, EngineError when the table cannot be read.
std::uint64_t exportWorkbook(engine::StoredTable& table, engine::FreshFile& to,
                             const dataset::RegionalSettings& locale);
