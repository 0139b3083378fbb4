/*
 * Finds the user's settings and data directories from the environment, treating an empty variable
 * like an unset one.
 */
#include "userdirectories.h"

#include <cstdlib>

namespace engine {

namespace {

std::string userDirectory(const char* variable, const char* underHome)
{
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
        return value;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::string(home) + "/" + underHome;
    }
    // Without a usable HOME the result is a relative path, which resolves against the current
    // directory.
    return underHome;
}

}  // namespace

std::string userConfigDirectory()
{
    return userDirectory("XDG_CONFIG_HOME", ".config");
}

std::string userDataDirectory()
{
    return userDirectory("XDG_DATA_HOME", ".local/share");
}

}  // namespace engine
