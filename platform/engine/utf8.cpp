/*
 * Counts, validates and writes UTF-8 by the bit patterns of its bytes. Validation takes the length
 * and lowest code point from the lead byte, gathers the bits of the continuation bytes, then
 * checks the resulting code point.
 */
#include "utf8.h"

#include <algorithm>

namespace engine {

namespace {

bool continues(unsigned char byte)
{
    return (byte & 0xC0u) == 0x80u;
}

// The length of the sequence a lead byte starts and the lowest code point it may hold; 0 for a
// byte that cannot lead one.
std::pair<int, unsigned> sequenceOf(unsigned char lead)
{
    if (lead < 0x80) {
        return {1, 0};
    }
    // C0 and C1 are left out because they could only start overlong forms of ASCII; leads above F4
    // would pass 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2, 0x80};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return {3, 0x800};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return {4, 0x10000};
    }
    return {0, 0};
}

}  // namespace

std::size_t characterCount(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char ch) { return !continues(static_cast<unsigned char>(ch)); }));
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const auto [length, lowest] = sequenceOf(lead);
        // Checking the length here keeps the loop below from reading past the end of a truncated
        // sequence.
        if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) {
            return false;
        }
        // The shift keeps only the lead's payload bits: five, four or three for lengths 2, 3 and
        // 4. E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
        unsigned codePoint = length == 1 ? lead : lead & (0xFFu >> (length + 1));
        for (int i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
            if (!continues(next)) {
                return false;
            }
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        // Catches what the lead byte alone cannot show: E0 80 80 decodes to 0, below the 0x800 a
        // three-byte form must reach.
        if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        at += static_cast<std::size_t>(length);
    }
    return true;
}

void appendUtf8(std::string& text, char32_t code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace engine
