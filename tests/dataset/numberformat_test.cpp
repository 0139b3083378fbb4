/*
 * Checks how numbers, currency amounts and integers turn into text and back under given regional
 * settings. Tables of value and text drive most tests: the ones built on SeparatorTest run once
 * with a comma and once with a point as decimal separator, swapping the separator into shared
 * texts, while the currency tables spell out their final text. Currency is handled both as a
 * double and as a 64-bit count of ten-thousandths, so 10.5 is 105000. The locale tests at the end
 * change state shared by the whole process, the C library locale and the program-wide settings,
 * and have to put it back for the tests that follow.
 */
#include "dataset/numberformat.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

// Stands outside the unnamed namespace because googletest finds PrintTo by argument-dependent
// lookup, which searches the namespace of QString. Moved inside, it would no longer be found, and
// a failed comparison would print through googletest's generic fallback instead of as quoted text.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using dataset::formatCurrency;
using dataset::formatFixed;
using dataset::formatGeneral;
using dataset::parseCurrency;
using dataset::parseFloat;
using dataset::parseInteger;
using dataset::RegionalSettings;

// As a count of ten-thousandths the 64-bit limits stand for 922337203685477.5807 and
// -922337203685477.5808, the bounds the currency tables probe.
constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinInt64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int32_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt32 = std::numeric_limits<std::int32_t>::min();

// The decimal separator is a single Latin-1 character, while the other two texts go through UTF-8
// because they may hold characters such as U+202F or "₽". Decimals are fixed at two here; a test
// that needs another number overwrites the field afterwards.
RegionalSettings settingsOf(char decimalSeparator, const char* thousandSeparator, const char* currencySymbol,
                            int currencyFormat, int negCurrencyFormat)
{
    RegionalSettings settings;
    settings.decimalSeparator = QLatin1Char(decimalSeparator);
    settings.thousandSeparator = QString::fromUtf8(thousandSeparator);
    settings.currencySymbol = QString::fromUtf8(currencySymbol);
    settings.currencyFormat = currencyFormat;
    settings.negCurrencyFormat = negCurrencyFormat;
    settings.currencyDecimals = 2;
    return settings;
}

RegionalSettings russianSettings()
{
    // Pattern 3 puts the symbol last after a space, and negative pattern 8 does the same with a
    // leading minus: "-1 234,50 ₽", grouped with the narrow no-break space U+202F.
    return settingsOf(',', "\u202F", "₽", 3, 8);
}

RegionalSettings englishSettings()
{
    // Pattern 0 puts the symbol directly in front, and negative pattern 1 puts the minus before
    // the symbol: "-$1,234.50".
    return settingsOf('.', ",", "$", 0, 1);
}

struct Convention {
    // Becomes the last part of the test's name, so it must be unique among the conventions and
    // hold only characters googletest allows there.
    const char* name;
    RegionalSettings settings;
};

// Lives in the unnamed namespace beside Convention, where argument-dependent lookup finds it. It
// keeps the parameter readable in test listings instead of a dump of its bytes.
void PrintTo(const Convention& convention, std::ostream* os)
{
    *os << convention.name;
}

// Text and number tables that hold under any decimal separator: in their texts '.' stands for
// the separator of the convention under test.
class SeparatorTest : public testing::TestWithParam<Convention> {
protected:
    const RegionalSettings& settings() const { return GetParam().settings; }
    // Replaces each point, not just the first, so a malformed text such as "1.2.3" becomes "1,2,3"
    // under the Russian settings and stays malformed in the same way. Texts without a point pass
    // through unchanged.
    QString localized(const char* text) const
    {
        return QString::fromUtf8(text).replace(QLatin1Char('.'), settings().decimalSeparator);
    }
};

