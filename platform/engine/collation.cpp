#include "collation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

namespace {

// Ё is a letter of its own between Е and Ж, so "елка" < "ёлка" < "жук" and "ёлка" == "ЁЛКА".
// Characters compare by sort key: the lower-case code point doubled, which leaves an odd key
// free for ё right after е. A byte that is not part of well-formed UTF-8 stands for itself
// as a pseudo code point above U+10FFFF, so such bytes sort after all text, by byte value.
constexpr std::uint32_t kInvalidByteBase = 0x110000;
constexpr std::uint32_t kCyrillicSmallA = 0x430;
constexpr std::uint32_t kCyrillicSmallIe = 0x435;
constexpr std::uint32_t kCyrillicSmallYa = 0x44F;
constexpr std::uint32_t kCyrillicSmallIo = 0x451;

std::uint32_t invalidByte(unsigned char byte)
{
    return kInvalidByteBase + byte;
}

bool isContinuationByte(unsigned char byte)
{
    return (byte & 0xC0u) == 0x80u;
}

// The form of a UTF-8 sequence by its lead byte; no continuation bytes when the byte cannot lead one.
struct SequenceForm {
    int continuationBytes;
    std::uint32_t leadBits;
    std::uint32_t lowestCodePoint;  // anything lower is an overlong form
};

SequenceForm sequenceForm(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {1, lead & 0x1Fu, 0x80};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return {2, lead & 0x0Fu, 0x800};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return {3, lead & 0x07u, 0x10000};
    }
    return {0, 0, 0};
}

// Decodes the character at `p` and moves past it; an ill-formed sequence yields its first byte alone.
std::uint32_t nextCodePoint(const unsigned char*& p, const unsigned char* end)
{
    const unsigned char lead = *p++;
    if (lead < 0x80) {
        return lead;
    }
    const SequenceForm form = sequenceForm(lead);
    if (form.continuationBytes == 0 || end - p < form.continuationBytes) {
        return invalidByte(lead);
    }
    std::uint32_t codePoint = form.leadBits;
    for (int i = 0; i < form.continuationBytes; ++i) {
        if (!isContinuationByte(p[i])) {
            return invalidByte(lead);
        }
        codePoint = (codePoint << 6) | (p[i] & 0x3Fu);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < form.lowestCodePoint || codePoint > 0x10FFFF || surrogate) {
        return invalidByte(lead);
    }
    p += form.continuationBytes;
    return codePoint;
}

std::uint32_t foldCase(std::uint32_t codePoint)
{
    if (codePoint >= 'A' && codePoint <= 'Z') {
        return codePoint + ('a' - 'A');
    }
    if (codePoint >= 0x410 && codePoint <= 0x42F) {  // А..Я
        return codePoint + 0x20;
    }
    if (codePoint >= 0x400 && codePoint <= 0x40F) {  // Ѐ..Џ, Ё among them
        return codePoint + 0x50;
    }
    return codePoint;
}

std::uint32_t nextSortKey(const unsigned char*& p, const unsigned char* end)
{
    const std::uint32_t folded = foldCase(nextCodePoint(p, end));
    return folded == kCyrillicSmallIo ? kCyrillicSmallIe * 2 + 1 : folded * 2;
}

// Where the character holding the first differing byte starts; identical bytes before it decode
// identically. A character is at most four bytes, and only a continuation byte can be inside one.
std::size_t firstDifferingCharacter(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    const std::size_t same =
        static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + common, b.begin()).first - a.begin());
    for (std::size_t back = 1; back <= 3 && back <= same; ++back) {
        if (!isContinuationByte(static_cast<unsigned char>(a[same - back]))) {
            return same - back;
        }
    }
    return same;
}

