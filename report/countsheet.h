#pragma once

#include "goodslist.h"

namespace report {

// A sum of quantities that keeps the rounding error of each addition and adds it back
// (compensated summation): a column of millions of weights sums to the nearest double of its
// exact sum, where a plain running sum drifts.
class QuantitySum {
public:
    void add(const QVariant& quantity);
    double value() const { return m_sum + m_error; }

private:
    double m_sum = 0;
    double m_error = 0;
};

// The lines a count's commission and the person responsible for the stock sign.
QStringList signatureLines();

// The count sheet a stock count is made with: for each product of a selection its line number,
// article, name, quantity on record and price, with empty columns for the quantity counted and
// the difference; each page closes with its count of lines and quantity on record, the sheet
// with its totals and the lines the count's commission and the person responsible sign.
class CountSheet : public ReportSource {
public:
    CountSheet(GoodsSelection selection, const QDateTime& printed);

    QStringList titleLines() const override;
    const std::vector<ReportColumn>& columns() const override { return m_columns; }
    bool hasRow() override { return m_selection.hasProduct(); }
    QStringList takeRow() override;
    bool totalsEachPage() const override { return true; }
    QStringList pageTotals() override;
    QStringList closingLines() override;

private:
    GoodsSelection m_selection;
    QDateTime m_printed;
    std::vector<ReportColumn> m_columns;
    std::uint64_t m_lines = 0;
    std::uint64_t m_pageLines = 0;
    QuantitySum m_quantity;
    QuantitySum m_pageQuantity;
    MoneySum m_total{dataset::RegionalSettings::system()};
};

}  // namespace report
