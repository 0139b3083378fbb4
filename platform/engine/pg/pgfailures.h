#pragma once

#include <string>
#include <vector>

namespace engine {

// How a failure the server reports reads as the engine's error: its code and its text.
struct PgFailure {
    int code;
    const char* text;
};

// The failure of a statement by its SQLSTATE (empty when the server gave none).
PgFailure failureOf(const std::string& state);

// `context` after libpq's message: "Detail: " and the message's first line, then each further
// line of it (a hint, the attempt at another host) a line of its own, without libpq's tabs and
// final newline. Only `context` when the message is empty.
std::vector<std::string> withDetail(const char* message, const std::vector<std::string>& context);

}  // namespace engine
