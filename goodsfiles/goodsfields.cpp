/*
 * Interprets the header and the fields of a goods file. GoodsHeader finds the separator and the
 * columns by trying to split the line; NumberStyle::of derives from that header and the regional
 * settings how numbers are written, and readNumber rewrites a field in that style as plain C text
 * before converting it. markedName and unmarkedName are a pair: what one adds for a spreadsheet
 * the other takes off, so they have to change together.
 */
#include "goodsfields.h"

#include "csvrecords.h"

#include <engine/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Counted in QChars; longer fields are cut in messages.
constexpr int kQuotedCharacters = 40;
const QString kFormulaStarts = QStringLiteral("=+-@\t\r");

bool isSign(QChar ch)
{
    return ch == QLatin1Char('+') || ch == QLatin1Char('-');
}

// Takes a currency symbol of `symbols` off either end of `text`, once.
void takeSymbol(QString& text, const QStringList& symbols)
{
    // The first symbol that fits ends the search. A second one, as in "5 ₽ ₽", stays in the text
    // and makes the number unreadable.
    for (const QString& symbol : symbols) {
        if (text.startsWith(symbol)) {
            text = text.mid(symbol.size()).trimmed();
            return;
        }
        if (text.endsWith(symbol)) {
            text.chop(symbol.size());
            text = text.trimmed();
            return;
        }
    }
}

// Takes one sign and a currency symbol off either end of `text`; false for a second sign.
bool takeSignAndSymbol(QString& text, const QStringList& symbols, QString& sign)
{
    text = text.trimmed();
    if (!text.isEmpty() && isSign(text.front())) {
        sign = text.front();
        text = text.mid(1).trimmed();
    }
    takeSymbol(text, symbols);
    // The sign may also follow the symbol: "-₽5" gives its sign above, "₽-5" here.
    if (sign.isEmpty() && !text.isEmpty() && isSign(text.front())) {
        sign = text.front();
        text = text.mid(1);
    }
    // "--5" and "-₽-5" still begin with a sign here and are refused. Empty text passes; readNumber
    // refuses it for lack of digits.
    return text.isEmpty() || !isSign(text.front());
}

bool isGroupMark(QChar ch, const NumberStyle& style)
{
    // A ";" header sets a decimal comma even where the locale groups thousands by commas. The
    // decimal mark wins then and nothing groups, so "1,5" stays one and a half.
    if (style.grouping.isEmpty() || style.grouping.front() == style.decimalMark) {
        return false;
    }
    // If the grouping is a space, any kind of space will do, since a file may hold plain spaces
    // where the locale has a no-break one.
    return style.grouping.front().isSpace() ? ch.isSpace() : ch == style.grouping.front();
}

// The integer digits: grouped by threes after the first group, or not grouped at all.
bool takeIntegerDigits(const QString& text, int& at, const NumberStyle& style, std::string& digits)
{
    // `group` counts the digits since the last mark. The first group may have one to three, later
    // ones exactly three: "1 234 567" passes, "12 34" ends on a group of two and fails. In "1234
    // 567" the space comes after four digits, so the loop stops there and the caller finds text
    // left over.
    int group = 0;
    bool grouped = false;
    for (; at < text.size(); ++at) {
        const QChar ch = text.at(at);
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
            digits += static_cast<char>(ch.unicode());
            ++group;
        } else if (isGroupMark(ch, style) && group > 0 && (grouped ? group == 3 : group <= 3)) {
            grouped = true;
            group = 0;
        } else {
            break;
        }
    }
    return !grouped || group == 3;
}

bool isDecimalMark(QChar ch, const NumberStyle& style)
{
    // With a decimal comma a point is accepted too, so "12.5" reads as 12.5, unless points group
    // thousands: then "1.234" is 1234.
    return ch == style.decimalMark
           || (style.decimalMark == QLatin1Char(',') && ch == QLatin1Char('.') && !isGroupMark(ch, style));
}

// The fraction after a decimal mark, and an exponent where "E" or "e" begins one, as C text.
// Counts the fraction's digits.
bool takeFractionAndExponent(const QString& text, int at, const NumberStyle& style, std::string& number,
                             int& fractionDigits)
{
    // QChar::isDigit also accepts digits of other scripts; the bound keeps to ASCII, which the
    // cast to char needs.
    const auto isDigit = [&](int i) { return i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; };
    if (at < text.size() && isDecimalMark(text.at(at), style)) {
        number += '.';
        for (++at; isDigit(at); ++at, ++fractionDigits) {
            number += static_cast<char>(text.at(at).unicode());
        }
    }
    if (at < text.size() && (text.at(at) == QLatin1Char('e') || text.at(at) == QLatin1Char('E'))) {
        number += 'e';
        // What follows the "e" is copied unchecked as long as it is ASCII; from_chars in
        // readNumber judges it, and "1e5x" fails there because the x is left over.
        for (++at; at < text.size() && text.at(at).unicode() < 128; ++at) {
            number += static_cast<char>(text.at(at).unicode());
        }
    }
    return at == text.size();
}

