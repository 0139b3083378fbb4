/*
 * Declares the columns and indexes a goods table is created with, as plain definition lists built
 * afresh on each call.
 */
#include "goodsschema.h"

namespace stock {

std::vector<engine::ColumnDef> goodsColumns()
{
    using engine::ColumnType;
    return {
        {"Number", ColumnType::AutoInc, 0, false}, {"Name", ColumnType::String, kNameSize, true},
        {"Kol", ColumnType::Float, 0, true},       {"Cena", ColumnType::Currency, 0, true},
        {"Itogo", ColumnType::Currency, 0, false},
    };
}

std::vector<engine::IndexDef> goodsIndexes()
{
    engine::IndexDef byPrice;
    byPrice.name = "C";
    byPrice.fields = {"Cena"};
    byPrice.caseInsensitive = true;

    engine::IndexDef byName;
    byName.name = "N";
    byName.fields = {"Name"};
    byName.caseInsensitive = true;

    // The primary index stays first: callers such as the first-start test take it with `front()`.
    return {engine::primaryIndexOn("Number"), byPrice, byName};
}

}  // namespace stock
