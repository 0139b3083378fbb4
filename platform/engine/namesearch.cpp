#include "namesearch.h"

#include "utf8.h"

#include <algorithm>

namespace engine {

namespace {

// One character of UTF-8 text: its code point and the bytes it takes; a byte that does not
// begin a well-formed sequence is a character of its own with no code point (0).
struct Character {
    char32_t code = 0;
    std::size_t length = 1;
};

Character characterAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const std::size_t left = text.size() - at;
    if (byte(0) < 0x80) {
        return {byte(0), 1};
    }
    if (byte(0) >= 0xC2 && byte(0) <= 0xDF && left >= 2 && (byte(1) & 0xC0) == 0x80) {
        return {static_cast<char32_t>(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F)), 2};
    }
    if (byte(0) >= 0xE0 && byte(0) <= 0xEF && left >= 3) {
        return {static_cast<char32_t>(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F)), 3};
    }
    if (byte(0) >= 0xF0 && byte(0) <= 0xF4 && left >= 4) {
        return {0x10000, 4};  // beyond the letters folded or told apart here: kept as it is
    }
    return {0, 1};
}

// The lower-case letter of a Latin or Cyrillic capital, е for ё and Ё; 0 for any other character.
char32_t foldedLetter(char32_t code)
{
    if (code == U'ё' || code == U'Ё') {
        return U'е';
    }
    if (code >= U'A' && code <= U'Z') {
        return code + 0x20;
    }
    if (code >= 0x0410 && code <= 0x042F) {
        return code + 0x20;
    }
    if (code >= 0x0400 && code <= 0x040F) {
        return code + 0x50;
    }
    return 0;
}

// Letters and digits: ASCII's, Latin-1's letters and every Cyrillic character; what the file's
// word index (SQLite's unicode61 tokenizer) and the server's [[:alnum:]] take for a word's.
bool isWordCharacter(char32_t code)
{
    if (code < 0x80) {
        return (code >= U'0' && code <= U'9') || (code >= U'a' && code <= U'z') || (code >= U'A' && code <= U'Z');
    }
    return (code >= 0xC0 && code <= 0xFF && code != 0xD7 && code != 0xF7) || (code >= 0x0400 && code <= 0x04FF);
}

bool isWordStart(std::string_view text, std::size_t at)
{
    if (at == 0) {
        return true;
    }
    std::size_t before = at - 1;
    while (before > 0 && (static_cast<unsigned char>(text[before]) & 0xC0) == 0x80) {
        --before;
    }
    const Character previous = characterAt(text, before);
    return before + previous.length != at || !isWordCharacter(previous.code);
}

bool allWordCharacters(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const Character character = characterAt(text, at);
        if (!isWordCharacter(character.code)) {
            return false;
        }
        at += character.length;
    }
    return true;
}

}  // namespace

std::string foldForSearch(std::string_view text)
{
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Character character = characterAt(text, at);
        if (const char32_t letter = foldedLetter(character.code)) {
            appendUtf8(folded, letter);
        } else {
            folded.append(text.substr(at, character.length));
        }
        at += character.length;
    }
    return folded;
}

std::optional<NameSearch> nameSearchOf(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view trimmed = text.substr(first, text.find_last_not_of(' ') + 1 - first);
    NameSearch search{foldForSearch(trimmed), characterCount(trimmed) <= kWordStartLength};
    if (search.wordStart && !allWordCharacters(search.folded)) {
        return std::nullopt;
    }
    return search;
}

bool nameMatches(const NameSearch& search, std::string_view name)
{
    const std::string folded = foldForSearch(name);
    for (std::size_t at = folded.find(search.folded); at != std::string::npos;
         at = folded.find(search.folded, at + 1)) {
        if (!search.wordStart || isWordStart(folded, at)) {
            return true;
        }
    }
    return false;
}

// Every byte where nameMatches could find a word start, not only character boundaries, so that
// a name that is not well-formed UTF-8 gives what nameMatches finds in it.
std::vector<std::string> wordStartsOf(std::string_view name)
{
    const std::string folded = foldForSearch(name);
    std::vector<std::string> starts;
    for (std::size_t at = 0; at < folded.size(); ++at) {
        const Character first = characterAt(folded, at);
        if (!isWordCharacter(first.code) || !isWordStart(folded, at)) {
            continue;
        }
        starts.push_back(folded.substr(at, first.length));
        const std::size_t second = at + first.length;
        if (second < folded.size()) {
            const Character next = characterAt(folded, second);
            if (isWordCharacter(next.code)) {
                starts.push_back(folded.substr(at, first.length + next.length));
            }
        }
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

const ColumnDef* searchColumnOf(const std::vector<ColumnDef>& columns)
{
    const auto text = std::find_if(columns.begin(), columns.end(),
                                   [](const ColumnDef& column) { return column.type == ColumnType::String; });
    return text == columns.end() ? nullptr : &*text;
}

}  // namespace engine
