#include "numberformat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace dataset {

namespace {

const RegionalSettings kDefaults;

// Values below 0.0001 are shown in scientific notation by the general format.
constexpr std::int64_t kMinFixedPointPosition = -3;
// Digits that make any double's text read back as that double.
constexpr int kRoundTripDigits = 17;
// Below this no rounding to 15 digits or more reaches beyond the largest double.
constexpr double kNearLargestDouble = 1e308;
// Large enough that capping a typed exponent never changes the outcome.
constexpr std::int64_t kExponentCap = 1'000'000'000'000;
// Currency values are counts of ten-thousandths; the largest such count has 19 digits.
constexpr std::int64_t kCurrencyScaleDigits = 4;
constexpr std::int64_t kMaxCurrencyDigits = 19;
// The most whole digits an amount of money is shown with in full: those a double keeps.
constexpr std::int64_t kCurrencyFixedDigits = 15;
constexpr std::uint64_t kMaxHexInteger = 0xFFFF'FFFF;
// Integer digits are read up to this, beyond any 32-bit value.
constexpr std::uint64_t kIntegerDigitsCap = 0x1'0000'0000;

// '$' stands for the symbol, '1' for the amount.
constexpr std::array<const char*, 4> kPositivePatterns = {"$1", "1$", "$ 1", "1 $"};
// Indexed by negCurrencyFormat, so the order of the entries matters. The minus or the parentheses
// come from the pattern, which is why formatCurrency does not call withSign.
constexpr std::array<const char*, 16> kNegativePatterns = {"($1)", "-$1",  "$-1",   "$1-",  "(1$)", "-1$",
                                                           "1-$",  "1$-",  "-1 $",  "-$ 1", "1 $-", "$ 1-",
                                                           "$ -1", "1- $", "($ 1)", "(1 $)"};

// A number as decimal digits: its value is 0.digits × 10^pointPosition. Normalized digits have
// no leading or trailing zeros, and zero has no digits and no sign.
struct DecimalNumber {
    bool negative = false;
    std::string digits;
    std::int64_t pointPosition = 0;

    bool isZero() const { return digits.empty(); }
    int digitAt(std::int64_t index) const
    {
        // Positions outside the stored digits read as 0, so callers may walk past the end or pass
        // a negative index.
        return index >= 0 && index < std::int64_t(digits.size()) ? digits[index] - '0' : 0;
    }
};

void normalize(DecimalNumber& number)
{
    // "007,50" arrives as digits 00750 with the point at 3 and leaves as 75 with the point at 1,
    // still 7.5. Dropping leading zeros moves the point, dropping trailing ones does not.
    const auto firstSignificant = number.digits.find_first_not_of('0');
    if (firstSignificant == std::string::npos) {
        number = DecimalNumber();
        return;
    }
    number.digits.erase(number.digits.find_last_not_of('0') + 1);
    number.digits.erase(0, firstSignificant);
    number.pointPosition -= std::int64_t(firstSignificant);
}

class TextCursor {
public:
    explicit TextCursor(const QString& text) : m_text(text) {}