// Runs each TEST_P of SeparatorTest once per convention, with names such as
// Conventions/SeparatorTest.FormatsGeneral/Russian. A further convention added here is held to all
// the shared tables.
INSTANTIATE_TEST_SUITE_P(Conventions, SeparatorTest,
                         testing::Values(Convention{"Russian", russianSettings()},
                                         Convention{"English", englishSettings()}),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected text is read in two ways: the general table writes '.' and has it localized,
// whereas expectCurrencies compares the text exactly as written.
struct FormatCase {
    double value;
    const char* expected;
};

// The default precision is fifteen significant digits with trailing zeros dropped, so 0.1 + 0.2,
// stored as 0.30000000000000004, shows as "0.3". Negative zero loses its sign.
const FormatCase kGeneralCases[] = {
    {0.0, "0"},
    {-0.0, "0"},
    {2.5, "2.5"},
    {25.0, "25"},
    {0.1, "0.1"},
    {0.1 + 0.2, "0.3"},
    {1.0 / 3, "0.333333333333333"},
    {2.0 / 3, "0.666666666666667"},
    {-1234.5, "-1234.5"},
    // Scientific below 0.0001 and beyond fifteen integer digits.
    {0.0001, "0.0001"},
    {0.00009, "9E-5"},
    {1.5e-5, "1.5E-5"},
    {-2.5e-7, "-2.5E-7"},
    {1e20, "1E20"},
    {1e15, "1E15"},
    {1234567890123456.0, "1.23456789012346E15"},
    {123456789012345.0, "123456789012345"},
    {123456789012345.6, "123456789012346"},
    {999999999999999.0, "999999999999999"},
    {999999999999999.9, "1E15"},  // rounding carries into a sixteenth integer digit
    {5e-324, "5E-324"},
    // Fifteen digits of the very largest doubles would lie beyond the largest double and not
    // read back: those keep seventeen.
    {1.7976931348623157e308, "1.7976931348623157E308"},
    {-1.797693134862315e308, "-1.797693134862315E308"},
    {1.79769313486231e308, "1.79769313486231E308"},
    // Half-up on the shortest digits, although the stored doubles lie just below the half.
    {12.34567890123455, "12.3456789012346"},
    {9.999999999999995, "10"},
    {100000000000000.5, "100000000000001"},
};

TEST_P(SeparatorTest, FormatsGeneral)
{
    for (const FormatCase& c : kGeneralCases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        EXPECT_EQ(formatGeneral(c.value, settings()), localized(c.expected));
    }
}

// The texts are compared, not the doubles, since formatting may drop digits: 0.1 + 0.2 shows as
// "0.3", which reads back as a slightly different double but shows as "0.3" again. For the largest
// doubles this also proves that the shown text does not overflow on reading.
TEST_P(SeparatorTest, GeneralTextReadsBackAsTheValueShown)
{
    for (const FormatCase& c : kGeneralCases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        const QString shown = formatGeneral(c.value, settings());
        const auto read = parseFloat(shown, settings());
        // Has to be a fatal check, because the next line dereferences the result.
        ASSERT_TRUE(read.has_value()) << shown.toStdString();
        EXPECT_EQ(formatGeneral(*read, settings()), shown);
    }
}

// The number of digits also sets where scientific form begins: with four digits, 1234.5678 still
// fits as "1235", but 123456 has six integer digits and becomes 1.235E5. Leading zeros do not
// count as digits, so 0.00012345 keeps its three as 0.000123. Rounding 9.96 to two digits carries
// into "10", which still fits.
TEST_P(SeparatorTest, FormatsGeneralWithFewerDigits)
{
    EXPECT_EQ(formatGeneral(1234.5678, settings(), 4), localized("1235"));
    EXPECT_EQ(formatGeneral(123456.0, settings(), 4), localized("1.235E5"));
    EXPECT_EQ(formatGeneral(0.00012345, settings(), 3), localized("0.000123"));
    EXPECT_EQ(formatGeneral(9.96, settings(), 2), localized("10"));
}

struct FixedCase {
    double value;
    int decimals;
    const char* expected;
};

// The number of decimals is exact: missing ones are filled with zeros and 1e20 is written out in
// full rather than in scientific form. The sign is decided after rounding, so -0.005 keeps it as
// "-0.01" while -0.004 becomes a plain "0.00".
const FixedCase kFixedCases[] = {
    {1234.5, 2, "1234.50"},
    {0.0, 3, "0.000"},
    {123.0, 0, "123"},
    {123.456, 1, "123.5"},
    {1.23456789, 4, "1.2346"},
    {1e20, 1, "100000000000000000000.0"},
    {-1.5e-5, 6, "-0.000015"},
    // Half-up, also where the stored double lies below the half (2.675, 1.005).
    {2.675, 2, "2.68"},
    {1.005, 2, "1.01"},
    {0.125, 2, "0.13"},
    {-0.125, 2, "-0.13"},
    {0.5, 0, "1"},
    {1234.5, 0, "1235"},
    {9.995, 2, "10.00"},
    {0.0005, 3, "0.001"},
    // No sign on what rounds to zero.
    {-0.005, 2, "-0.01"},
    {-0.004, 2, "0.00"},
    {1e-7, 3, "0.000"},
};

TEST_P(SeparatorTest, FormatsFixed)
{
    for (const FixedCase& c : kFixedCases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << ", decimals " << c.decimals);
        EXPECT_EQ(formatFixed(c.value, c.decimals, settings()), localized(c.expected));
    }
}

