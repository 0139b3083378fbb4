/*
 * Supplies the reports with products from one table, in the order of one index and within its
 * range. OrderedRows does the batched reading; takeProduct() turns each raw row into field values
 * and computes its total. describe() words the same index and range for the title, using
 * keyFieldOf() to find which field the index orders by.
 */
#include "goodsselection.h"

#include <dataset/table.h>

namespace report {

namespace {

// Rows read at once: about two pages of a report.
constexpr int kRowsPerRead = 100;

QString orderName(const dataset::Field& keyField, const stock::GoodsFields& fields)
{
    // Compares addresses, which works because keyFieldOf() returns one of the very objects that
    // `fields` points to.
    if (&keyField == fields.name) {
        return QStringLiteral("по наименованию");
    }
    return &keyField == fields.cena ? QStringLiteral("по цене") : QStringLiteral("по артикулу");
}

}  // namespace

GoodsSelection::GoodsSelection(engine::StoredTable& table, const engine::IndexDef& index,
                               std::optional<engine::KeyRange> range, const stock::GoodsFields& fields,
                               QString tableName)
    : m_rows(table, index, range, kRowsPerRead),
      m_index(index),
      m_range(std::move(range)),
      m_fields(fields),
      m_tableName(std::move(tableName)),
      m_number(columnIndex(table, fields.number->fieldName().toStdString())),
      m_name(columnIndex(table, fields.name->fieldName().toStdString())),
      m_kol(columnIndex(table, fields.kol->fieldName().toStdString())),
      m_cena(columnIndex(table, fields.cena->fieldName().toStdString()))
{}

GoodsSelection GoodsSelection::shownBy(const dataset::Table& table, const stock::GoodsFields& fields)
{
    const dataset::Ordering& ordering = table.ordering();
    return GoodsSelection(table.storedTable(), ordering.index(), ordering.range(), fields,
                          table.tableName() + QStringLiteral(" (") + table.databaseName() + QLatin1Char(')'));
}

PrintedProduct GoodsSelection::takeProduct()
{
    const engine::Row row = m_rows.take();
    PrintedProduct product;
    product.number = m_fields.number->fromStored(row.values.at(m_number));
    product.name = m_fields.name->fromStored(row.values.at(m_name));
    product.kol = m_fields.kol->fromStored(row.values.at(m_kol));
    product.cena = m_fields.cena->fromStored(row.values.at(m_cena));
    // Computed from the converted field values, so the total rests on the same quantity and price
    // that the row prints.
    product.total = stock::multiplied(product.kol, product.cena);
    return product;
}

QStringList GoodsSelection::describe() const
{
    const dataset::Field& keyField = keyFieldOf(m_index, m_fields);
    QStringList lines{QStringLiteral("Таблица: %1").arg(m_tableName),
                      QStringLiteral("Порядок: %1").arg(orderName(keyField, m_fields))};
    // A range on the primary index is not described, though m_rows still reads within it.
    if (m_range && !m_index.primary) {
        const auto shown = [&keyField](const engine::Value& key) {
            // The bounds are stored keys, so they pass through the key's field to read as they do
            // in the report's column.
            return keyField.displayTextOf(keyField.fromStored(key));
        };
        const QString subject = &keyField == m_fields.name ? QStringLiteral("наименования") : QStringLiteral("цены");
        lines << QStringLiteral("Диапазон: %1 от «%2» до «%3»").arg(subject, shown(m_range->low), shown(m_range->high));
    }
    return lines;
}

const dataset::Field& keyFieldOf(const engine::IndexDef& index, const stock::GoodsFields& fields)
{
    const auto orders = [&index](const dataset::Field* field) {
        // The primary test comes first, so a primary index's field list is never looked at and
        // both checks below fail, leaving the article number.
        return !index.primary
               && field->fieldName().compare(QString::fromStdString(index.fields.front()), Qt::CaseInsensitive) == 0;
    };
    if (orders(fields.name)) {
        return *fields.name;
    }
    if (orders(fields.cena)) {
        return *fields.cena;
    }
    return *fields.number;
}

}  // namespace report
