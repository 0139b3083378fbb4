#include "field.h"

#include "errors.h"
#include "numberformat.h"
#include "table.h"

namespace dataset {

namespace {

const RegionalSettings& settings()
{
    return RegionalSettings::system();
}

}  // namespace

Field::Field(Table* table, FieldType type, const QString& fieldName, int size)
    : m_table(table), m_type(type), m_fieldName(fieldName), m_size(size)
{
}

QString Field::displayName() const
{
    return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel;
}

Qt::Alignment Field::alignment() const
{
    return m_type == FieldType::String ? Qt::AlignLeft : Qt::AlignRight;
}

int Field::index() const
{
    return m_table->indexOf(this);
}

bool Field::canModify() const
{
    return !m_readOnly && !m_calculated && m_table->isActive() && m_table->canModify();
}

bool Field::isValidChar(QChar) const
{
    return true;
}

QVariant Field::value() const
{
    return m_table->fieldValue(index());
}

void Field::setValue(const QVariant& value)
{
    m_table->setFieldValue(index(), value);
}

void Field::setText(const QString& text)
{
    setValue(text.isEmpty() ? QVariant() : parseText(text));
}

void Field::focusControl()
{
    m_table->focusControl(this);
}

AutoIncField::AutoIncField(Table* table, const QString& fieldName) : Field(table, FieldType::AutoInc, fieldName) {}

QString AutoIncField::displayTextOf(const QVariant& value) const
{
    return value.isNull() ? QString() : QString::number(value.toLongLong());
}

QVariant AutoIncField::parseText(const QString& text) const
{
    const auto number = parseInteger(text);
    if (!number) {
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(text, displayName()));
    }
    return *number;
}

StringField::StringField(Table* table, const QString& fieldName, int size)
    : Field(table, FieldType::String, fieldName, size)
{
}

QString StringField::displayTextOf(const QVariant& value) const
{
    return value.toString();
}

QVariant StringField::parseText(const QString& text) const
{
    return text.left(size());
}

FloatField::FloatField(Table* table, const QString& fieldName) : FloatField(table, FieldType::Float, fieldName) {}

FloatField::FloatField(Table* table, FieldType type, const QString& fieldName) : Field(table, type, fieldName) {}

bool FloatField::isValidChar(QChar ch) const
{
    return ch.isDigit() || ch == QLatin1Char('+') || ch == QLatin1Char('-') || ch == QLatin1Char('E')
           || ch == QLatin1Char('e') || ch == settings().decimalSeparator;
}

QString FloatField::displayTextOf(const QVariant& value) const
{
    return value.isNull() ? QString() : formatGeneral(value.toDouble(), settings());
}

QVariant FloatField::parseText(const QString& text) const
{
    const auto number = parseFloat(text, settings());
    if (!number) {
        throw ConvertError(
            QStringLiteral("'%1' is not a valid floating point value for field '%2'").arg(text, displayName()));
    }
    return *number;
}

CurrencyField::CurrencyField(Table* table, const QString& fieldName)
    : FloatField(table, FieldType::Currency, fieldName)
{
}

QString CurrencyField::displayTextOf(const QVariant& value) const
{
    return value.isNull() ? QString() : formatCurrency(value.toDouble(), settings());
}

QString CurrencyField::editTextOf(const QVariant& value) const
{
    return value.isNull() ? QString() : formatFixed(value.toDouble(), settings().currencyDecimals, settings());
}

}  // namespace dataset
