/*
 * Rewrites text so that a terminal shows control characters instead of acting on them.
 * terminalText walks the bytes: where decodeAt finds a well-formed character, escaped copies it or
 * spells it out, and the walk skips its whole length. Where it finds none, a single byte is
 * written in hex and decoding is tried again at the next one.
 */
#include "terminaltext.h"

#include <cstdint>
#include <optional>

namespace {

const char* const kHex = "0123456789abcdef";

// The code point of the well-formed UTF-8 sequence at `at` and its length; none for a byte that
// does not begin one.
struct Decoded {
    std::uint32_t codePoint;
    std::size_t length;
};

// The bytes of a sequence that begins with `lead`; 0 for a byte that begins none.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

std::optional<Decoded> decodeAt(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const std::size_t length = sequenceLength(lead);
    // The length is checked before the continuation bytes are read, so a sequence cut off by the
    // end of the text is refused without reading past it.
    if (length == 0 || at + length > text.size()) {
        return std::nullopt;
    }
    // The mask keeps the lead byte's own bits. For 0xD0 0x96 it is 0x1F, leaving 0x10; shifted by
    // 6 and joined with 0x16 that gives 0x416.
    std::uint32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    // The least code point that needs each length, indexed by that length. 0xE0 0x80 0x80 decodes
    // to 0, below 0x800, and is refused as overlong.
    static const std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kLeast[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return std::nullopt;
    }
    return Decoded{codePoint, length};
}

bool isBidiControl(std::uint32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string hexEscape(const char* prefix, std::uint32_t value, int digits)
{
    std::string escape = prefix;
    // Goes from the highest digit down and keeps leading zeros: 0x7 with two digits gives "07".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        escape += kHex[(value >> shift) & 0xF];
    }
    return escape;
}

std::string escaped(const Decoded& character, const std::string& text, std::size_t at)
{
    const std::uint32_t c = character.codePoint;
    switch (c) {
    // Doubling the backslash keeps a literal backslash followed by "n" distinct from an escaped
    // line feed.
    case '\\':
        return "\\\\";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
        return hexEscape("\\x", c, 2);
    }
    if ((c >= 0x80 && c <= 0x9F) || isBidiControl(c)) {
        return hexEscape("\\u", c, 4);
    }
    return text.substr(at, character.length);
}

}  // namespace

std::string terminalText(const std::string& text)
{
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        if (const std::optional<Decoded> character = decodeAt(text, at)) {
            shown += escaped(*character, text, at);
            at += character->length;
        } else {
            shown += hexEscape("\\x", static_cast<unsigned char>(text[at]), 2);
            ++at;
        }
    }
    return shown;
}
