#pragma once

#include "location.h"

#include <map>
#include <string>

namespace engine {

// The engine's alias file: an INI file mapping database aliases to locations (a directory of
// table files, or another driver's address), kept in the user's configuration directory
// ($XDG_CONFIG_HOME, default ~/.config).
//
//   [Aliases]
//   DBDEMOS=/home/user/.local/share/sklad
class AliasRegistry {
public:
    explicit AliasRegistry(std::string filePath = defaultFilePath());

    static std::string defaultFilePath();
    const std::string& filePath() const { return m_filePath; }

    std::map<std::string, std::string> aliases() const;
    // The address the alias names, as written. Throws EngineError when the alias is not defined.
    std::string addressOf(const std::string& alias) const;
    // Defines or replaces an alias, creating the file and its folder if needed. Refuses (with
    // kInvalidAlias) a name or location that would not read back the same: empty, beginning or
    // ending with a space, holding a control character, or a name holding '=', '[' or ']' or
    // beginning with ';' or '#'.
    void define(const std::string& alias, const Location& location);

private:
    std::string m_filePath;
};

}  // namespace engine
