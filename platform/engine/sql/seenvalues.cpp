/*
 * Turns a row's column values into one text and back, entry by entry. Reading trusts the stored
 * length, not the next bar, to find where a text ends, so a text may itself hold ':' or '|'. An
 * entry that breaks the form throws, and no partial list is returned.
 */
#include "seenvalues.h"

#include <engine/engineerror.h>
#include <engine/journal.h>

#include <algorithm>
#include <charconv>

namespace engine::sql {

namespace {

[[noreturn]] void malformed()
{
    throw EngineError(kTableDamaged, "A count's line is damaged: its values cannot be read");
}

// The number that the characters from `from` to `to` spell, all of them.
template <class Number>
Number parsed(const char* from, const char* to)
{
    Number number{};
    // The whole range must be consumed: "12x" stops at the x and is refused.
    if (from == to || std::from_chars(from, to, number).ptr != to) {
        malformed();
    }
    return number;
}

Value valueOf(char kind, const char* from, const char* to)
{
    switch (kind) {
    case 't':
        return std::string(from, to);
    case 'i':
        return parsed<std::int64_t>(from, to);
    case 'r':
        return parsed<double>(from, to);
    default:
        malformed();
    }
}

// Called only for values that have a journal text; what is neither text nor integer is written as
// a real.
char kindOf(const Value& value)
{
    return std::holds_alternative<std::string>(value) ? 't' : std::holds_alternative<std::int64_t>(value) ? 'i' : 'r';
}

}  // namespace

std::string seenText(const ColumnValues& values)
{
    std::string text;
    for (const ColumnValue& value : values) {
        text += std::to_string(value.column);
        const std::optional<std::string> shown = journalText(value.value);
        if (shown) {
            // The length counts bytes, not letters.
            text += kindOf(value.value) + std::to_string(shown->size()) + ':' + *shown + '|';
        } else {
            text += "n|";
        }
    }
    return text;
}

ColumnValues seenValues(const std::string& text)
{
    ColumnValues values;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (at < end) {
        const char* kind = at;
        while (kind < end && *kind >= '0' && *kind <= '9') {
            ++kind;
        }
        if (kind == end) {
            malformed();
        }
        const int column = parsed<int>(at, kind);
        const char* value = kind + 1;
        // A blank has no length or colon, so its bar must follow the 'n' at once.
        std::size_t length = 0;
        if (*kind != 'n') {
            const char* colon = std::find(value, end, ':');
            if (colon == end) {
                malformed();
            }
            length = parsed<std::size_t>(value, colon);
            value = colon + 1;
        }
        // The bounds come before the read of the bar: in "2r1:4|" two characters remain from the
        // 4, more than the length 1, so value[1] exists.
        if (value > end || static_cast<std::size_t>(end - value) <= length || value[length] != '|') {
            malformed();
        }
        values.push_back({column, *kind == 'n' ? Value() : valueOf(*kind, value, value + length)});
        at = value + length + 1;
    }
    return values;
}

}  // namespace engine::sql
