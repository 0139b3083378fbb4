/*
 * Turns column values into text and back, and sets how a stored engine value becomes the value a
 * program sees. Typed text is parsed by the concrete field class and the result is handed to the
 * table, which holds the records; a field keeps only its definition and asks the table for its
 * value on each read. Display and edit text take separate paths, so what is shown may be decorated
 * while what is edited stays readable by the parser. Blank is a null QVariant throughout, and most
 * conversions test for it first, because Qt would otherwise turn it into 0.
 */
#include "field.h"

#include "errors.h"
#include "numberformat.h"
#include "table.h"

#include <algorithm>

namespace dataset {

namespace {

const RegionalSettings& settings()
{
    return RegionalSettings::system();
}

// What a number field shows for a value that is no number: text another program put into the
// column, which would otherwise read as 0.
const QString kInvalidValueText = QStringLiteral("неверное значение");

// A null value also counts as a number here, so callers that must tell blank apart test isNull()
// first.
bool isNumber(const QVariant& value)
{
    return value.typeId() != QMetaType::QString;
}

// The embeddings and overrides that reorder the text after them (LRE, RLE, LRO, RLO) and the
// isolates (LRI, RLI, FSI).
bool opensDirection(QChar ch)
{
    const char16_t c = ch.unicode();
    // U+202C lies inside the first range but closes an embedding instead of opening one, hence the
    // exclusion.
    return (c >= 0x202A && c <= 0x202E && c != 0x202C) || (c >= 0x2066 && c <= 0x2068);
}

bool isDirectionControl(QChar ch)
{
    const char16_t c = ch.unicode();
    return opensDirection(ch) || c == 0x202C || c == 0x2069 || c == 0x200E || c == 0x200F || c == 0x061C;
}

// A control character (which no edit box takes, but another program may store: a NUL, a line
// feed) shown as the replacement character "�" rather than as nothing or as a break in the row.
// (The symbols of the control characters themselves, "␀", are in none of the usual fonts.)
QString withControlsShown(QString text)
{
    for (QChar& ch : text) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) {
            ch = QChar::ReplacementCharacter;
        }
    }
    return text;
}

// Text holding bidirectional controls, shown so that they reorder nothing: each embedding or
// override is closed at once (an isolate likewise), and the whole is isolated from what stands
// beside it. The characters stay, so that the text is still all there.
QString withDirectionsIsolated(const QString& text)
{
    if (std::none_of(text.begin(), text.end(), isDirectionControl)) {
        return text;
    }
    QString shown = QChar(0x2068);
    for (const QChar ch : text) {
        shown += ch;
        if (opensDirection(ch)) {
            // Isolates need U+2069 as their closer, embeddings and overrides U+202C. An override
            // U+202E thus becomes the pair U+202E U+202C with nothing between them to reorder.
            shown += QChar(ch.unicode() >= 0x2066 ? 0x2069 : 0x202C);
        }
    }
    return shown + QChar(0x2069);
}

}  // namespace

int characterCount(const QString& text)
{
    int count = 0;
    for (int i = 0; i < text.size(); ++i) {
        // The low half of a surrogate pair adds nothing, while a lone surrogate counts as one
        // character. The letter "a" followed by one pair is three units but two characters.
        count += text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate() ? 0 : 1;
    }
    return count;
}

QString leftCharacters(const QString& text, int count)
{
    int units = 0;
    for (int taken = 0; taken < count && units < text.size(); ++taken) {
        // Pairs are recognised by the same rule as in characterCount, so the result never counts
        // more than `count` characters. With "a", a pair and "b", a count of 2 takes three units.
        const bool pair =
            text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return text.left(units);
}

Field::Field(Table* table, FieldType type, const QString& fieldName, int size)
    : m_table(table),
      m_type(type),
      m_fieldName(fieldName),
      m_size(size)
{}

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
    return !m_readOnly && !m_calculated && m_table->isActive() && m_table->canModify()
           && m_table->canChangeField(*this);
}

bool Field::isValidChar(QChar) const
{
    return true;
}

bool Field::fitsText(const QString& text) const
{
    // Only string fields have a meaningful size; the others carry 0 and would refuse all text if
    // they were checked.
    if (m_type == FieldType::String && characterCount(text) > m_size) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [this](QChar ch) { return isValidChar(ch); });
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
    // Parsing comes first, so a ConvertError leaves before anything is written to the record.
    setValue(valueOfText(text));
}

QVariant Field::valueOfText(const QString& text) const
{
    // Only truly empty text is blank. Spaces alone go to the parser, which rejects them for number
    // fields and keeps them for strings.
    return text.isEmpty() ? QVariant() : parseText(text);
}

void Field::focusControl()
{
    m_table->focusControl(this);
}

