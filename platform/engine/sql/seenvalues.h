#pragma once

#include <engine/value.h>

#include <string>

namespace engine::sql {

// A counted product's values as the clerk saw them (stockcount.h, CountedLine::seen), kept in one
// text column of a count's lines: for each value its column, its kind and its text with the
// text's length, so that any text goes in and the value comes back of the same kind and, for a
// number, the same value whatever the locale. "1t6:Болты|2r1:4|3r1:3|4n|".
std::string seenText(const ColumnValues& values);
// The values back; throws EngineError kTableDamaged for a text seenText did not make.
ColumnValues seenValues(const std::string& text);

}  // namespace engine::sql