// How locales write the rouble's sign, and how a spreadsheet writes it in Windows-1251, which
// lacks "₽": its abbreviations, or a question mark for the character it could not save.
const QStringList kRoubleSymbols = {QStringLiteral("₽"), QStringLiteral("руб."), QStringLiteral("руб"),
                                    QStringLiteral("р.")};
const QStringList kRoubleIn1251 = {QStringLiteral("руб."), QStringLiteral("р."), QStringLiteral("?")};
const QString kRussianGrouping = QString(QChar(0x00A0));

bool sameName(const std::string& field, const char* name)
{
    return QString::fromUtf8(field).trimmed().compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0;
}

std::optional<std::size_t> columnOf(const std::vector<std::string>& header, const stock::GoodsColumn& column)
{
    // If a header names a column twice, the first field counts.
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (sameName(header[i], column.name) || sameName(header[i], column.title)) {
            return i;
        }
    }
    return std::nullopt;
}

// The order matters: GoodsHeader::of takes the first separator that yields the columns needed, and
// on a tie in its error message the earliest one too.
const std::vector<char> kSeparators = {';', ',', '\t'};

std::size_t columnsFound(const std::vector<std::string>& fields)
{
    std::size_t found = 0;
    for (const stock::GoodsColumn& column : stock::kFileColumns) {
        found += columnOf(fields, column).has_value() ? 1 : 0;
    }
    return found;
}

// The first column `use` needs that `header` lacks; none when it has them all. A delivery names
// its products by article or by name, a count by article.
const stock::GoodsColumn* missingColumn(const GoodsHeader& header, GoodsUse use)
{
    const auto& columns = header.columns;
    std::size_t i = stock::kFirstTypedColumn;
    if (use != GoodsUse::Import) {
        // A delivery headed "Name,Kol" is complete, while a count with that header lacks the
        // article. A delivery with neither article nor name is told that the name is missing.
        const std::size_t naming = use == GoodsUse::Count || columns[0] ? 0 : i;
        return !columns[naming]             ? &stock::kFileColumns[naming]
               : !columns[stock::kKolField] ? &stock::kFileColumns[stock::kKolField]
                                            : nullptr;
    }
    // The search starts behind the article number, so an import may do without that column.
    while (i < columns.size() && columns[i]) {
        ++i;
    }
    return i < columns.size() ? &stock::kFileColumns[i] : nullptr;
}

GoodsHeader headerOf(const std::vector<std::string>& fields, char separator)
{
    GoodsHeader header{separator, fields.size(), {}, false, false};
    for (std::size_t i = 0; i < stock::kFileColumns.size(); ++i) {
        const stock::GoodsColumn& column = stock::kFileColumns[i];
        header.columns[i] = columnOf(fields, column);
        // One column headed by its title instead of its name is enough to make the whole header
        // Russian, which changes how NumberStyle::of reads numbers.
        header.russian = header.russian || (header.columns[i] && sameName(fields[*header.columns[i]], column.title));
    }
    return header;
}

std::optional<GoodsHeader> headerWith(const std::string& line, char separator, GoodsUse use)
{
    GoodsHeader header = headerOf(fieldsOf(line, separator), separator);
    if (missingColumn(header, use) != nullptr) {
        return std::nullopt;
    }
    // Has to look at the raw line: fieldsOf has already converted its fields to UTF-8.
    header.windows1251 = !engine::isValidUtf8(line);
    return header;
}

std::string noColumnText(const stock::GoodsColumn& missing)
{
    return std::string("the header has no column ") + missing.name + " (nor " + missing.title + ")";
}

std::string separatorName(char separator)
{
    return separator == '\t' ? "a tab" : std::string("'") + separator + "'";
}

}  // namespace