    bool atEnd() const { return m_position >= m_text.size(); }
    QChar peek(qsizetype offset = 0) const
    {
        // Past the end a null character comes back, which is no digit in either base, so digit
        // loops stop there without an end check of their own.
        return m_position + offset < m_text.size() ? m_text[m_position + offset] : QChar();
    }
    void advance(qsizetype count = 1) { m_position += count; }
    bool accept(QChar c)
    {
        if (atEnd() || peek() != c) {
            return false;
        }
        advance();
        return true;
    }
    void skipSpaces()
    {
        while (accept(QLatin1Char(' '))) {}
    }
    // Reads an optional "-" or "+"; returns whether it was "-".
    bool acceptSign()
    {
        if (accept(QLatin1Char('-'))) {
            return true;
        }
        accept(QLatin1Char('+'));
        return false;
    }

private:
    const QString& m_text;
    qsizetype m_position = 0;
};

// The value of an ASCII digit in `base` (10 or 16), or -1.
int digitValue(QChar c, int base)
{
    const char16_t code = c.unicode();
    if (code >= u'0' && code <= u'9') {
        return code - u'0';
    }
    if (base == 16 && code >= u'a' && code <= u'f') {
        return code - u'a' + 10;
    }
    if (base == 16 && code >= u'A' && code <= u'F') {
        return code - u'A' + 10;
    }
    return -1;
}

// Reads digits of `base`, saturating at `cap`; nothing when there is no digit.
std::optional<std::uint64_t> readDigits(TextCursor& cursor, int base, std::uint64_t cap)
{
    std::optional<std::uint64_t> value;
    int digit = digitValue(cursor.peek(), base);
    while (digit >= 0) {
        // Capping at each step keeps the product from overflowing however long the text is.
        // Further digits are still consumed, so the cursor ends up after the whole number.
        value = std::min(value.value_or(0) * base + digit, cap);
        cursor.advance();
        digit = digitValue(cursor.peek(), base);
    }
    return value;
}

// Appends the decimal digits at the cursor to `digits`; returns how many there were.
std::int64_t appendDigits(TextCursor& cursor, std::string& digits)
{
    std::int64_t count = 0;
    for (; digitValue(cursor.peek(), 10) >= 0; cursor.advance(), ++count) {
        digits += char(cursor.peek().unicode());
    }
    return count;
}

// Digits with at most one separator among them; false when there is neither digit nor separator.
bool readMantissa(TextCursor& cursor, QChar separator, DecimalNumber& number)
{
    // The count of digits before the separator places the point: "12,5" gives digits 125 and
    // position 2, ",5" gives digit 5 and position 0.
    number.pointPosition = appendDigits(cursor, number.digits);
    const bool hasSeparator = cursor.accept(separator);
    if (hasSeparator) {
        appendDigits(cursor, number.digits);
    }
    return number.pointPosition > 0 || hasSeparator;
}

std::int64_t readExponent(TextCursor& cursor)
{
    if (!cursor.accept(QLatin1Char('E')) && !cursor.accept(QLatin1Char('e'))) {
        return 0;
    }
    const bool negative = cursor.acceptSign();
    // Bounded by the cap, the exponent can be negated and added to the point position without
    // overflowing 64 bits.
    const auto value = std::int64_t(readDigits(cursor, 10, kExponentCap).value_or(0));
    return negative ? -value : value;
}

std::optional<DecimalNumber> parseDecimal(const QString& text, QChar separator)
{
    TextCursor cursor(text);
    cursor.skipSpaces();
    DecimalNumber number;
    number.negative = cursor.acceptSign();
    if (!readMantissa(cursor, separator, number)) {
        return std::nullopt;
    }
    number.pointPosition += readExponent(cursor);
    cursor.skipSpaces();
    if (!cursor.atEnd()) {
        return std::nullopt;
    }
    normalize(number);
    return number;
}

// The shortest digits that read back as the same double.
DecimalNumber decimalOf(double value)
{
    // Long enough for any double in this form, which takes at most 24 characters. The value must
    // be finite: "inf" or "nan" would not parse and value() would throw, so the formatting
    // functions test for that first.
    std::array<char, 32> buffer;
    const char* end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific).ptr;
    return parseDecimal(QString::fromLatin1(buffer.data(), end - buffer.data()), QLatin1Char('.')).value();
}

// Keeps `count` leading digits, rounding half-up on the magnitude.
void roundToDigits(DecimalNumber& number, std::int64_t count)
{
    if (count >= std::int64_t(number.digits.size())) {
        return;
    }
    // The deciding digit is read before the cut removes it. A negative count reads 0 here and so
    // ends as zero, while a count of 0 can still round up: 0.7 with no digits kept becomes 1.
    const bool roundUp = number.digitAt(count) >= 5;
    number.digits.resize(std::max<std::int64_t>(count, 0));
    if (roundUp) {
        // The carry runs through trailing nines: 1996 to two digits is cut to 19, the 9 is dropped
        // and the 1 becomes 2, giving 2000. When only nines or no digits remain, as for 99.6 to
        // two digits, the result is a single 1 one place higher, here 100.
        auto position = number.digits.find_last_not_of('9');
        if (position == std::string::npos) {
            number.digits = "1";
            ++number.pointPosition;
        } else {
            number.digits.resize(position + 1);
            ++number.digits[position];
        }
    }
    // Cutting can leave trailing zeros or no digits at all; a negative number rounded to nothing
    // loses its sign here.
    normalize(number);
}

