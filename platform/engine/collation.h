#pragma once

#include <string>
#include <string_view>

namespace engine {

// The order of case-insensitive indexes, whatever the driver: UTF-8 text compared ignoring
// letter case for Latin and Cyrillic letters, with Russian letters in alphabetical order (Ё right
// after Е). <0, 0 or >0 as `a` sorts before, with or after `b`.
int compareCaseInsensitive(std::string_view a, std::string_view b);

// A number in [0, 1) that grows with the text in collation order, from its first few letters;
// used to place a scroll bar's thumb between the lowest and highest name.
double collationFraction(std::string_view text);
// Text whose collationFraction is about `fraction`: the inverse of the above.
std::string textAtFraction(double fraction);

}  // namespace engine
