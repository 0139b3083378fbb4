/*
 * Defines the goods table's fields on a dataset table and works out a record's total as quantity
 * times price. The definition hands back typed pointers to the fields it creates, while the
 * calculation reaches them by position, so the two must agree on the order.
 */
#include "goodstable.h"

#include "goodsschema.h"

#include <limits>

namespace stock {

namespace {

constexpr int kDisplayWidth = 12;

template <class F>
F* withWidth(F* field)
{
    field->setDisplayWidth(kDisplayWidth);
    return field;
}

}  // namespace

GoodsFields defineGoodsTable(dataset::Table& table)
{
    table.setDatabaseName(QString::fromLatin1(kDatabaseName));
    table.setTableName(QString::fromLatin1(kTableName));
    table.setIndexFieldNames(QStringLiteral("Number"));

    // The order of the addField calls must match the position constants: Kol, added third, is
    // index 2, Cena 3 and Vsego 4.
    GoodsFields fields{};
    fields.number = withWidth(table.addField<dataset::AutoIncField>(QStringLiteral("Number")));
    fields.number->setReadOnly(true);
    fields.name = withWidth(table.addField<dataset::StringField>(QStringLiteral("Name"), kNameSize));
    fields.name->setRequired(true);
    fields.kol = withWidth(table.addField<dataset::FloatField>(QStringLiteral("Kol")));
    fields.kol->setRequired(true);
    fields.cena = withWidth(table.addField<dataset::CurrencyField>(QStringLiteral("Cena")));
    fields.cena->setRequired(true);
    fields.vsego = withWidth(table.addField<dataset::CurrencyField>(QStringLiteral("Vsego")));
    fields.vsego->setCalculated(true);
    fields.vsego->setDisplayLabel(QStringLiteral("Всего"));
    return fields;
}

// Text that another program stored in a number column is no number: the total is none either
// (NaN, shown as such) rather than the 0 the text would read as.
QVariant multiplied(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull()) {
        return {};
    }
    // The type decides, not the content: even the text "12" gives NaN. Nulls are handled first, so
    // a null paired with text gives null. Two numbers such as 120.5 and 95.0 give 11447.5.
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return a.toDouble() * b.toDouble();
}

void calculateTotal(dataset::Table& table)
{
    table.field(kVsegoField)->setValue(multiplied(table.field(kKolField)->value(), table.field(kCenaField)->value()));
}

}  // namespace stock
