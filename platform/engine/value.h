#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace engine {

// A column value as the engine stores it: blank, integer, floating point or UTF-8 text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool isBlank(const Value& value)
{
    return std::holds_alternative<std::monostate>(value);
}

// The value of one column of a row, the column given by its position in the table's columns.
struct ColumnValue {
    int column = 0;
    Value value;
};
using ColumnValues = std::vector<ColumnValue>;

// The text a value holds; empty for any other kind of value.
inline std::string asText(const Value& value)
{
    const auto* text = std::get_if<std::string>(&value);
    return text != nullptr ? *text : std::string();
}

// The integer a value holds; 0 for any other kind of value.
inline std::int64_t asInteger(const Value& value)
{
    const auto* integer = std::get_if<std::int64_t>(&value);
    return integer != nullptr ? *integer : 0;
}

}  // namespace engine
