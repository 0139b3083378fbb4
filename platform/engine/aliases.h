#pragma once

#include "location.h"

#include <map>
#include <string>
#include <vector>

namespace engine {

// The engine's alias file: an INI file mapping database aliases to locations (a directory of
// table files, or another driver's address), kept in the user's configuration directory
// ($XDG_CONFIG_HOME, default ~/.config).
//
//   [Aliases]
//   DBDEMOS=/home/user/.local/share/sklad
//
// Beneath it lie the system-wide alias files of the same form, in the system's configuration
// directories ($XDG_CONFIG_DIRS, default /etc/xdg), which a package installs: an alias the user's
// file does not define comes from the first of them that does. There a location may begin with
// "$XDG_DATA_HOME", which stands for the user's data directory (default ~/.local/share).
class AliasRegistry {
public:
    // The user's alias file over the system-wide ones.
    AliasRegistry();
    // The alias file at `filePath` over the system-wide files given, most important first.
    explicit AliasRegistry(std::string filePath, std::vector<std::string> systemFiles = {});

    static std::string defaultFilePath();
    static std::vector<std::string> systemFilePaths();
    const std::string& filePath() const { return m_filePath; }

    std::map<std::string, std::string> aliases() const;
    // The file that defines the alias: the user's, a system-wide one, or none (empty).
    std::string definingFile(const std::string& alias) const;
    // The address the alias names, as written. Throws EngineError when the alias is not defined.
    std::string addressOf(const std::string& alias) const;
    // Defines or replaces an alias, creating the file and its folder if needed. Refuses (with
    // kInvalidAlias) a name or location that would not read back the same: empty, beginning or
    // ending with a space, holding a control character, or a name holding '=', '[' or ']' or
    // beginning with ';' or '#'.
    void define(const std::string& alias, const Location& location);

private:
    struct Definition {
        std::string location;
        std::string file;
    };
    std::map<std::string, Definition> definitions() const;

    std::string m_filePath;
    std::vector<std::string> m_systemFiles;
};

}  // namespace engine
