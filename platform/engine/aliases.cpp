#include "aliases.h"

#include "engineerror.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace engine {

namespace {

const char* const kSection = "[Aliases]";

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool sameAlias(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool hasOuterSpace(const std::string& text)
{
    return !text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) != 0
                             || std::isspace(static_cast<unsigned char>(text.back())) != 0);
}

bool hasControlCharacter(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; });
}

// Why the alias could not be written so that it reads back the same; empty when it can.
std::string refusalOf(const std::string& alias, const std::string& location)
{
    if (alias.empty()) {
        return "an alias needs a name";
    }
    if (hasOuterSpace(alias) || hasOuterSpace(location)) {
        return "a name or location cannot begin or end with a space";
    }
    if (alias.find_first_of("=[]") != std::string::npos || alias[0] == ';' || alias[0] == '#'
        || hasControlCharacter(alias)) {
        return "a name cannot hold '=', '[', ']' or a control character, nor begin with ';' or '#'";
    }
    if (location.empty()) {
        return "an alias needs a location";
    }
    if (hasControlCharacter(location)) {
        return "a location cannot hold a line break or another control character";
    }
    return {};
}

}  // namespace

AliasRegistry::AliasRegistry(std::string filePath) : m_filePath(std::move(filePath)) {}

std::string AliasRegistry::defaultFilePath()
{
    std::string configHome;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
        configHome = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        configHome = std::string(home) + "/.config";
    } else {
        configHome = ".config";
    }
    return configHome + "/sklad-engine/aliases.ini";
}

std::map<std::string, std::string> AliasRegistry::aliases() const
{
    std::map<std::string, std::string> result;
    std::ifstream file(m_filePath);
    std::string line;
    bool inSection = false;
    while (std::getline(file, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            inSection = sameAlias(line, kSection);
            continue;
        }
        const auto equals = line.find('=');
        if (inSection && equals != std::string::npos) {
            result[trimmed(line.substr(0, equals))] = trimmed(line.substr(equals + 1));
        }
    }
    return result;
}

Location AliasRegistry::locationOf(const std::string& alias) const
{
    for (const auto& [name, location] : aliases()) {
        if (sameAlias(name, alias)) {
            return Location::parse(location);
        }
    }
    throw EngineError(kAliasNotFound, "Unknown database alias: " + alias,
                      {"Alias: " + alias, "Alias file: " + m_filePath});
}

void AliasRegistry::define(const std::string& alias, const Location& location)
{
    const std::string text = location.text();
    if (const std::string refusal = refusalOf(alias, text); !refusal.empty()) {
        throw EngineError(kInvalidAlias, "Invalid alias definition: " + refusal,
                          {"Alias: " + alias, "Location: " + text});
    }
    auto all = aliases();
    for (auto it = all.begin(); it != all.end();) {
        it = sameAlias(it->first, alias) ? all.erase(it) : std::next(it);
    }
    all[alias] = text;

    std::ostringstream contents;
    contents << kSection << '\n';
    for (const auto& [name, value] : all) {
        contents << name << '=' << value << '\n';
    }
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(m_filePath).parent_path(), ignored);
    const std::string temporary = m_filePath + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << contents.str();
        if (!file.flush()) {
            throw EngineError(kWriteFailed, "Cannot write the alias file", {"Alias file: " + m_filePath});
        }
    }
    std::filesystem::rename(temporary, m_filePath);
}

}  // namespace engine
