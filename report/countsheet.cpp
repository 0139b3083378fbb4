/*
 * Builds the sheet a stock count is filled in on, along with the signature lines the differences
 * report shares. Each takeRow() draws a product from the selection and adds it to two sets of
 * totals, one for the page and one for the sheet. pageTotals() prints the page's set and clears
 * it, while closingLines() prints the sheet's set, which is never cleared.
 */
#include "countsheet.h"

#include <stock/goodscolumns.h>

#include <cmath>

namespace report {

namespace {

// The line number, the goods' article, name, quantity (on record) and price, then the two
// columns the count fills in.
std::vector<ReportColumn> countColumns()
{
    const auto title = [](std::size_t column) { return QString::fromUtf8(stock::kFileColumns[column].title); };
    const auto& fileColumns = stock::kFileColumns;
    // Seven columns, in the order of the cells takeRow() returns.
    return {{QStringLiteral("№"), 0.8, Qt::AlignRight},
            columnOf(title(0), fileColumns[0].type),
            columnOf(title(1), fileColumns[1].type),
            {QStringLiteral("По учёту, кг"), 1.4, Qt::AlignRight},
            columnOf(title(stock::kCenaField), fileColumns[stock::kCenaField].type),
            {QStringLiteral("Фактически, кг"), 1.4, Qt::AlignRight},
            {QStringLiteral("Разница, кг"), 1.2, Qt::AlignRight}};
}

const QString kSignature = QStringLiteral("____________________ / ____________________ /");

}  // namespace

QStringList signatureLines()
{
    return {QStringLiteral("Председатель комиссии ") + kSignature, QStringLiteral("Члены комиссии ") + kSignature,
            QStringLiteral("Материально ответственное лицо ") + kSignature};
}

void QuantitySum::add(const QVariant& quantity)
{
    if (quantity.isNull()) {
        return;
    }
    const double value = quantity.toDouble();
    const double sum = m_sum + value;
    // The larger operand survives the addition, so subtracting from its side recovers what the
    // smaller one lost. Adding 1 to 1e16 leaves m_sum at 1e16 and puts 1 in m_error; a second 1
    // makes the error 2, and value() gives 1e16 + 2. The order of operations matters: compiler
    // options that let floating-point terms be regrouped, such as -ffast-math, could cancel the
    // correction to zero.
    m_error += std::fabs(m_sum) >= std::fabs(value) ? (m_sum - sum) + value : (value - sum) + m_sum;
    m_sum = sum;
}

CountSheet::CountSheet(GoodsSelection selection, const QDateTime& printed)
    : m_selection(std::move(selection)),
      m_printed(printed),
      m_columns(countColumns())
{}

QStringList CountSheet::titleLines() const
{
    return QStringList{QStringLiteral("Инвентаризационная опись"),
                       QStringLiteral("Составлена %1").arg(printedAt(m_printed))}
           + m_selection.describe();
}

QStringList CountSheet::takeRow()
{
    const PrintedProduct product = m_selection.takeProduct();
    const stock::GoodsFields& fields = m_selection.fields();
    ++m_lines;
    ++m_pageLines;
    m_quantity.add(product.kol);
    m_pageQuantity.add(product.kol);
    // The total has no column on this sheet and appears just in the closing line.
    m_total.add(product.total);
    return {QString::number(m_lines),
            fields.number->displayTextOf(product.number),
            fields.name->displayTextOf(product.name),
            fields.kol->displayTextOf(product.kol),
            fields.cena->displayTextOf(product.cena),
            QString(),
            QString()};
}

QStringList CountSheet::pageTotals()
{
    // Two empty cells put the line count under the name and the sum under the quantity on record.
    const QStringList cells{QString(), QString(), QStringLiteral("Итого по странице: %1").arg(m_pageLines),
                            m_selection.fields().kol->displayTextOf(m_pageQuantity.value())};
    // Cleared after the cells are built, for the next page; a second call for the same page would
    // print zeros.
    m_pageLines = 0;
    m_pageQuantity = QuantitySum();
    return cells;
}

QStringList CountSheet::closingLines()
{
    return QStringList{QStringLiteral("Всего по описи: %1, по учёту %2 кг на сумму %3")
                           .arg(m_lines)
                           .arg(m_selection.fields().kol->displayTextOf(m_quantity.value()), m_total.text())}
           + signatureLines();
}

}  // namespace report
