/*
 * Converts weights between doubles and whole milligrams by way of decimal text, so that binary
 * fractions do not disturb the count. of() reads the digits of the shortest text that gives the
 * same double, and text() sets the decimal separator back in.
 */
#include "milligrams.h"

#include "exactcount.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace report {

namespace {

constexpr int kPlaces = 6;
// Whole kilograms beyond this many digits would not fit 128 bits of milligrams.
constexpr std::size_t kWholeDigits = 29;

[[noreturn]] void tooLarge()
{
    throw std::overflow_error("Количество слишком велико для отчёта");
}

}  // namespace

Milligrams Milligrams::of(double kilograms)
{
    // Infinities and NaN have no digits to read below.
    if (!std::isfinite(kilograms)) {
        tooLarge();
    }
    // The shortest fixed text that reads back as the same double: the decimal the clerk typed.
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, std::fabs(kilograms), std::chars_format::fixed);
    const std::string digits(text, written.ptr);
    // A whole number is written without a point; find() then gives npos, and the minimum takes the
    // full length.
    const std::size_t point = std::min(digits.find('.'), digits.size());
    // 29 whole digits and 6 places make 35, within the 38 that 128 bits hold.
    if (point > kWholeDigits) {
        tooLarge();
    }
    __int128 count = 0;
    for (std::size_t at = 0; at < point; ++at) {
        count = count * 10 + (digits[at] - '0');
    }
    const std::string fraction = point < digits.size() ? digits.substr(point + 1) : std::string();
    // Missing places count as zero: 0.5 becomes 500000.
    for (int place = 0; place < kPlaces; ++place) {
        count = count * 10 + (std::size_t(place) < fraction.size() ? fraction[std::size_t(place)] - '0' : 0);
    }
    // The seventh place decides: 12.3456785 gives 12345678, then 5 rounds it up to 12345679. The
    // sign is applied afterwards, so negative halves round away from zero.
    if (fraction.size() > std::size_t(kPlaces) && fraction[kPlaces] >= '5') {
        ++count;
    }
    return Milligrams(kilograms < 0 ? -count : count);
}

Milligrams& Milligrams::operator+=(Milligrams other)
{
    m_count += other.m_count;
    return *this;
}

QString Milligrams::text(const dataset::RegionalSettings& settings) const
{
    // Padded to seven digits so that a whole part is always there: 45 becomes "0000045" and prints
    // as 0,000045 with a comma separator.
    const QString digits =
        QString::fromStdString(magnitudeDigits(m_count)).rightJustified(kPlaces + 1, QLatin1Char('0'));
    QString whole = digits.left(digits.size() - kPlaces);
    QString fraction = digits.right(kPlaces);
    while (fraction.endsWith(QLatin1Char('0'))) {
        fraction.chop(1);
    }
    const QString sign = m_count < 0 ? QStringLiteral("-") : QString();
    return fraction.isEmpty() ? sign + whole : sign + whole + settings.decimalSeparator + fraction;
}

}  // namespace report