const unsigned char* bytesOf(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The digits of a collation fraction, one per character, in collation order. Every character of
// space..'~' (capitals folded away) and of the Russian alphabet has a digit of its own; the rest
// share a digit per group, and a shared digit ends the text's digits: texts that differ only after
// it may then be in either order, so cutting both off there keeps the fraction monotone.
// NUL, the lowest character, shares the digit of the end of the text.
constexpr int kEndDigit = 0;
constexpr int kControlDigit = 1;
constexpr int kFirstAsciiDigit = 2;
constexpr int kAsciiDigitCount = 0x7F - ' ' - 26;
constexpr int kBeyondAsciiDigit = kFirstAsciiDigit + kAsciiDigitCount;  // DEL up to the Cyrillic letters
constexpr int kFirstCyrillicDigit = kBeyondAsciiDigit + 1;
constexpr int kCyrillicDigitCount = 33;
constexpr int kBeyondCyrillicDigit = kFirstCyrillicDigit + kCyrillicDigitCount;
constexpr int kRadix = kBeyondCyrillicDigit + 1;
constexpr int kFractionDigits = 6;

constexpr std::uint64_t power(std::uint64_t base, int exponent)
{
    return exponent == 0 ? 1 : base * power(base, exponent - 1);
}

// Exactly representable in a double, so the fraction is a correctly rounded, monotone division.
constexpr std::uint64_t kFractionScale = power(kRadix, kFractionDigits);
static_assert(kFractionScale < (std::uint64_t{1} << 53));

struct Digit {
    int value;
    bool exact;
};

int cyrillicIndex(std::uint32_t folded)
{
    if (folded == kCyrillicSmallIo) {
        return kCyrillicSmallIe - kCyrillicSmallA + 1;
    }
    const int index = static_cast<int>(folded - kCyrillicSmallA);
    return folded > kCyrillicSmallIe ? index + 1 : index;
}

Digit digitOf(std::uint32_t codePoint)
{
    const std::uint32_t folded = foldCase(codePoint);
    if (folded == 0) {
        return {kEndDigit, false};
    }
    if (folded < ' ') {
        return {kControlDigit, false};
    }
    if (folded < 0x7F) {
        const int capitalsBelow = folded > 'Z' ? 26 : 0;
        return {kFirstAsciiDigit + static_cast<int>(folded - ' ') - capitalsBelow, true};
    }
    if (folded < kCyrillicSmallA) {
        return {kBeyondAsciiDigit, false};
    }
    if (folded <= kCyrillicSmallYa || folded == kCyrillicSmallIo) {
        return {kFirstCyrillicDigit + cyrillicIndex(folded), true};
    }
    return {kBeyondCyrillicDigit, false};
}

// The lowest character with the digit, so that a text built of them never sorts after the text
// it was taken from. Zero when the digit ends the text.
std::uint32_t lowestCharacterOf(int digit)
{
    if (digit == kEndDigit) {
        return 0;
    }
    if (digit == kControlDigit) {
        return 0x01;
    }
    if (digit < kBeyondAsciiDigit) {
        const std::uint32_t character = ' ' + static_cast<std::uint32_t>(digit - kFirstAsciiDigit);
        return character >= 'A' ? character + 26 : character;
    }
    if (digit == kBeyondAsciiDigit) {
        return 0x7F;
    }
    if (digit < kBeyondCyrillicDigit) {
        const int index = digit - kFirstCyrillicDigit;
        const int ieIndex = static_cast<int>(kCyrillicSmallIe - kCyrillicSmallA);
        if (index == ieIndex + 1) {
            return kCyrillicSmallIo;
        }
        return kCyrillicSmallA + static_cast<std::uint32_t>(index > ieIndex ? index - 1 : index);
    }
    return 0x450;  // ѐ, the lowest character after я
}

void appendUtf8(std::string& text, std::uint32_t character)
{
    if (character < 0x80) {
        text += static_cast<char>(character);
        return;
    }
    if (character < 0x800) {
        text += static_cast<char>(0xC0 | (character >> 6));
    } else if (character < 0x10000) {
        text += static_cast<char>(0xE0 | (character >> 12));
        text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (character >> 18));
        text += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    }
    text += static_cast<char>(0x80 | (character & 0x3F));
}