QVariant Field::fromStored(const engine::Value& stored) const
{
    if (const auto* text = std::get_if<std::string>(&stored)) {
        return QString::fromStdString(*text);
    }
    if (const auto* real = std::get_if<double>(&stored)) {
        return *real;
    }
    // Integers are widened to double so that number fields deal with one numeric type;
    // AutoIncField narrows them again in its own override.
    if (const auto* integer = std::get_if<std::int64_t>(&stored)) {
        return static_cast<double>(*integer);
    }
    return {};
}

engine::Value Field::toStored(const QVariant& value) const
{
    if (value.isNull()) {
        return {};
    }
    if (value.typeId() == QMetaType::QString) {
        return value.toString().toStdString();
    }
    return value.toDouble();
}

AutoIncField::AutoIncField(Table* table, const QString& fieldName) : Field(table, FieldType::AutoInc, fieldName)
{}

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

QVariant AutoIncField::normalised(const QVariant& value) const
{
    return value.isNull() ? QVariant() : QVariant(value.toInt());
}

QVariant AutoIncField::fromStored(const engine::Value& stored) const
{
    const QVariant value = Field::fromStored(stored);
    // The base class yields a double for stored reals and integers alike, which becomes an int
    // here. Text and blank pass through untouched.
    return value.typeId() == QMetaType::Double ? normalised(value) : value;
}

engine::Value AutoIncField::toStored(const QVariant& value) const
{
    return value.isNull() ? engine::Value() : engine::Value(static_cast<std::int64_t>(value.toLongLong()));
}

engine::Value AutoIncField::keyFor(const QVariant& given) const
{
    if (given.typeId() != QMetaType::QString) {
        return toStored(given);
    }
    // Text keys go through parseText, not normalised(), so "$1F" is read as 31 and "abc" throws
    // instead of silently searching for 0.
    const QString text = given.toString();
    return text.isEmpty() ? engine::Value() : toStored(parseText(text));
}

StringField::StringField(Table* table, const QString& fieldName, int size)
    : Field(table, FieldType::String, fieldName, size)
{}

QString StringField::displayTextOf(const QVariant& value) const
{
    return withDirectionsIsolated(withControlsShown(value.toString()));
}

QString StringField::editTextOf(const QVariant& value) const
{
    return value.toString();
}

QVariant StringField::parseText(const QString& text) const
{
    return normalised(text);
}

QVariant StringField::normalised(const QVariant& value) const
{
    // Text that is too long is cut without an error, by whole characters; fitsText is the check
    // that refuses it beforehand.
    return value.isNull() ? QVariant() : QVariant(leftCharacters(value.toString(), size()));
}

FloatField::FloatField(Table* table, const QString& fieldName) : FloatField(table, FieldType::Float, fieldName)
{}

FloatField::FloatField(Table* table, FieldType type, const QString& fieldName) : Field(table, type, fieldName)
{}

bool FloatField::isValidChar(QChar ch) const
{
    // Characters are judged one at a time, without regard to order: "1-2" passes here and is
    // refused later by parseText.
    return ch.isDigit() || ch == QLatin1Char('+') || ch == QLatin1Char('-') || ch == QLatin1Char('E')
           || ch == QLatin1Char('e') || ch == settings().decimalSeparator;
}

QString FloatField::displayTextOf(const QVariant& value) const
{
    if (value.isNull()) {
        return {};
    }
    return isNumber(value) ? formatGeneral(value.toDouble(), settings()) : kInvalidValueText;
}

QString FloatField::editTextOf(const QVariant& value) const
{
    // Blank takes the first branch and comes out as empty text.
    return isNumber(value) ? displayTextOf(value) : value.toString();
}

QVariant FloatField::parseText(const QString& text) const
{
    const auto number = parseFloat(text, settings());
    // Malformed text and numbers too large for a double both end here, such as 1E400; one too
    // small, such as 1E-400, reads as 0.
    if (!number) {
        throw ConvertError(
            QStringLiteral("'%1' is not a valid floating point value for field '%2'").arg(text, displayName()));
    }
    return *number;
}

QVariant FloatField::normalised(const QVariant& value) const
{
    return value.isNull() ? QVariant() : QVariant(value.toDouble());
}

CurrencyField::CurrencyField(Table* table, const QString& fieldName) : FloatField(table, FieldType::Currency, fieldName)
{}

QString CurrencyField::displayTextOf(const QVariant& value) const
{
    if (value.isNull()) {
        return {};
    }
    return isNumber(value) ? formatCurrency(value.toDouble(), settings()) : kInvalidValueText;
}

QString CurrencyField::editTextOf(const QVariant& value) const
{
    if (value.isNull() || !isNumber(value)) {
        return value.toString();
    }
    // No symbol or thousand separators are added, since parseFloat accepts neither. With two
    // decimals and a point as separator, 1234.5 is edited as "1234.50", and 0.125 as "0.13", so
    // reading the text back can give a rounded amount.
    return formatFixed(value.toDouble(), settings().currencyDecimals, settings());
}

}  // namespace dataset
