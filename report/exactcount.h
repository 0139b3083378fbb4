#pragma once

#include <string>

namespace report {

// The decimal digits of a count's magnitude, "0" for none: the exact totals of the reports are
// counts of a smallest unit (ten-thousandths of a rouble, milligrams) 128 bits wide, which no
// standard conversion prints.
std::string magnitudeDigits(__int128 count);

}  // namespace report
