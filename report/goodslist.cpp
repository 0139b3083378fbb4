#include "goodslist.h"

#include <dataset/numberformat.h>

#include <stdexcept>

namespace report {

std::vector<ReportColumn> goodsColumns()
{
    return {{QStringLiteral("Артикул"), 1, Qt::AlignRight},
            {QStringLiteral("Наименование"), 2, Qt::AlignLeft},
            {QStringLiteral("Количество, кг"), 1.5, Qt::AlignRight},
            {QStringLiteral("Цена, руб"), 1.5, Qt::AlignRight},
            {QStringLiteral("Итого, руб"), 1.8, Qt::AlignRight}};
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
    const auto shown = dataset::shownCurrencyCount(amount.toDouble(), m_settings);
    if (!shown || __builtin_add_overflow(m_tenThousandths, *shown, &m_tenThousandths)) {
        throw std::overflow_error("Сумма слишком велика для отчёта");
    }
}

QString MoneySum::text() const
{
    return dataset::formatCurrencyCount(m_tenThousandths, m_settings);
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
