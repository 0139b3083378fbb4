/*
 * Maps what PostgreSQL and libpq report, an SQLSTATE or a raw message, to the engine's error codes
 * and to text that fits on one line.
 */
#include "pgfailures.h"

#include <engine/engineerror.h>

namespace engine {

namespace {

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

// libpq's message on one line: it ends in a newline and may hold tabbed hint lines.
std::string oneLine(const char* message)
{
    std::string line;
    // A null message gives an empty line. Each run of blanks becomes one space, and leading blanks
    // are dropped because the line is still empty when they come.
    for (const char* p = message; p != nullptr && *p != '\0'; ++p) {
        const bool space = *p == '\n' || *p == '\t' || *p == ' ';
        if (!space) {
            line += *p;
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

PgFailure failureOf(const std::string& state)
{
    // Prefixes match a whole SQLSTATE class, so "23505" (duplicate key) is caught by "23". An
    // empty or unlisted state falls through to kServerError.
    if (startsWith(state, "08") || startsWith(state, "57P")) {
        return {kServerLost, "Connection to the server was lost"};
    }
    if (startsWith(state, "23") || state == "22001") {
        return {kKeyViolation, "Key violation"};
    }
    if (state == "42P01") {
        return {kTableNotFound, "Table does not exist"};
    }
    if (state == "42501" || startsWith(state, "28")) {
        return {kAccessDenied, "Permission denied"};
    }
    if (state == "53100") {
        return {kDiskFull, "The disk is full"};
    }
    if (state == "40P01" || state == "55P03") {
        return {kTableLocked, "Table is locked by another program"};
    }
    if (state == "25006") {
        return {kTableReadOnly, "Table is read only"};
    }
    return {kServerError, "The server refused the request"};
}

}  // namespace engine
