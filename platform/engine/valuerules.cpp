/*
 * Decides whether a value may stand in a column and words the reason when it may not. faultOf()
 * settles blanks first, then hands the value to the text or the number rules by the column's type.
 * The first fault found is the one reported, and faultText() turns it into a message that starts
 * with the column's name.
 */
#include "valuerules.h"

#include "utf8.h"

#include <cmath>

namespace engine {

namespace {

ValueFault numberFault(const ColumnDef& column, const Value& value)
{
    if (column.type == ColumnType::AutoInc) {
        // Only the integer alternative passes: a double is refused even when it is whole, such as
        // 3.0.
        const auto* number = std::get_if<std::int64_t>(&value);
        if (number == nullptr) {
            return ValueFault::WrongKind;
        }
        return *number < 1 ? ValueFault::BelowOne : ValueFault::None;
    }
    if (std::holds_alternative<std::string>(value)) {
        return ValueFault::WrongKind;
    }
    // An integer in a Float or Currency column leaves `real` null and passes; only a double can be
    // infinite or NaN.
    const auto* real = std::get_if<double>(&value);
    return real != nullptr && !std::isfinite(*real) ? ValueFault::NotFinite : ValueFault::None;
}

ValueFault textFault(const ColumnDef& column, const Value& value)
{
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) {
        return ValueFault::WrongKind;
    }
    // This must precede the length check, since characterCount() counts the bytes that do not
    // continue a sequence, which equals the characters only in valid text. The limit is in
    // characters, so six bytes of Cyrillic fit a size of 3.
    if (!isValidUtf8(*text)) {
        return ValueFault::NotUtf8;
    }
    if (characterCount(*text) > static_cast<std::size_t>(column.size)) {
        return ValueFault::TooLong;
    }
    return text->find('\0') != std::string::npos ? ValueFault::HoldsNul : ValueFault::None;
}

}  // namespace

ValueFault faultOf(const ColumnDef& column, const Value& value)
{
    // Blank means no value at all; an empty string goes on to the text rules.
    if (isBlank(value)) {
        return column.required ? ValueFault::Blank : ValueFault::None;
    }
    return column.type == ColumnType::String ? textFault(column, value) : numberFault(column, value);
}

std::string faultText(const ColumnDef& column, ValueFault fault)
{
    switch (fault) {
    case ValueFault::None:
        // No fault leaves the switch and gives an empty message.
        break;
    case ValueFault::Blank:
        return column.name + " is blank";
    case ValueFault::WrongKind:
        return column.name
               + (column.type == ColumnType::String    ? " is not text"
                  : column.type == ColumnType::AutoInc ? " is not a whole number"
                                                       : " is not a number");
    case ValueFault::NotUtf8:
        return column.name + " is not UTF-8 text";
    case ValueFault::TooLong:
        return column.name + " is longer than " + std::to_string(column.size) + " characters";
    case ValueFault::HoldsNul:
        return column.name + " holds a NUL character";
    case ValueFault::NotFinite:
        return column.name + " is not a finite number";
    case ValueFault::BelowOne:
        return column.name + " is below 1";
    }
    return {};
}

}  // namespace engine