NumberStyle NumberStyle::of(const GoodsHeader& header, const dataset::RegionalSettings& locale)
{
    NumberStyle style{header.separator == ';' || header.russian ? QLatin1Char(',') : locale.decimalSeparator,
                      header.russian ? kRussianGrouping : locale.thousandSeparator,
                      {}};
    // An empty symbol would fit any text in takeSymbol and end the search before a real one is
    // tried.
    if (!locale.currencySymbol.isEmpty()) {
        style.currencySymbols << locale.currencySymbol;
    }
    if (header.windows1251 && kRoubleSymbols.contains(locale.currencySymbol)) {
        style.currencySymbols << kRoubleIn1251;
    }
    return style;
}

// With a Russian header and "₽" as the currency, "-1 234,50 ₽" loses its sign and symbol, becomes
// "-1234.50" and reads as -1234.5. A plus is dropped, since from_chars does not accept one.
std::optional<double> readNumber(const std::string& field, const NumberStyle& style)
{
    QString text = QString::fromUtf8(field);
    QString sign;
    if (!takeSignAndSymbol(text, style.currencySymbols, sign)) {
        return std::nullopt;
    }
    std::string number = sign == QLatin1String("-") ? "-" : "";
    const std::size_t signLength = number.size();
    int at = 0;
    int fractionDigits = 0;
    if (!takeIntegerDigits(text, at, style, number)) {
        return std::nullopt;
    }
    // Digits are needed on at least one side of the decimal mark: ",5" is 0.5, but a lone "-", ","
    // or "e5" is no number.
    const bool integerDigits = number.size() > signLength;
    if (!takeFractionAndExponent(text, at, style, number, fractionDigits) || (!integerDigits && fractionDigits == 0)) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Refuses text left over after the number and values beyond a double's range, such as "1e999".
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A name that already looks marked gets a second apostrophe, so that unmarkedName restores it:
// "=1" goes out as "'=1", and "'=1" as "''=1". "'abc" needs none, because unmarkedName leaves an
// apostrophe before an ordinary letter alone.
std::string markedName(const std::string& name)
{
    const QString text = QString::fromUtf8(name);
    const bool formula = !text.isEmpty() && kFormulaStarts.contains(text.front());
    const bool apostrophe = text.size() > 1 && text.front() == QLatin1Char('\'')
                            && (kFormulaStarts.contains(text.at(1)) || text.at(1) == QLatin1Char('\''));
    return formula || apostrophe ? "'" + name : name;
}

std::string unmarkedName(const std::string& field)
{
    const QString text = QString::fromUtf8(field);
    const bool marked = text.size() > 1 && text.front() == QLatin1Char('\'')
                        && (kFormulaStarts.contains(text.at(1)) || text.at(1) == QLatin1Char('\''));
    return marked ? field.substr(1) : field;
}

std::string quotedField(const std::string& field)
{
    // Cutting by QChar instead of by byte keeps a Cyrillic letter whole.
    const QString text = QString::fromUtf8(field);
    return "'"
           + (text.size() > kQuotedCharacters ? text.left(kQuotedCharacters) + QStringLiteral("…") : text).toStdString()
           + "'";
}

GoodsHeader GoodsHeader::of(const std::string& line, std::optional<char> separator, GoodsUse use)
{
    const std::vector<char> tried = separator ? std::vector<char>{*separator} : kSeparators;
    for (char candidate : tried) {
        if (const auto header = headerWith(line, candidate, use)) {
            return *header;
        }
    }
    // Told against the fields the separator that names the most columns splits the line into.
    const auto found = [&](char candidate) { return columnsFound(fieldsOf(line, candidate)); };
    // With a forced separator this is that one; otherwise max_element gives the first of equals.
    const char best =
        *std::max_element(tried.begin(), tried.end(), [&](char a, char b) { return found(a) < found(b); });
    // missingColumn cannot return null here, because `best` is among the separators that
    // headerWith has just turned down for this line.
    std::string why = "line 1: " + noColumnText(*missingColumn(headerOf(fieldsOf(line, best), best), use));
    for (char other : kSeparators) {
        // The hint is for a forced separator only; without one, all the others have been tried
        // already.
        if (separator && other != *separator && headerWith(line, other, use)) {
            why += "; its fields are separated by " + separatorName(other);
        }
    }
    throw GoodsFileError(why);
}

GoodsHeader GoodsHeader::ofTitles(const std::vector<std::string>& titles, GoodsUse use, const std::string& place)
{
    // The titles are already split, so the separator only fills the field. It must not be ";",
    // which NumberStyle::of takes as a sign of decimal commas.
    const GoodsHeader header = headerOf(titles, ',');
    if (const stock::GoodsColumn* missing = missingColumn(header, use)) {
        throw GoodsFileError(place + ": " + noColumnText(*missing));
    }
    return header;
}
