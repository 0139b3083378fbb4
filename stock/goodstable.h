#pragma once

#include <dataset/field.h>
#include <dataset/table.h>

#include <QVariant>

namespace stock {

// The five field objects of the goods table, in their order; the total is calculated.
struct GoodsFields {
    dataset::AutoIncField* number;
    dataset::StringField* name;
    dataset::FloatField* kol;
    dataset::CurrencyField* cena;
    dataset::CurrencyField* vsego;
};

// Field positions; the total's handler addresses fields by position.
inline constexpr int kKolField = 2;
inline constexpr int kCenaField = 3;
inline constexpr int kVsegoField = 4;

// Gives `table` the goods table's definition: where it lives, its ordering on the article
// number, and its field objects with their labels, widths and checks.
GoodsFields defineGoodsTable(dataset::Table& table);

// The product of two values: null when either is null, else their double product, unrounded.
QVariant multiplied(const QVariant& a, const QVariant& b);

// The goods table's calculated fields: the total of the record being calculated, quantity
// times price.
void calculateTotal(dataset::Table& table);

}  // namespace stock
