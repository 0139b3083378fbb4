#pragma once

#include <string>
#include <string_view>

namespace engine {

// The order of case-insensitive indexes, whatever the driver: UTF-8 text compared ignoring
// letter case for Latin and Cyrillic letters, with Russian letters in alphabetical order (Ё right
// after Е). <0, 0 or >0 as `a` sorts before, with or after `b`.
int compareCaseInsensitive(std::string_view a, std::string_view b);

// The text rewritten so that comparing keys byte by byte (shorter first) orders texts as
// compareCaseInsensitive does: letters in lower case, ё between е and ж. Well-formed UTF-8 gives
// well-formed UTF-8, so a server that compares text by bytes (collation "C") keeps this order in
// an index on the key.
std::string byteOrderKey(std::string_view text);

// How byteOrderKey rewrites well-formed text, character for character: each character of `from`
// becomes the character at the same place in `to`, the rest stay. The two arguments of SQL's
// translate(), for a server to compute the same keys.
struct ByteOrderReplacements {
    std::string from;
    std::string to;
};
ByteOrderReplacements byteOrderReplacements();

// A number in [0, 1) that grows with the text in collation order, from its first few letters;
// used to place a scroll bar's thumb between the lowest and highest name.
double collationFraction(std::string_view text);
// Text whose collationFraction is about `fraction`: the inverse of the above.
std::string textAtFraction(double fraction);

}  // namespace engine
