#pragma once

#include "countsheet.h"
#include "milligrams.h"

#include <QVariant>

namespace report {

// One product of a stock count: its values as they stood when it was counted (null for a blank
// one) and the quantity counted.
struct CountedProduct {
    QVariant number;
    QVariant name;
    QVariant kol;
    QVariant cena;
    double counted = 0;
};

// The counted products of one count, read as the report needs them, never all at once.
class CountedProducts {
public:
    virtual ~CountedProducts() = default;
    // Whether another product follows, and the next one. Throw EngineError.
    virtual bool hasProduct() = 0;
    virtual CountedProduct takeProduct() = 0;
    // The title's lines naming the table and the count.
    virtual QStringList describe() const = 0;
};

// The differences report of a stock count: for each counted product whose counted quantity is
// not the one on record, its line number, article, name, the quantity on record and counted,
// and the shortage or the surplus in kilograms and in roubles (the difference times the price);
// closing with the totals of shortage and of surplus, each the exact sum of its printed column,
// and the lines to sign.
class CountDifferences : public ReportSource {
public:
    CountDifferences(std::unique_ptr<CountedProducts> products, const stock::GoodsFields& fields,
                     const QDateTime& printed);

    QStringList titleLines() const override;
    const std::vector<ReportColumn>& columns() const override { return m_columns; }
    bool hasRow() override;
    QStringList takeRow() override;
    QStringList closingLines() override;

private:
    std::unique_ptr<CountedProducts> m_products;
    const stock::GoodsFields& m_fields;
    QDateTime m_printed;
    std::vector<ReportColumn> m_columns;
    std::optional<CountedProduct> m_next;  // read ahead: the next product with a difference
    std::uint64_t m_lines = 0;
    Milligrams m_shortage;
    Milligrams m_surplus;
    MoneySum m_shortageValue{dataset::RegionalSettings::system()};
    MoneySum m_surplusValue{dataset::RegionalSettings::system()};
};

}  // namespace report
