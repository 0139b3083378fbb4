#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace engine {

// A column value as the engine stores it: blank, integer, floating point or UTF-8 text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool isBlank(const Value& value) { return std::holds_alternative<std::monostate>(value); }

}  // namespace engine
