#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace engine {

// The collation of case-insensitive indexes: compares UTF-8 text ignoring letter case for
// Latin and Cyrillic letters, with Russian letters in alphabetical order (Ё right after Е).
inline constexpr const char* kCaseInsensitiveCollation = "RUNOCASE";

// <0, 0 or >0 as `a` sorts before, with or after `b`.
int compareCaseInsensitive(std::string_view a, std::string_view b);

// Registers the collation on a connection. Returns the SQLite result code.
int registerCollation(sqlite3* db);

// A number in [0, 1) that grows with the text in collation order, from its first few letters;
// used to place a scroll bar's thumb between the lowest and highest name.
double collationFraction(std::string_view text);
// Text whose collationFraction is about `fraction`: the inverse of the above.
std::string textAtFraction(double fraction);

}  // namespace engine
