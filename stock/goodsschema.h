#pragma once

#include <engine/tabledef.h>

#include <vector>

namespace stock {

// Where the goods live: the database alias and the table's name in it.
inline constexpr const char* kDatabaseName = "DBDEMOS";
inline constexpr const char* kTableName = "Sklad.DB";
inline constexpr int kNameSize = 10;

// The columns the goods table is declared with: Number, Name, Kol, Cena, Itogo.
std::vector<engine::ColumnDef> goodsColumns();
// Its indexes: the primary one on Number, "C" on Cena and "N" on Name, both case-insensitive.
std::vector<engine::IndexDef> goodsIndexes();

}  // namespace stock
