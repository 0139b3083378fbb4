#pragma once

#include "orderedrows.h"

#include <stock/goodstable.h>

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace dataset {
class Table;
}

namespace report {

// One product as a report prints it: its field values (null for a blank one) and its total,
// quantity times price.
struct PrintedProduct {
    QVariant number;
    QVariant name;
    QVariant kol;
    QVariant cena;
    QVariant total;
};

// The goods a report prints: one table's products in the order of one index, within a range,
// read a batch at a time, with the field objects that format them as the grid shows them. The
// table and the fields' owner must outlive it.
class GoodsSelection {
public:
    GoodsSelection(engine::StoredTable& table, const engine::IndexDef& index, std::optional<engine::KeyRange> range,
                   const stock::GoodsFields& fields, QString tableName);
    // The products of an open goods table as its grid shows them: its ordering and its range.
    static GoodsSelection shownBy(const dataset::Table& table, const stock::GoodsFields& fields);

    const stock::GoodsFields& fields() const { return m_fields; }
    // Whether another product follows, and the next one. Throw EngineError.
    bool hasProduct() { return m_rows.hasRow(); }
    PrintedProduct takeProduct();
    // The title's lines naming the table, the ordering and the range if there is one.
    QStringList describe() const;

private:
    OrderedRows m_rows;
    const engine::IndexDef& m_index;
    std::optional<engine::KeyRange> m_range;
    const stock::GoodsFields& m_fields;
    QString m_tableName;
    std::size_t m_number;
    std::size_t m_name;
    std::size_t m_kol;
    std::size_t m_cena;
};

// The field that an index of the goods table orders by.
const dataset::Field& keyFieldOf(const engine::IndexDef& index, const stock::GoodsFields& fields);

}  // namespace report