struct FloatCase {
    const char* text;
    double expected;
};

// Expected values are the compiler's own correctly rounded readings of the same digits.
const FloatCase kAcceptedFloats[] = {
    {"0", 0.0},
    {"12", 12.0},
    {"  12  ", 12.0},
    {"007", 7.0},
    {"+1.5", 1.5},
    {"-1.5", -1.5},
    {"1.", 1.0},
    {".5", 0.5},
    {".", 0.0},
    {"-.", 0.0},
    {".E5", 0.0},
    {"1E", 1.0},
    {"1E+", 1.0},
    {"1e+3", 1000.0},
    {"1E-3", 0.001},
    {"1.5E2", 150.0},
    {".5e1", 5.0},
    {"1000e-3", 1.0},
    {"0.1", 0.1},
    {"0.30000000000000004", 0.30000000000000004},
    {"9007199254740993", 9007199254740993.0},
    {"123456789012345678901234567890", 123456789012345678901234567890.0},
    {"1.7976931348623157e308", 1.7976931348623157e308},
    {"2.2250738585072011e-308", 2.2250738585072011e-308},
    {"4.9e-324", 4.9e-324},
    // Underflow reads as zero.
    {"1e-400", 0.0},
    {"-1e-99999999999", 0.0},
    {"0e999999999999999999999", 0.0},
};

// Blanks around the number and a missing part on one side of the separator are accepted, down to a
// lone separator, which reads as zero. An exponent letter without digits is ignored.
// 9007199254740993 is 2^53 + 1, which a double cannot hold, so the parser must round it as the
// compiler does, to 9007199254740992.
TEST_P(SeparatorTest, ParsesFloats)
{
    for (const FloatCase& c : kAcceptedFloats) {
        SCOPED_TRACE(c.text);
        // Comparing optionals makes a refused text fail the check without being dereferenced.
        // Zeros compare equal whatever their sign, so the sign of the result for "-." is left
        // open.
        EXPECT_EQ(parseFloat(localized(c.text), settings()), std::optional<double>(c.expected));
    }
}