std::string integerDigits(const DecimalNumber& number)
{
    if (number.pointPosition <= 0) {
        return "0";
    }
    std::string digits = number.digits.substr(0, number.pointPosition);
    digits.resize(number.pointPosition, '0');
    return digits;
}

std::string fractionDigits(const DecimalNumber& number, int minimumLength)
{
    // A negative point position means zeros between the separator and the first digit: digit 5
    // with the point at -2 gives "005".
    std::string digits(std::max<std::int64_t>(-number.pointPosition, 0), '0');
    if (number.pointPosition < std::int64_t(number.digits.size())) {
        digits += number.digits.substr(std::max<std::int64_t>(number.pointPosition, 0));
    }
    if (std::int64_t(digits.size()) < minimumLength) {
        digits.resize(minimumLength, '0');
    }
    return digits;
}

QString latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString withFraction(QString integer, const std::string& fraction, QChar separator)
{
    if (!fraction.empty()) {
        integer += separator + latin1(fraction);
    }
    return integer;
}

QString withSign(const DecimalNumber& number, const QString& text)
{
    return number.negative ? QLatin1Char('-') + text : text;
}

QString scientificText(const DecimalNumber& number, QChar separator)
{
    // One digit stands before the separator, so the exponent is one less than the point position:
    // 1.5E20 has digits 15 and position 21. Zero must not come here, as it has no first digit to
    // show.
    const std::int64_t exponent = number.pointPosition - 1;
    QString text = withFraction(latin1(number.digits.substr(0, 1)), number.digits.substr(1), separator);
    text += QLatin1Char('E');
    if (exponent < 0) {
        text += QLatin1Char('-');
    }
    return text + QString::number(std::abs(exponent));
}

QString nonFiniteText(double value)
{
    // NaN compares false with everything, so without this test it would come out as "INF".
    if (std::isnan(value)) {
        return QStringLiteral("NAN");
    }
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString grouped(const std::string& digits, const QString& separator)
{
    QString text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // The distance to the right end decides: in 1234567 separators go before indexes 1 and 4,
        // where 6 and 3 digits remain.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += separator;
        }
        text += QLatin1Char(digits[i]);
    }
    return text;
}

// With no symbol the pattern's spaces would only pad the amount, so they are left out.
QString applyPattern(const char* pattern, const QString& amount, const QString& symbol)
{
    QString text;
    for (const char* c = pattern; *c; ++c) {
        if (*c == '$') {
            text += symbol;
        } else if (*c == '1') {
            text += amount;
        } else if (*c != ' ' || !symbol.isEmpty()) {
            text += QLatin1Char(*c);
        }
    }
    return text;
}

DecimalNumber roundedToDecimals(double value, int decimals)
{
    // Decimals count from the point, digits from the front, so 12.345 to two decimals keeps 2 + 2
    // digits. Rounding works on the shortest decimal text, not on the binary value: 1.005 gives
    // 1.01 although the stored double lies slightly below 1.005.
    DecimalNumber number = decimalOf(value);
    roundToDigits(number, number.pointPosition + decimals);
    return number;
}

template <std::size_t N>
const char* patternAt(const std::array<const char*, N>& patterns, int index, int fallback)
{
    return index >= 0 && index < int(N) ? patterns[index] : patterns[fallback];
}

std::optional<double> toDouble(const DecimalNumber& number)
{
    if (number.isZero()) {
        return 0.0;
    }
    std::array<char, 24> exponent;
    char* exponentEnd = std::to_chars(exponent.data(), exponent.data() + exponent.size(), number.pointPosition).ptr;
    const std::string text =
        (number.negative ? "-0." : "0.") + number.digits + 'e' + std::string(exponent.data(), exponentEnd);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Too small a value reads as zero, too large a one is an error.
    if (result.ec == std::errc::result_out_of_range) {
        // The point position tells the two cases apart: "1E400" has 401 and gives nothing,
        // "1E-400" has -399 and gives 0.
        return number.pointPosition > 0 ? std::nullopt : std::optional<double>(0.0);
    }
    return value;
}