// The code point that stands for a character in a byte-order key: its lower-case form, with
// ё put right after е by moving ж..я and ѐ one place up into the place ё leaves free (no
// character folds to ё but ё and Ё). Grows strictly with the sort key, so UTF-8, which orders
// by code point byte by byte, orders the keys as the collation does.
std::uint32_t byteOrderCodePoint(std::uint32_t codePoint)
{
    const std::uint32_t folded = foldCase(codePoint);
    if (folded == kCyrillicSmallIo) {
        return kCyrillicSmallIe + 1;
    }
    if (folded > kCyrillicSmallIe && folded < kCyrillicSmallIo) {
        return folded + 1;
    }
    return folded;
}

// Marks a byte that is not part of well-formed UTF-8 in a byte-order key; no UTF-8 sequence
// begins with it, so such bytes sort after all text, by value.
constexpr unsigned char kInvalidByteMark = 0xF5;

std::uint64_t unitsOf(double fraction)
{
    if (!(fraction > 0)) {
        return 0;
    }
    const double units = std::round(fraction * static_cast<double>(kFractionScale));
    if (units >= static_cast<double>(kFractionScale)) {
        return kFractionScale - 1;
    }
    return static_cast<std::uint64_t>(units);
}

}  // namespace

int compareCaseInsensitive(std::string_view a, std::string_view b)
{
    const std::size_t start = firstDifferingCharacter(a, b);
    const unsigned char* pa = bytesOf(a) + start;
    const unsigned char* pb = bytesOf(b) + start;
    const unsigned char* const endA = bytesOf(a) + a.size();
    const unsigned char* const endB = bytesOf(b) + b.size();
    while (pa != endA && pb != endB) {
        const std::uint32_t keyA = nextSortKey(pa, endA);
        const std::uint32_t keyB = nextSortKey(pb, endB);
        if (keyA != keyB) {
            return keyA < keyB ? -1 : 1;
        }
    }
    return static_cast<int>(pa != endA) - static_cast<int>(pb != endB);
}

std::string byteOrderKey(std::string_view text)
{
    std::string key;
    key.reserve(text.size() + 2);
    const unsigned char* p = bytesOf(text);
    const unsigned char* const end = p + text.size();
    while (p != end) {
        const std::uint32_t codePoint = nextCodePoint(p, end);
        if (codePoint >= kInvalidByteBase) {
            key += static_cast<char>(kInvalidByteMark);
            key += static_cast<char>(codePoint - kInvalidByteBase);
        } else {
            appendUtf8(key, byteOrderCodePoint(codePoint));
        }
    }
    return key;
}

ByteOrderReplacements byteOrderReplacements()
{
    ByteOrderReplacements replacements;
    const std::pair<std::uint32_t, std::uint32_t> moved[] = {{'A', 'Z'}, {0x400, 0x42F}, {0x436, kCyrillicSmallIo}};
    for (const auto& [first, last] : moved) {
        for (std::uint32_t character = first; character <= last; ++character) {
            const std::uint32_t replacement = byteOrderCodePoint(character);
            if (replacement != character) {
                appendUtf8(replacements.from, character);
                appendUtf8(replacements.to, replacement);
            }
        }
    }
    return replacements;
}

double collationFraction(std::string_view text)
{
    const unsigned char* p = bytesOf(text);
    const unsigned char* const end = p + text.size();
    std::uint64_t units = 0;
    bool exactSoFar = true;
    for (int position = 0; position < kFractionDigits; ++position) {
        int digit = kEndDigit;
        if (exactSoFar && p != end) {
            const Digit next = digitOf(nextCodePoint(p, end));
            digit = next.value;
            exactSoFar = next.exact;
        }
        units = units * kRadix + static_cast<std::uint64_t>(digit);
    }
    return static_cast<double>(units) / static_cast<double>(kFractionScale);
}

std::string textAtFraction(double fraction)
{
    const std::uint64_t units = unitsOf(fraction);
    std::string text;
    for (std::uint64_t place = kFractionScale / kRadix; place > 0; place /= kRadix) {
        const std::uint32_t character = lowestCharacterOf(static_cast<int>(units / place % kRadix));
        if (character == 0) {
            break;
        }
        appendUtf8(text, character);
    }
    return text;
}

}  // namespace engine