// Used for parseFloat and parseCurrency alike. Only blanks may surround a number, so a tab is
// refused, and only ASCII digits count, so the Arabic-Indic one (U+0661) and the fullwidth one
// (U+FF11) are refused too. Group separators and currency symbols, which formatting writes, are
// not read back.
const char* const kRejectedFloats[] = {
    "",
    " ",
    "+",
    "-",
    ".-",
    "E5",
    "e",
    "abc",
    "1a",
    "0x10",
    "1-2",
    "--1",
    "+-1",
    "- 1",
    "1 2",
    "1.2.3",
    "1.2.",
    "1E5.5",
    "1e5e5",
    "1E--5",
    "1E 5",
    "12\t",
    "1\u202F234",
    "1₽",
    "$1",
    "\u0661",
    "\uFF11",
    // Overflow.
    "1e309",
    "-1.8e308",
    "1e99999999999",
};

TEST_P(SeparatorTest, RejectsMalformedFloats)
{
    for (const char* text : kRejectedFloats) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseFloat(localized(text), settings()), std::nullopt);
        // Currency text follows the same grammar as floats, and the overflowing entries are far
        // beyond its own narrower range as well.
        EXPECT_EQ(parseCurrency(localized(text), settings()), std::nullopt);
    }
}

// The wrong separator must be refused rather than skipped or taken as a group mark; otherwise
// "1,5" typed under the English settings could pass for 15.
TEST_P(SeparatorTest, RejectsTheOtherSeparator)
{
    const QChar other = settings().decimalSeparator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    for (const char* text : {"1#5", "#5", "1#", "#"}) {
        // The '#' stands for the separator that is not in force, so localized() is deliberately
        // not used here.
        const QString typed = QString::fromLatin1(text).replace(QLatin1Char('#'), other);
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(parseFloat(typed, settings()), std::nullopt);
        EXPECT_EQ(parseCurrency(typed, settings()), std::nullopt);
    }
}

struct CurrencyTextCase {
    const char* text;
    std::int64_t expected;  // ten-thousandths
};

const CurrencyTextCase kAcceptedCurrencies[] = {
    {"0", 0},
    {".", 0},
    {"10.5", 105000},
    {"-1", -10000},
    {"  +2.25  ", 22500},
    {"1E3", 10000000},
    {"12345678.9e-4", 12345679},
    {"123456789.123456789", 1234567891235},
    // The fifth decimal rounds half away from zero.
    {"0.12345", 1235},
    {"-0.12345", -1235},
    {"0.00005", 1},
    {"-0.00005", -1},
    {"0.00004999", 0},
    {"-0.00004", 0},
    {"0.000049999999999999999999", 0},
    {"922337203685477.5807", kMaxInt64},
    {"922337203685477.58074", kMaxInt64},
    {"-922337203685477.5808", kMinInt64},
    {"1e-99999999999", 0},
    {"0e99999999999", 0},
};

TEST_P(SeparatorTest, ParsesCurrencies)
{
    for (const CurrencyTextCase& c : kAcceptedCurrencies) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseCurrency(localized(c.text), settings()), std::optional<std::int64_t>(c.expected));
    }
}

// The range is judged after rounding: 922337203685477.58074 is still accepted as the largest
// count, but 922337203685477.58075 rounds up to 2^63 ten-thousandths, one more than fits. The
// negative side reaches one unit further, so it fails only from .5809 on.
TEST_P(SeparatorTest, RejectsCurrenciesOutOfRange)
{
    // 1e15 and 2^64 ten-thousandths would wrap around in 64 bits.
    for (const char* text :
         {"922337203685478", "922337203685477.5808", "922337203685477.58075", "-922337203685477.5809",
          "1000000000000000", "1844674407370955.1616", "1e20", "1e99999999999999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseCurrency(localized(text), settings()), std::nullopt);
    }
}

// Non-finite values come out as bare names: no decimals, no grouping and no currency symbol, even
// though these settings have one. NAN carries no sign.
TEST(NumberFormatTest, ShowsNonFiniteValuesByName)
{
    const RegionalSettings settings = russianSettings();
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, const char*> cases[] = {{infinity, "INF"}, {-infinity, "-INF"}, {nan, "NAN"}};
    for (const auto& [value, name] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(formatGeneral(value, settings), QLatin1String(name));
        EXPECT_EQ(formatFixed(value, 2, settings), QLatin1String(name));
        EXPECT_EQ(formatCurrency(value, settings), QLatin1String(name));
    }
}
// Failures are reported at the check in here, not at the caller, so the traced value is what
// identifies the failing row.
void expectCurrencies(const RegionalSettings& settings, std::initializer_list<FormatCase> cases)
{
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        EXPECT_EQ(formatCurrency(c.value, settings), QString::fromUtf8(c.expected));
    }
}

