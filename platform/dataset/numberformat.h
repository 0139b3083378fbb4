#pragma once

#include "regionalsettings.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace dataset {

// Text of numbers as the user sees and types them. Independent of the C library's locale:
// only the RegionalSettings passed in decide separators and symbols. Digits are rounded
// half-up at the last shown place.

// General format with `precision` significant digits: fixed notation when the value is 0, or
// at least 0.0001 in size with at most `precision` integer digits; otherwise scientific
// ("1,5E-5", "1E20": one digit, separator and further digits only when needed, "E", "-" only
// for negative exponents, no leading zeros). Trailing fractional zeros are dropped; no grouping.
QString formatGeneral(double value, const RegionalSettings& settings, int precision = 15);

// Fixed notation with exactly `decimals` decimals, no grouping, no symbol ("1234,50").
QString formatFixed(double value, int decimals, const RegionalSettings& settings);

// The currency format: thousands grouped, settings.currencyDecimals decimals, the symbol and
// sign placed by currencyFormat / negCurrencyFormat ("1 234,50 ₽"). An amount of more than 15
// whole digits is written in formatGeneral's scientific form instead ("1E308 ₽").
QString formatCurrency(double value, const RegionalSettings& settings);

// The amount formatCurrency shows for `value`, as a count of ten-thousandths (the places not
// shown zero): what a column of shown amounts adds up to. Nothing for a value that does not fit.
std::optional<std::int64_t> shownCurrencyCount(double value, const RegionalSettings& settings);

// The currency format of an amount given as a count of ten-thousandths, rounded half-up to the
// places shown: exact where a double would no longer hold every unit.
QString formatCurrencyCount(std::int64_t tenThousandths, const RegionalSettings& settings);
// The same for a count given as its decimal digits (no sign, leading zeros allowed), for sums
// wider than 64 bits.
QString formatCurrencyDigits(bool negative, const std::string& tenThousandths, const RegionalSettings& settings);

// Reads a floating-point number: optional spaces, optional "+" or "-", digits with at most one
// decimal separator among them (a separator alone reads as 0), an optional exponent ("E" or
// "e", optional sign, digits; no digits means 0), optional trailing spaces, nothing else.
// Empty or malformed text gives nothing.
std::optional<double> parseFloat(const QString& text, const RegionalSettings& settings);

// Reads a currency value, a signed 64-bit count of ten-thousandths, with the grammar of
// parseFloat; text whose value does not fit gives nothing, and so does empty text.
std::optional<std::int64_t> parseCurrency(const QString& text, const RegionalSettings& settings);

// Reads a 32-bit signed integer: leading spaces, optional "+" or "-", then decimal digits, or
// hexadecimal digits after "$", "x", "X", "0x" or "0X". Nothing may follow; empty text, spaces
// only and values outside -2147483648..2147483647 give nothing.
std::optional<std::int32_t> parseInteger(const QString& text);

}  // namespace dataset
