/*
 * Turns a server failure into the engine's terms: the SQLSTATE picks the code and text, and
 * libpq's message becomes lines set ahead of the caller's context.
 */
#include "pgfailures.h"

#include <engine/engineerror.h>

#include <sstream>

namespace engine {

namespace {

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::vector<std::string> withDetail(const char* message, const std::vector<std::string>& context)
{
    std::vector<std::string> lines;
    // Null reads as empty, as a stream's string cannot be built from a null pointer.
    std::istringstream text(message != nullptr ? message : "");
    for (std::string line; std::getline(text, line);) {
        const auto first = line.find_first_not_of(" \t");
        // Skipped before the prefix is given, so a leading blank line does not take "Detail: ".
        if (first == std::string::npos) {
            continue;
        }
        line = line.substr(first, line.find_last_not_of(" \t") + 1 - first);
        lines.push_back(lines.empty() ? "Detail: " + line : line);
    }
    lines.insert(lines.end(), context.begin(), context.end());
    return lines;
}

PgFailure failureOf(const std::string& state)
{
    // 57P01, an administrator's shutdown, counts as a lost connection; 57014, a cancelled query,
    // does not and falls to the last return.
    if (startsWith(state, "08") || startsWith(state, "57P")) {
        return {kServerLost, "Connection to the server was lost"};
    }
    // Class 23 is every integrity constraint, not-null and check included; 22001 is text too long
    // for its column.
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
    // What a session holds that a save waits for is the row it saves: the server's detail, when it
    // gives one, says which session.
    if (state == "40P01" || state == "55P03") {
        return {kTableLocked, kRecordLockedText};
    }
    if (state == "25006") {
        return {kTableReadOnly, "Table is read only"};
    }
    // An empty state matches no prefix or code above and ends here too.
    return {kServerError, "The server refused the request"};
}

}  // namespace engine
