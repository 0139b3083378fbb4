/*
 * Turns a stream of counted products into report rows, passing over those whose counted quantity
 * equals the one on record. Hence hasRow() does the reading: it pulls products until one differs
 * and parks it in m_next, which takeRow() then prices, prints and adds to the running totals.
 * Quantities are compared and summed as whole milligrams, money through MoneySum. closingLines()
 * prints the totals gathered so far, so it belongs after the last takeRow().
 */
#include "countdifferences.h"

#include <stock/goodscolumns.h>

namespace report {

namespace {

// Nine columns on an upright page: each as wide as its heading needs, the name taking the rest.
std::vector<ReportColumn> differenceColumns()
{
    const auto title = [](std::size_t column) { return QString::fromUtf8(stock::kFileColumns[column].title); };
    const auto figure = [](const char* title, double width) {
        return ReportColumn{QString::fromUtf8(title), width, Qt::AlignRight};
    };
    // The order here must match the cells takeRow() builds: five describing the product, then the
    // shortage pair, then the surplus pair.
    return {figure("№", 0.5),
            figure(stock::kFileColumns[0].title, 1.0),
            {title(1), 1.7, Qt::AlignLeft},
            figure("По учёту, кг", 1.5),
            figure("Факт, кг", 1.2),
            figure("Недостача, кг", 1.6),
            figure("Недостача, руб", 1.75),
            figure("Излишек, кг", 1.4),
            figure("Излишек, руб", 1.75)};
}

// The quantity on record as a count compares it: a blank one is none.
Milligrams onRecord(const CountedProduct& product)
{
    // With nothing on record, a count of 5 kg is a surplus of 5 kg, and a count of 0 is no
    // difference.
    return product.kol.isNull() ? Milligrams() : Milligrams::of(product.kol.toDouble());
}

Milligrams difference(const CountedProduct& product)
{
    // Negative for a shortage: 10.5 on record and 10.2 counted give 10200000 - 10500000 = -300000
    // mg.
    return Milligrams::of(product.counted) - onRecord(product);
}

}  // namespace

CountDifferences::CountDifferences(std::unique_ptr<CountedProducts> products, const stock::GoodsFields& fields,
                                   const QDateTime& printed)
    : m_products(std::move(products)),
      m_fields(fields),
      m_printed(printed),
      m_columns(differenceColumns())
{}

QStringList CountDifferences::titleLines() const
{
    return QStringList{QStringLiteral("Ведомость расхождений"),
                       QStringLiteral("Составлена %1").arg(printedAt(m_printed))}
           + m_products->describe();
}

bool CountDifferences::hasRow()
{
    // A product already parked ends the loop at once, so repeated calls neither skip a product nor
    // read further.
    while (!m_next && m_products->hasProduct()) {
        CountedProduct product = m_products->takeProduct();
        // Tested in milligrams, as doubles could differ by noise alone: 0.30000000000000004 and
        // 0.3 both become 300000 and make no row.
        if (!difference(product).isZero()) {
            m_next = std::move(product);
        }
    }
    return m_next.has_value();
}

// A shortage is counted below the record, a surplus above it; each is priced at the product's
// price and printed in its own columns, the other two left empty.
QStringList CountDifferences::takeRow()
{
    Q_ASSERT(m_next);
    const CountedProduct product = std::move(*m_next);
    // Moving out of an optional leaves it engaged; without the reset hasRow() would offer the
    // emptied product again.
    m_next.reset();
    const dataset::RegionalSettings& settings = dataset::RegionalSettings::system();
    // The sign is dropped for printing, as the choice of columns already tells shortage from
    // surplus; the direction is therefore taken from the difference again below.
    const Milligrams kg = difference(product).magnitude();
    const QVariant value = stock::multiplied(kg.kilograms(), product.cena);
    const bool shortage = difference(product).isNegative();
    (shortage ? m_shortage : m_surplus) += kg;
    (shortage ? m_shortageValue : m_surplusValue).add(value);
    // Lines are numbered as rows are taken, so products without a difference leave no gaps, and
    // m_lines ends as the count closingLines() prints.
    QStringList row{QString::number(++m_lines), m_fields.number->displayTextOf(product.number),
                    m_fields.name->displayTextOf(product.name), m_fields.kol->displayTextOf(product.kol),
                    m_fields.kol->displayTextOf(product.counted)};
    const QStringList amounts{kg.text(settings), m_fields.vsego->displayTextOf(value)};
    return shortage ? row + amounts + QStringList{QString(), QString()}
                    : row + QStringList{QString(), QString()} + amounts;
}

QStringList CountDifferences::closingLines()
{
    const dataset::RegionalSettings& settings = dataset::RegionalSettings::system();
    return QStringList{
               QStringLiteral("Товаров с расхождениями: %1").arg(m_lines),
               QStringLiteral("Недостача: %1 кг на сумму %2").arg(m_shortage.text(settings), m_shortageValue.text()),
               QStringLiteral("Излишек: %1 кг на сумму %2").arg(m_surplus.text(settings), m_surplusValue.text())}
           + signatureLines();
}

}  // namespace report
