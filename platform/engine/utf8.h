#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// The characters (code points) of UTF-8 text: the bytes that do not continue a sequence.
std::size_t characterCount(std::string_view text);

// Appends the UTF-8 form of a code point of the Basic Multilingual Plane.
void appendUtf8(std::string& text, char32_t code);

// Whether `text` is well-formed UTF-8 (no stray, overlong or surrogate sequences).
bool isValidUtf8(std::string_view text);

}  // namespace engine