std::optional<std::int64_t> toInt64(std::uint64_t magnitude, bool negative)
{
    constexpr auto kMax = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (magnitude > (negative ? kMax + 1 : kMax)) {
        return std::nullopt;
    }
    if (!negative || magnitude == 0) {
        return std::int64_t(magnitude);
    }
    // Subtracting 1 first lets a magnitude of 2^63 pass through a signed value without overflow.
    // Magnitude 0, possible when "-0,00001" rounds away, is handled above because 0 - 1 would
    // wrap.
    return -std::int64_t(magnitude - 1) - 1;
}

bool acceptHexPrefix(TextCursor& cursor)
{
    const auto isX = [](QChar c) { return c == QLatin1Char('x') || c == QLatin1Char('X'); };
    const bool twoCharacters = cursor.peek() == QLatin1Char('0') && isX(cursor.peek(1));
    const bool oneCharacter = cursor.peek() == QLatin1Char('$') || isX(cursor.peek());
    cursor.advance(twoCharacters ? 2 : oneCharacter ? 1 : 0);
    return twoCharacters || oneCharacter;
}

// Hexadecimal text is a 32-bit pattern: up to FFFFFFFF, read as two's complement.
std::optional<std::int64_t> readHexInteger(TextCursor& cursor)
{
    const auto bits = readDigits(cursor, 16, kIntegerDigitsCap);
    if (!bits || *bits > kMaxHexInteger) {
        return std::nullopt;
    }
    constexpr auto kSignBit = std::uint64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    // From 80000000 on, 2^32 is subtracted: FFFFFFFF becomes -1 and 80000000 becomes -2147483648.
    return *bits >= kSignBit ? std::int64_t(*bits) - std::int64_t(kIntegerDigitsCap) : std::int64_t(*bits);
}

// General format with `precision` significant digits; see formatGeneral.
QString generalText(double value, const RegionalSettings& settings, int precision)
{
    if (!std::isfinite(value)) {
        return nonFiniteText(value);
    }
    precision = std::max(precision, 1);
    DecimalNumber number = decimalOf(value);
    // A carry can add an integer digit, so the notation is chosen from the rounded number: 999.96
    // with precision 3 becomes 1000, which has four integer digits and is written "1E3".
    roundToDigits(number, precision);
    const bool fixed =
        number.isZero() || (number.pointPosition >= kMinFixedPointPosition && number.pointPosition <= precision);
    if (!fixed) {
        return withSign(number, scientificText(number, settings.decimalSeparator));
    }
    return withSign(number,
                    withFraction(latin1(integerDigits(number)), fractionDigits(number, 0), settings.decimalSeparator));
}

// The currency format of a number already rounded to the places shown.
// The amount's text with the symbol and the sign placed as the settings say.
QString withCurrencyPattern(bool negative, const QString& amount, const RegionalSettings& settings)
{
    const char* pattern = negative
                              ? patternAt(kNegativePatterns, settings.negCurrencyFormat, kDefaults.negCurrencyFormat)
                              : patternAt(kPositivePatterns, settings.currencyFormat, kDefaults.currencyFormat);
    return applyPattern(pattern, amount, settings.currencySymbol);
}

QString currencyText(const DecimalNumber& number, const RegionalSettings& settings)
{
    const int decimals = std::max(settings.currencyDecimals, 0);
    return withCurrencyPattern(number.negative,
                               withFraction(grouped(integerDigits(number), settings.thousandSeparator),
                                            fractionDigits(number, decimals), settings.decimalSeparator),
                               settings);
}

// A number as a count of ten-thousandths, rounded half-up; nothing when it does not fit.
std::optional<std::int64_t> currencyCount(const DecimalNumber& number)
{
    const std::int64_t wholeDigits = number.pointPosition + kCurrencyScaleDigits;
    if (wholeDigits > kMaxCurrencyDigits) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    for (std::int64_t i = 0; i < wholeDigits; ++i) {
        magnitude = magnitude * 10 + number.digitAt(i);
    }
    if (number.digitAt(wholeDigits) >= 5) {
        ++magnitude;
    }
    return toInt64(magnitude, number.negative);
}

}  // namespace

