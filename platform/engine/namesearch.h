#pragma once

#include "storedtable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A find by part of a name: the names that contain a text, whatever the letter case (Latin and
// Cyrillic) and with ё taken for е. A text of one or two characters finds instead the names in
// which a word begins with it (a word: a run of letters and digits), so that "м8" finds
// "Болты М8" and not every name with an "м" somewhere. Every driver answers it from an index of
// the table's first text column (searchColumnOf).
struct NameSearch {
    std::string folded;      // the text as foldForSearch gives it
    bool wordStart = false;  // matched at the start of a word only
};

// Texts of at most this many characters match at word starts.
inline constexpr std::size_t kWordStartLength = 2;

// The text with Latin and Cyrillic letters in lower case and ё written as е: what the indexes
// hold of every name and what a search looks for.
std::string foldForSearch(std::string_view text);
// The search for a text as the clerk typed it: its spaces at both ends do not count. None when
// nothing is left, or when a text short enough to match word starts holds something other than
// letters and digits (no word begins with it).
std::optional<NameSearch> nameSearchOf(std::string_view text);
// Whether `name` matches: the rule every index answers, spelled out.
bool nameMatches(const NameSearch& search, std::string_view name);
// The texts of one and two characters that find `name` at a word start, folded, each once, in
// byte order: a word-start search matches the name exactly when its text is among them.
std::vector<std::string> wordStartsOf(std::string_view name);

// The column the search looks in: the table's first text column. None when it has no text column.
const ColumnDef* searchColumnOf(const std::vector<ColumnDef>& columns);

// What a find gave: the first rows that match in the order asked, and how many match in all,
// counted up to a bound: `count` is that bound plus one when more match.
struct NameMatches {
    std::vector<Row> rows;
    std::int64_t count = 0;
};

}  // namespace engine