TEST(NumberFormatTest, FormatsCurrencyOfBothConventions)
{
    // Rounding comes before grouping and before the choice of pattern. 999.995 rounds to 1000.00
    // and so gains a group separator, and -0.001 rounds to zero and takes the positive pattern,
    // while -0.005 becomes -0,01. The scientific form is not grouped but still gets the symbol and
    // the minus.
    expectCurrencies(russianSettings(), {{1234.5, "1\u202F234,50 ₽"},
                                         {-1234.5, "-1\u202F234,50 ₽"},
                                         {1234567.891, "1\u202F234\u202F567,89 ₽"},
                                         {100000.0, "100\u202F000,00 ₽"},
                                         {100.0, "100,00 ₽"},
                                         {999.995, "1\u202F000,00 ₽"},
                                         {0.0, "0,00 ₽"},
                                         {-0.001, "0,00 ₽"},
                                         {-0.005, "-0,01 ₽"},
                                         // Beyond 15 whole digits, the quantity's scientific form.
                                         {999999999999999.0, "999\u202F999\u202F999\u202F999\u202F999,00 ₽"},
                                         {1e15, "1E15 ₽"},
                                         {-1.5e20, "-1,5E20 ₽"},
                                         {1e308, "1E308 ₽"}});
    // Grouping starts at the fourth integer digit, so 999 has no separator; 0.125 rounds half up
    // to 0.13.
    expectCurrencies(englishSettings(), {{1234.5, "$1,234.50"},
                                         {-1234.5, "-$1,234.50"},
                                         {1234567.891, "$1,234,567.89"},
                                         {999.0, "$999.00"},
                                         {0.125, "$0.13"}});
}

// A count of ten-thousandths shows as the same amount would, exactly even where a double holds
// no longer every unit; and an amount counts as it shows, so that shown amounts add up.
TEST(NumberFormatTest, CountsAndShowsCurrencyInTenThousandths)
{
    // The count is divided by 10000 and then rounded to two decimals: 12345 is 1.2345 and shows as
    // 1,23, 12350 is 1.2350 and shows as 1,24, and -49 is -0.0049 and shows as zero without a
    // sign. The last row is the lowest 64-bit count, whose magnitude does not fit a signed 64-bit
    // integer, so simply negating it would overflow.
    const struct {
        std::int64_t count;
        const char* shown;
    } kCounts[] = {{0, "0,00 ₽"},
                   {12345, "1,23 ₽"},
                   {12350, "1,24 ₽"},
                   {-15000, "-1,50 ₽"},
                   {-49, "0,00 ₽"},
                   {92233720368547758, "9\u202F223\u202F372\u202F036\u202F854,78 ₽"},
                   {std::numeric_limits<std::int64_t>::min(), "-922\u202F337\u202F203\u202F685\u202F477,58 ₽"}};
    for (const auto& c : kCounts) {
        EXPECT_EQ(dataset::formatCurrencyCount(c.count, russianSettings()), QString::fromUtf8(c.shown)) << c.count;
    }
    // Here the amount is rounded to the shown decimals first and counted afterwards: 0.005 shows
    // as 0,01 and so counts as 100 ten-thousandths, not 50, and -1234.565 shows as -1234,57. An
    // amount too large for the count, or one that is not a number, gives no count.
    const struct {
        double value;
        std::optional<std::int64_t> count;
    } kAmounts[] = {
        {0.005, 100}, {0.1 * 0.1, 100}, {-1234.565, -12345700}, {1e30, std::nullopt}, {std::nan(""), std::nullopt}};
    for (const auto& c : kAmounts) {
        EXPECT_EQ(dataset::shownCurrencyCount(c.value, russianSettings()), c.count) << c.value;
    }
}

