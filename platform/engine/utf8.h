#pragma once

#include <cstddef>
#include <string_view>

namespace engine {

// The characters (code points) of UTF-8 text: the bytes that do not continue a sequence.
std::size_t characterCount(std::string_view text);

// Whether `text` is well-formed UTF-8 (no stray, overlong or surrogate sequences).
bool isValidUtf8(std::string_view text);

}  // namespace engine
