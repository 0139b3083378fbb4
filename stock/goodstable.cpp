/*
 * Sets up a dataset table for the goods and works out the total of a record. `defineGoodsTable`
 * adds the field objects in the order `calculateTotal` relies on, since that handler finds
 * quantity, price and total by position.
 */
#include "goodstable.h"

#include "goodsschema.h"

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

    GoodsFields fields{};
    fields.number = withWidth(table.addField<dataset::AutoIncField>(QStringLiteral("Number")));
    fields.number->setReadOnly(true);
    fields.name = withWidth(table.addField<dataset::StringField>(QStringLiteral("Name"), kNameSize));
    fields.name->setRequired(true);
    fields.kol = withWidth(table.addField<dataset::FloatField>(QStringLiteral("Kol")));
    fields.kol->setRequired(true);
    fields.cena = withWidth(table.addField<dataset::CurrencyField>(QStringLiteral("Cena")));
    fields.cena->setRequired(true);
    // Vsego is no column of the stored table, so it is marked calculated and gets its value from
    // `calculateTotal`.
    fields.vsego = withWidth(table.addField<dataset::CurrencyField>(QStringLiteral("Vsego")));
    fields.vsego->setCalculated(true);
    fields.vsego->setDisplayLabel(QStringLiteral("Всего"));
    return fields;
}

QVariant multiplied(const QVariant& a, const QVariant& b)
{
    // A record without a quantity or a price thus gets an empty total rather than zero; 2.5 times
    // 10 gives 25.
    if (a.isNull() || b.isNull()) {
        return {};
    }
    return a.toDouble() * b.toDouble();
}

void calculateTotal(dataset::Table& table)
{
    table.field(kVsegoField)->setValue(multiplied(table.field(kKolField)->value(), table.field(kCenaField)->value()));
}

}  // namespace stock
