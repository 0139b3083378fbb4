/*
 * Lays out the goods list and holds the column, date and money helpers that other reports share.
 * GoodsList draws products from its selection one by one; each takeRow() also advances the count
 * and total that closingLines() prints, so the closing must follow the last row. MoneySum adds
 * integers, not doubles, and makes text just at the end.
 */
#include "goodslist.h"

#include "exactcount.h"

#include <dataset/numberformat.h>
#include <stock/goodscolumns.h>

#include <stdexcept>

namespace report {

// A column's share of the width, by what it holds: names take the most, totals more than prices.
ReportColumn columnOf(const QString& title, engine::ColumnType type)
{
    switch (type) {
    case engine::ColumnType::String:
        return {title, 2, Qt::AlignLeft};
    case engine::ColumnType::AutoInc:
        return {title, 1, Qt::AlignRight};
    // Quantities and prices share the width returned after the switch.
    case engine::ColumnType::Float:
    case engine::ColumnType::Currency:
        break;
    }
    return {title, 1.5, Qt::AlignRight};
}

std::vector<ReportColumn> goodsColumns()
{
    std::vector<ReportColumn> columns;
    for (const stock::GoodsColumn& column : stock::kFileColumns) {
        columns.push_back(columnOf(QString::fromUtf8(column.title), column.type));
    }
    // The total is computed, not stored, so it is not among the file columns; takeRow() puts it
    // last to match.
    columns.push_back({QString::fromUtf8(stock::kTotalTitle), 1.8, Qt::AlignRight});
    return columns;
}

QString printedAt(const QDateTime& time)
{
    return time.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

void MoneySum::add(const QVariant& amount)
{
    if (amount.isNull()) {
        return;
    }
    // Rounding happens per amount, before adding, so the sum agrees with the printed figures and
    // not with their unrounded values.
    const auto shown = dataset::shownCurrencyCount(amount.toDouble(), m_settings);
    if (!shown) {
        // Thrown before the sum is touched, so a refused amount leaves the total as it was.
        throw std::overflow_error("Сумма слишком велика для отчёта");
    }
    m_tenThousandths += *shown;
}

QString MoneySum::text() const
{
    // The sign travels apart from the digits, because magnitudeDigits() gives none.
    return dataset::formatCurrencyDigits(m_tenThousandths < 0, magnitudeDigits(m_tenThousandths), m_settings);
}

GoodsList::GoodsList(GoodsSelection selection, const QDateTime& printed)
    : m_selection(std::move(selection)),
      m_printed(printed)
{}

QStringList GoodsList::titleLines() const
{
    return QStringList{QStringLiteral("Список товаров"), QStringLiteral("Напечатан %1").arg(printedAt(m_printed))}
           + m_selection.describe();
}

QStringList GoodsList::takeRow()
{
    const PrintedProduct product = m_selection.takeProduct();
    const stock::GoodsFields& fields = m_selection.fields();
    ++m_count;
    m_total.add(product.total);
    return {fields.number->displayTextOf(product.number), fields.name->displayTextOf(product.name),
            fields.kol->displayTextOf(product.kol), fields.cena->displayTextOf(product.cena),
            fields.vsego->displayTextOf(product.total)};
}

QStringList GoodsList::closingLines()
{
    return {QStringLiteral("Итого товаров: %1, на сумму %2").arg(m_count).arg(m_total.text())};
}

}  // namespace report
