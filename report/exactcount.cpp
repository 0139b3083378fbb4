/*
 * Converts a 128-bit count to decimal text, lowest digit first, leaving the sign to the caller.
 */
#include "exactcount.h"

namespace report {

std::string magnitudeDigits(__int128 count)
{
    // Negated as unsigned, since the lowest __int128 has no positive counterpart.
    unsigned __int128 magnitude =
        count < 0 ? -static_cast<unsigned __int128>(count) : static_cast<unsigned __int128>(count);
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    return digits;
}

}  // namespace report
