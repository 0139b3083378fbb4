/*
 * Translates the C library's locale conventions into the separators and pattern numbers that the
 * program formats with. Numeric fields the locale leaves unspecified, which the C library marks
 * with CHAR_MAX, fail a range check and fall back to a default, while the grouping and symbol
 * strings are taken as they come, even empty. A single settings object is built from the locale at
 * its first use, so setlocale has to run before that. Replacing the settings assigns into that
 * same object, so references handed out earlier show the new values.
 */
#include "regionalsettings.h"

#include <clocale>

namespace dataset {

namespace {

const RegionalSettings kDefaults;
// Currency values keep four decimals, so more shown decimals would be meaningless.
constexpr int kMaxCurrencyDecimals = 4;

QChar decimalSeparatorOf(const char* decimalPoint)
{
    // A single QChar has to hold the separator, so an empty or longer text gives the default.
    const QString text = QString::fromUtf8(decimalPoint);
    return text.size() == 1 ? text.front() : kDefaults.decimalSeparator;
}

int currencyDecimalsOf(int fracDigits)
{
    return fracDigits >= 0 && fracDigits <= kMaxCurrencyDecimals ? fracDigits : kDefaults.currencyDecimals;
}

bool isFlag(int value)
{
    return value == 0 || value == 1;
}

int positivePatternOf(int symbolPrecedes, int separatedBySpace)
{
    if (!isFlag(symbolPrecedes)) {
        return kDefaults.currencyFormat;
    }
    // Only 1 counts as spaced; 2, a space between sign and symbol, is treated as none.
    const bool spaced = separatedBySpace == 1;
    if (symbolPrecedes) {
        return spaced ? 2 : 0;
    }
    return spaced ? 3 : 1;
}

int negativePatternOf(int symbolPrecedes, int separatedBySpace, int signPosition)
{
    // [symbol precedes][separated by a space][sign position]; the C library's sign positions
    // are 0 parentheses, 1 before everything, 2 after everything, 3 just before the symbol,
    // 4 just after it. Placements with no exact pattern take the nearest one.
    constexpr int kPatterns[2][2][5] = {
        {{4, 5, 7, 6, 7}, {15, 8, 10, 13, 10}},
        {{0, 1, 3, 1, 2}, {14, 9, 11, 9, 12}},
    };
    constexpr int kSignFirst = 1;
    if (!isFlag(symbolPrecedes)) {
        return kDefaults.negCurrencyFormat;
    }
    // For example, symbol first, no space and sign position 1 read kPatterns[1][0][1], which is 1,
    // "-$1".
    const int position = signPosition >= 0 && signPosition <= 4 ? signPosition : kSignFirst;
    return kPatterns[symbolPrecedes][separatedBySpace == 1 ? 1 : 0][position];
}

RegionalSettings& programSettings()
{
    static RegionalSettings settings = RegionalSettings::fromLocale();
    return settings;
}

}  // namespace

RegionalSettings RegionalSettings::fromLocale()
{
    // The C library may overwrite this structure at a later localeconv or setlocale call, so its
    // strings are copied out here.
    const lconv& conventions = *std::localeconv();
    RegionalSettings settings;
    settings.decimalSeparator = decimalSeparatorOf(conventions.decimal_point);
    settings.thousandSeparator = QString::fromUtf8(conventions.mon_thousands_sep);
    settings.currencySymbol = QString::fromUtf8(conventions.currency_symbol);
    settings.currencyDecimals = currencyDecimalsOf(conventions.frac_digits);
    settings.currencyFormat = positivePatternOf(conventions.p_cs_precedes, conventions.p_sep_by_space);
    settings.negCurrencyFormat =
        negativePatternOf(conventions.n_cs_precedes, conventions.n_sep_by_space, conventions.n_sign_posn);
    return settings;
}

const RegionalSettings& RegionalSettings::system()
{
    return programSettings();
}

void RegionalSettings::setSystem(const RegionalSettings& settings)
{
    programSettings() = settings;
}

}  // namespace dataset