TEST(NumberFormatTest, FormatsCurrencyWithOtherDecimalsSeparatorsAndSymbols)
{
    RegionalSettings settings = russianSettings();
    // Without decimals the separator goes too, and -0.4 rounds to zero and loses its sign.
    settings.currencyDecimals = 0;
    expectCurrencies(settings, {{1234.5, "1\u202F235 ₽"}, {-0.4, "0 ₽"}});
    settings.currencyDecimals = 4;
    expectCurrencies(settings, {{1.23456, "1,2346 ₽"}});
    // Starts again from the Russian settings, which brings the decimals back to two; otherwise the
    // four set above would carry over into the next texts.
    settings = russianSettings();
    settings.thousandSeparator.clear();
    settings.currencySymbol = QStringLiteral("руб.");
    expectCurrencies(settings, {{1234567.5, "1234567,50 руб."}});
    settings.currencySymbol.clear();  // no symbol leaves no stray space either
    expectCurrencies(settings, {{1234.5, "1234,50"}, {-1234.5, "-1234,50"}});
}

// Uses the point for grouping and the comma for decimals, so swapping the two would show up in the
// expected texts.
RegionalSettings euroSettings(int currencyFormat, int negCurrencyFormat)
{
    return settingsOf(',', ".", "€", currencyFormat, negCurrencyFormat);
}

TEST(NumberFormatTest, PlacesSymbolByEveryPattern)
{
    // The position in the array is the pattern number, so the entries must not be reordered. The
    // positive amount does not depend on the negative pattern, and the other way round below.
    const char* const kPositive[] = {"€1.234,50", "1.234,50€", "€ 1.234,50", "1.234,50 €"};
    for (int pattern = 0; pattern < 4; ++pattern) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(formatCurrency(1234.5, euroSettings(pattern, 0)), QString::fromUtf8(kPositive[pattern]));
    }
    // The patterns combine the place of the symbol, a space beside it and the sign, which is a
    // minus or, in 0, 4, 14 and 15, a pair of parentheses.
    const char* const kNegative[] = {
        "(€1.234,50)", "-€1.234,50",  "€-1.234,50",   "€1.234,50-",   "(1.234,50€)", "-1.234,50€",
        "1.234,50-€",  "1.234,50€-",  "-1.234,50 €",  "-€ 1.234,50",  "1.234,50 €-", "€ 1.234,50-",
        "€ -1.234,50", "1.234,50- €", "(€ 1.234,50)", "(1.234,50 €)",
    };
    for (int pattern = 0; pattern < 16; ++pattern) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(formatCurrency(-1234.5, euroSettings(0, pattern)), QString::fromUtf8(kNegative[pattern]));
    }
}

// Known patterns run from 0 to 3 and from 0 to 15. An unknown negative pattern acts like 1, with
// the minus in front of the symbol, and not like 0 with its parentheses.
TEST(NumberFormatTest, UnknownPatternsFallBackToSymbolFirst)
{
    EXPECT_EQ(formatCurrency(1.0, euroSettings(4, 16)), QString::fromUtf8("€1,00"));
    EXPECT_EQ(formatCurrency(-1.0, euroSettings(-1, -1)), QString::fromUtf8("-€1,00"));
}

struct IntegerCase {
    const char* text;
    std::int32_t expected;
};

