#pragma once

#include "goodstable.h"

#include <engine/tabledef.h>

#include <array>
#include <cstddef>

namespace stock {

// A goods column as files of goods carry it: the table's column, the title the window's grid
// gives it (which a spreadsheet's header may carry instead of the name), and its type.
struct GoodsColumn {
    const char* name;
    const char* title;
    engine::ColumnType type;
};

// The columns a file of goods holds, in the order of the goods table's fields, so that
// kKolField and kCenaField (goodstable.h) index it too: the article number, then the columns a
// clerk types, from kFirstTypedColumn on. An export writes them all; an import reads the typed
// ones, the table giving the number.
inline constexpr std::array<GoodsColumn, 4> kFileColumns = {{
    // clang-format off
    {"Number", "Артикул", engine::ColumnType::AutoInc},
    {"Name", "Наименование", engine::ColumnType::String},
    {"Kol", "Количество, кг", engine::ColumnType::Float},
    {"Cena", "Цена, руб", engine::ColumnType::Currency},
    // clang-format on
}};
inline constexpr std::size_t kFirstTypedColumn = 1;
inline constexpr std::size_t kTypedColumns = kFileColumns.size() - kFirstTypedColumn;

// The title of the total, quantity times price, that a workbook adds after the file's columns.
inline constexpr const char* kTotalTitle = "Итого, руб";

}  // namespace stock
