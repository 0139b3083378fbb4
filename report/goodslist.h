#pragma once

#include "goodsselection.h"
#include "reportsource.h"

#include <dataset/regionalsettings.h>
#include <engine/tabledef.h>

#include <QDateTime>

#include <cstdint>

namespace report {

// The columns of the goods as the grid shows them, headed as there.
std::vector<ReportColumn> goodsColumns();
// One of them, its width and alignment by what it holds.
ReportColumn columnOf(const QString& title, engine::ColumnType type);
// "04.01.2027 14:05", as the titles date a report.
QString printedAt(const QDateTime& time);

// An exact sum of amounts in the currency: each added as its text shows it (to the places
// shown, rounded half-up), counted in whole ten-thousandths, so that the sum is what adding
// up the printed column gives, in any order and at any length, with no rounding drift. The
// count is 128 bits wide: ten million goods of hundreds of millions each overflow 64.
class MoneySum {
public:
    explicit MoneySum(const dataset::RegionalSettings& settings) : m_settings(settings) {}
    // Adds an amount; a blank one adds nothing. Throws std::overflow_error with the text a
    // report shows for an amount beyond the currency's range (922 337 203 685 477 and more).
    void add(const QVariant& amount);
    QString text() const;

private:
    const dataset::RegionalSettings& m_settings;
    __int128 m_tenThousandths = 0;
};

// The goods list: the products of a selection in the grid's columns and formats, titled with
// the table, the date, the ordering and the range, closing with the count of products and
// their total value.
class GoodsList : public ReportSource {
public:
    GoodsList(GoodsSelection selection, const QDateTime& printed);

    QStringList titleLines() const override;
    const std::vector<ReportColumn>& columns() const override { return m_columns; }
    bool hasRow() override { return m_selection.hasProduct(); }
    QStringList takeRow() override;
    QStringList closingLines() override;
    // The products listed so far.
    std::uint64_t count() const { return m_count; }

private:
    GoodsSelection m_selection;
    QDateTime m_printed;
    std::vector<ReportColumn> m_columns = goodsColumns();
    std::uint64_t m_count = 0;
    MoneySum m_total{dataset::RegionalSettings::system()};
};

}  // namespace report