// "$", "x" and "0x" in either case introduce hexadecimal, and leading zeros do not count towards
// its width. A minus applies after the 32 bits are read as a signed number: $FFFFFFFF is -1, so
// -$FFFFFFFF is 1.
const IntegerCase kAcceptedIntegers[] = {
    {"0", 0},
    {"123", 123},
    {"  123", 123},
    {"+5", 5},
    {"-5", -5},
    {"-0", 0},
    {"007", 7},
    {"00000000000000000000042", 42},
    {"2147483647", kMaxInt32},
    {"-2147483648", kMinInt32},
    {"$FF", 255},
    {"$ff", 255},
    {"xff", 255},
    {"X10", 16},
    {"0x1A", 26},
    {"$000000000FF", 255},
    {"0X7FFFFFFF", kMaxInt32},
    {"-$10", -16},
    // Hexadecimal is a 32-bit pattern in two's complement.
    {"$80000000", kMinInt32},
    {"$FFFFFFFF", -1},
    {"-$FFFFFFFF", 1},
};

// Integers are stricter than floats: leading blanks are accepted but trailing ones are not, and
// the sign must come before the hexadecimal prefix. $100000000 needs 33 bits, and -$80000000 would
// be 2147483648, one more than the type holds.
const char* const kRejectedIntegers[] = {
    "",
    "   ",
    "+",
    "-",
    "--1",
    "+-1",
    "- 1",
    "12 ",
    "1 2",
    "\t1",
    "1a",
    "abc",
    "1.5",
    "1e3",
    "$",
    "x",
    "0x",
    "$G",
    "0x-1",
    "\u0661",
    "2147483648",
    "-2147483649",
    "99999999999999999999999",
    "$100000000",
    "-$80000000",
};

// parseInteger takes no regional settings, so a single run covers it.
TEST(NumberFormatTest, ParsesIntegers)
{
    for (const IntegerCase& c : kAcceptedIntegers) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInteger(QString::fromUtf8(c.text)), std::optional<std::int32_t>(c.expected));
    }
    for (const char* text : kRejectedIntegers) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseInteger(QString::fromUtf8(text)), std::nullopt);
    }
}

// Settings read from the C library's locales; each test puts the "C" locale back.
class LocaleTest : public testing::Test {
protected:
    // googletest calls this even when the body was skipped or stopped at a fatal check. The locale
    // belongs to the whole process and would otherwise leak into later tests.
    void TearDown() override { testsupport::useLocale("C"); }
};

// Which locales exist depends on the machine, so a missing one skips the test instead of failing
// it.
constexpr const char* kMissingLocale = "locale not installed; generate it with localedef";

TEST_F(LocaleTest, ReadsRussianConventions)
{
    if (!testsupport::useLocale("ru_RU.UTF-8")) {
        GTEST_SKIP() << "ru_RU.UTF-8"
                     << ": " << kMissingLocale;
    }
    // Must come after the switch above, since it reads the locale in force at the moment of the
    // call.
    const RegionalSettings settings = RegionalSettings::fromLocale();
    EXPECT_EQ(settings.decimalSeparator, QLatin1Char(','));
    // Newer C libraries group with a narrow no-break space and show "₽", older ones use a
    // no-break space and "руб".
    ASSERT_EQ(settings.thousandSeparator.size(), 1);
    EXPECT_TRUE(settings.thousandSeparator.front().isSpace())
        << "U+" << std::hex << settings.thousandSeparator.front().unicode();
    EXPECT_TRUE(settings.currencySymbol == QStringLiteral("₽") || settings.currencySymbol == QStringLiteral("руб"))
        << settings.currencySymbol.toStdString();
    EXPECT_EQ(settings.currencyFormat, 3);
    EXPECT_EQ(settings.negCurrencyFormat, 8);
    EXPECT_EQ(settings.currencyDecimals, 2);
    // Built from the separator and symbol just read, because both differ between C library
    // versions; only the pattern, the comma and the digits are fixed.
    EXPECT_EQ(formatCurrency(-1234.5, settings),
              QLatin1String("-1") + settings.thousandSeparator + QLatin1String("234,50 ") + settings.currencySymbol);
}