QString formatGeneral(double value, const RegionalSettings& settings, int precision)
{
    QString text = generalText(value, settings, precision);
    // Rounded to `precision` digits, the very largest numbers can grow beyond the largest double,
    // and their text would not read back: those keep more digits (17 always read back).
    if (std::isfinite(value) && std::fabs(value) >= kNearLargestDouble) {
        // The largest double, 1.7976931348623157E308, rounds up out of range at 15 and 16 digits
        // and reads back at 17.
        for (int more = precision + 1; more <= kRoundTripDigits && !parseFloat(text, settings); ++more) {
            text = generalText(value, settings, more);
        }
    }
    return text;
}

QString formatFixed(double value, int decimals, const RegionalSettings& settings)
{
    if (!std::isfinite(value)) {
        return nonFiniteText(value);
    }
    decimals = std::max(decimals, 0);
    const DecimalNumber number = roundedToDecimals(value, decimals);
    // The sign is that of the rounded number, so -0.004 with two decimals shows "0,00" without a
    // minus.
    return withSign(number, withFraction(latin1(integerDigits(number)), fractionDigits(number, decimals),
                                         settings.decimalSeparator));
}

QString formatCurrency(double value, const RegionalSettings& settings)
{
    if (!std::isfinite(value)) {
        return nonFiniteText(value);
    }
    const DecimalNumber number = roundedToDecimals(value, std::max(settings.currencyDecimals, 0));
    // Beyond the digits a double holds, the amount is written as the quantity writes such
    // numbers, "1E308", rather than as a row of digits no column is wide enough for.
    if (number.pointPosition > kCurrencyFixedDigits) {
        return withCurrencyPattern(number.negative, formatGeneral(std::fabs(value), settings), settings);
    }
    return currencyText(number, settings);
}

std::optional<std::int64_t> shownCurrencyCount(double value, const RegionalSettings& settings)
{
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return currencyCount(roundedToDecimals(value, std::max(settings.currencyDecimals, 0)));
}

QString formatCurrencyCount(std::int64_t tenThousandths, const RegionalSettings& settings)
{
    const bool negative = tenThousandths < 0;
    const std::uint64_t magnitude = negative ? std::uint64_t(-(tenThousandths + 1)) + 1 : std::uint64_t(tenThousandths);
    std::array<char, 24> digits;
    char* end = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude).ptr;
    return formatCurrencyDigits(negative, std::string(digits.data(), std::size_t(end - digits.data())), settings);
}

QString formatCurrencyDigits(bool negative, const std::string& tenThousandths, const RegionalSettings& settings)
{
    DecimalNumber number;
    number.negative = negative;
    number.digits = tenThousandths;
    number.pointPosition = std::int64_t(number.digits.size()) - kCurrencyScaleDigits;
    normalize(number);
    roundToDigits(number, number.pointPosition + std::max(settings.currencyDecimals, 0));
    return currencyText(number, settings);
}

std::optional<double> parseFloat(const QString& text, const RegionalSettings& settings)
{
    const auto number = parseDecimal(text, settings.decimalSeparator);
    return number ? toDouble(*number) : std::nullopt;
}

std::optional<std::int64_t> parseCurrency(const QString& text, const RegionalSettings& settings)
{
    const auto number = parseDecimal(text, settings.decimalSeparator);
    return number ? currencyCount(*number) : std::nullopt;
}

std::optional<std::int32_t> parseInteger(const QString& text)
{
    TextCursor cursor(text);
    cursor.skipSpaces();
    const bool negative = cursor.acceptSign();
    std::optional<std::int64_t> value;
    if (acceptHexPrefix(cursor)) {
        value = readHexInteger(cursor);
    } else if (const auto magnitude = readDigits(cursor, 10, kIntegerDigitsCap)) {
        value = std::int64_t(*magnitude);
    }
    // Trailing spaces are rejected here, unlike in parseDecimal, and so is a prefix with no
    // hexadecimal digit after it.
    if (!value || !cursor.atEnd()) {
        return std::nullopt;
    }
    // The minus applies after two's complement is read: "-$FFFFFFFF" gives 1, while "-$80000000"
    // gives 2147483648, which needs the 64-bit type and then fails the range check.
    const std::int64_t result = negative ? -*value : *value;
    using Limits = std::numeric_limits<std::int32_t>;
    if (result < Limits::min() || result > Limits::max()) {
        return std::nullopt;
    }
    return std::int32_t(result);
}

}  // namespace dataset
