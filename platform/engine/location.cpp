/*
 * Sorts an address text to a driver by its prefix, turns it back into text, and checks a server
 * address for a password. A text with no known prefix goes to the table files.
 */
#include "location.h"

#include "libpq.h"

namespace engine {

namespace {

const char* const kMemoryPrefix = "memory:";
const char* const kServerSchemes[] = {"postgresql://", "postgres://"};

}  // namespace

Location Location::parse(const std::string& text)
{
    if (text.rfind(kMemoryPrefix, 0) == 0) {
        return {kMemory, text.substr(std::string(kMemoryPrefix).size())};
    }
    for (const char* scheme : kServerSchemes) {
        // The scheme stays in the address, because libpq needs the whole URI.
        if (text.rfind(scheme, 0) == 0) {
            return {kPostgresql, text};
        }
    }
    return {kSqlite, text};
}

std::string Location::text() const
{
    return driver == kMemory ? kMemoryPrefix + address : address;
}

bool Location::holdsPassword() const
{
    if (driver != kPostgresql) {
        return false;
    }
    // Only options written in the address get a value here, so PGPASSWORD does not count. An
    // unparsable address gives null, which skips the loop.
    PQconninfoOption* options = libpq().PQconninfoParse(address.c_str(), nullptr);
    bool found = false;
    for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option) {
        found = found || (std::string(option->keyword) == "password" && option->val != nullptr && *option->val != '\0');
    }
    libpq().PQconninfoFree(options);
    return found;
}

}  // namespace engine