TEST_F(LocaleTest, ReadsEnglishConventions)
{
    if (!testsupport::useLocale("en_US.UTF-8")) {
        GTEST_SKIP() << "en_US.UTF-8"
                     << ": " << kMissingLocale;
    }
    const RegionalSettings settings = RegionalSettings::fromLocale();
    EXPECT_EQ(settings.decimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(settings.thousandSeparator, QStringLiteral(","));
    EXPECT_EQ(settings.currencySymbol, QStringLiteral("$"));
    EXPECT_EQ(settings.currencyFormat, 0);
    EXPECT_EQ(settings.negCurrencyFormat, 1);
    EXPECT_EQ(settings.currencyDecimals, 2);
    EXPECT_EQ(formatCurrency(-1234.5, settings), QStringLiteral("-$1,234.50"));
}

TEST_F(LocaleTest, PlainCLocaleGivesPlainNumbers)
{
    ASSERT_TRUE(testsupport::useLocale("C"));
    const RegionalSettings settings = RegionalSettings::fromLocale();
    EXPECT_EQ(settings.decimalSeparator, QLatin1Char('.'));
    EXPECT_TRUE(settings.thousandSeparator.isEmpty());
    EXPECT_TRUE(settings.currencySymbol.isEmpty());
    // The C locale itself leaves the number of currency decimals unspecified, so two is the
    // fallback. With no symbol and no group separator, the amounts below are plain digits with a
    // leading minus.
    EXPECT_EQ(settings.currencyDecimals, 2);
    EXPECT_EQ(formatCurrency(1234.5, settings), QStringLiteral("1234.50"));
    EXPECT_EQ(formatCurrency(-1234.5, settings), QStringLiteral("-1234.50"));
}

// Under a C library locale with the other decimal separator, text still follows the settings.
TEST_F(LocaleTest, TextIgnoresTheCLibraryLocale)
{
    // Pairs each locale with the settings of the other convention. Code that relied on the C
    // library's locale-dependent number functions would then write or accept the wrong separator.
    const struct {
        const char* locale;
        RegionalSettings settings;
        const char* oneAndAHalf;
        const char* other;
    } cases[] = {{"ru_RU.UTF-8", englishSettings(), "1.5", "1,5"}, {"en_US.UTF-8", russianSettings(), "1,5", "1.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        if (!testsupport::useLocale(c.locale)) {
            // Leaves the whole test, so the cases after a missing locale do not run either.
            GTEST_SKIP() << c.locale << ": " << kMissingLocale;
        }
        const QString oneAndAHalf = QString::fromLatin1(c.oneAndAHalf);
        EXPECT_EQ(formatGeneral(1.5, c.settings), oneAndAHalf);
        EXPECT_EQ(formatFixed(1.5, 1, c.settings), oneAndAHalf);
        EXPECT_EQ(parseFloat(oneAndAHalf, c.settings), std::optional<double>(1.5));
        EXPECT_EQ(parseCurrency(oneAndAHalf, c.settings), std::optional<std::int64_t>(15000));
        EXPECT_EQ(parseFloat(QString::fromLatin1(c.other), c.settings), std::nullopt);
    }
}

TEST_F(LocaleTest, ProgramSettingsStayUntilReplaced)
{
    // These settings are shared by the whole program and TearDown restores only the locale, so the
    // test keeps the old ones and puts them back itself.
    const RegionalSettings original = RegionalSettings::system();
    RegionalSettings replacement = russianSettings();
    replacement.currencySymbol = QStringLiteral("руб.");
    RegionalSettings::setSystem(replacement);
    // Switching the locale after setSystem() must not cause the settings to be read again: the
    // symbol and the comma checked below would both be lost under "C".
    ASSERT_TRUE(testsupport::useLocale("C"));
    EXPECT_EQ(RegionalSettings::system().currencySymbol, QStringLiteral("руб."));
    EXPECT_EQ(RegionalSettings::system().decimalSeparator, QLatin1Char(','));
    RegionalSettings::setSystem(original);
}

}  // namespace
