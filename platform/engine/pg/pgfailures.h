#pragma once

#include <string>

namespace engine {

// How a failure the server reports reads as the engine's error: its code and its text.
struct PgFailure {
    int code;
    const char* text;
};

// The failure of a statement by its SQLSTATE (empty when the server gave none).
PgFailure failureOf(const std::string& state);

// libpq's message on one line: it ends in a newline and may hold tabbed hint lines.
std::string oneLine(const char* message);

}  // namespace engine
