#pragma once

#include <engine/storedtable.h>
#include <stock/goodscolumns.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// One product as an export writes it: its values as stored, in the order of stock::kFileColumns.
using ExportedProduct = std::array<const engine::Value*, stock::kFileColumns.size()>;

// Where the goods column `name` is in the table's rows. Throws EngineError when it has none.
std::size_t columnNamed(const engine::StoredTable& table, const char* name);
// Whether `table` holds a product of that article: one seek on the primary index.
bool holdsArticle(engine::StoredTable& table, std::int64_t article);

// Hands every product of `table` to `write`, in article order, reading a batch at a time.
// Returns how many there were. Throws EngineError when the table lacks a goods column.
std::uint64_t forEachProduct(engine::StoredTable& table, const std::function<void(const ExportedProduct&)>& write);

// Throws EngineError (kTableDamaged) naming the record when a value of `row` breaks its column's
// rules so that a copy or an export could not keep it as it is (text in a number column, an
// infinite number, a blank name, ...). A record number below 1 is kept.
void requireKeepable(const std::vector<engine::ColumnDef>& columns, const engine::Row& row);
