#include "aliases.h"

#include "addresspassword.h"
#include "engineerror.h"
#include "freshfile.h"
#include "userdirectories.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <strings.h>

namespace engine {

namespace {

const char* const kSection = "[Aliases]";
const char* const kFileName = "/sklad-engine/aliases.ini";
const std::string kDataHome = "$XDG_DATA_HOME";

// A system-wide location with "$XDG_DATA_HOME" standing for the user's data directory.
std::string withUserDataHome(const std::string& location)
{
    if (location.rfind(kDataHome, 0) != 0
        || (location.size() > kDataHome.size() && location[kDataHome.size()] != '/')) {
        return location;
    }
    return userDataDirectory() + location.substr(kDataHome.size());
}

std::string trimmed(const std::string& text)
{
    // '\r' is among the trimmed characters so that files with CRLF line ends parse the same way.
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
    // The casts are needed because std::isspace is undefined for negative values, which bytes of
    // non-ASCII text can be where char is signed.
    return !text.empty()
           && (std::isspace(static_cast<unsigned char>(text.front())) != 0
               || std::isspace(static_cast<unsigned char>(text.back())) != 0);
}

bool hasControlCharacter(const std::string& text)
{
    // Compared as unsigned, so the bytes of UTF-8 letters (0x80 and up) do not count as control
    // characters.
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
    // These are the characters linesOf() gives a meaning to: the first '=' ends the name, a
    // leading '[' starts a section and a leading ';' or '#' makes a comment. A location may hold
    // '=', since only the first one splits the line. Reading alias[0] relies on the check for an
    // empty name above.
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

// One line of the alias file as written; for an alias of the [Aliases] section, also its name
// and location as read (the text around them trimmed).
struct FileLine {
    explicit FileLine(std::string line) : text(std::move(line)) {}

    std::string text;
    bool isAlias = false;
    std::string name;
    std::string location;
};

std::vector<FileLine> linesOf(const std::string& path)
{
    std::vector<FileLine> lines;
    // A file that does not exist yields no lines, the same as an empty one.
    std::ifstream file(path);
    bool inSection = false;
    for (std::string text; std::getline(file, text);) {
        FileLine line(text);
        const std::string content = trimmed(text);
        // Splits at the first '=': "A = b=c" gives the name "A" and the location "b=c".
        const auto equals = content.find('=');
        // Each header line switches the section on or off, so a file may hold several [Aliases]
        // sections and all of them count.
        if (!content.empty() && content[0] == '[') {
            inSection = sameAlias(content, kSection);
        } else if (inSection && equals != std::string::npos && content[0] != ';' && content[0] != '#') {
            line.isAlias = true;
            line.name = trimmed(content.substr(0, equals));
            line.location = trimmed(content.substr(equals + 1));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Where a new alias line goes: after the last line of the [Aliases] section that is not blank.
std::size_t insertionPoint(const std::vector<FileLine>& lines)
{
    std::optional<std::size_t> after;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string content = trimmed(lines[i].text);
        if (!content.empty() && content[0] == '[') {
            inSection = sameAlias(content, kSection);
        }
        // The header itself counts as a line of the section, so an empty section gives the place
        // right below it. With "[Aliases]", "A=x", "", "[Other]" the result is 2, ahead of the
        // blank line.
        if (inSection && !content.empty()) {
            after = i;
        }
    }
    return after ? *after + 1 : lines.size();
}

// Through a fresh file beside it, so that a reader sees the old file or the new one whole, and a
// link left in the folder is never written through.
void writeAtomically(const std::string& path, const std::string& contents)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    try {
        FreshFile file(path);
        std::fputs(contents.c_str(), file.stream());
        file.place(FreshFile::Existing::Replace);
    } catch (const FileWriteError&) {
        throw EngineError(kWriteFailed, "Cannot write the alias file", {"Alias file: " + path});
    }
}

}  // namespace

AliasRegistry::AliasRegistry() : AliasRegistry(defaultFilePath(), systemFilePaths())
{}

AliasRegistry::AliasRegistry(std::string filePath, std::vector<std::string> systemFiles)
    : m_filePath(std::move(filePath)),
      m_systemFiles(std::move(systemFiles))
{}

std::string AliasRegistry::defaultFilePath()
{
    return userConfigDirectory() + kFileName;
}

std::vector<std::string> AliasRegistry::systemFilePaths()
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::stringstream list(dirs != nullptr && *dirs != '\0' ? dirs : "/etc/xdg");
    std::vector<std::string> paths;
    // Keeps the order of the list, most important first; empty entries, as in "/a::/b", are
    // skipped.
    for (std::string dir; std::getline(list, dir, ':');) {
        if (!dir.empty()) {
            paths.push_back(dir + kFileName);
        }
    }
    return paths;
}

// A name defined twice (letter case aside) counts with its last definition in the user's file,
// else with its last in the most important system-wide file that defines it.
std::map<std::string, AliasRegistry::Definition> AliasRegistry::definitions() const
{
    std::map<std::string, Definition> result;
    // Reversed, because the last definition read wins: the most important system-wide file comes
    // last of these, and the user's file after it.
    std::vector<std::string> files(m_systemFiles.rbegin(), m_systemFiles.rend());
    files.push_back(m_filePath);
    for (const std::string& file : files) {
        for (const FileLine& line : linesOf(file)) {
            if (!line.isAlias) {
                continue;
            }
            // The map's keys are case-sensitive, so an earlier "Demo" must be erased before "DEMO"
            // goes in, or both would stay. The spelling of the winning definition is kept.
            for (auto it = result.begin(); it != result.end();) {
                it = sameAlias(it->first, line.name) ? result.erase(it) : std::next(it);
            }
            // Only system-wide files get the data directory filled in; in the user's file the text
            // is taken literally.
            result[line.name] = {file == m_filePath ? line.location : withUserDataHome(line.location), file};
        }
    }
    return result;
}

std::map<std::string, std::string> AliasRegistry::aliases() const
{
    std::map<std::string, std::string> result;
    for (const auto& [name, definition] : definitions()) {
        result[name] = definition.location;
    }
    return result;
}

std::string AliasRegistry::definingFile(const std::string& alias) const
{
    for (const auto& [name, definition] : definitions()) {
        if (sameAlias(name, alias)) {
            return definition.file;
        }
    }
    return {};
}

std::string AliasRegistry::addressOf(const std::string& alias) const
{
    for (const auto& [name, address] : aliases()) {
        // A scan instead of a map lookup, to ignore letter case; definitions() leaves at most one
        // match.
        if (sameAlias(name, alias)) {
            return address;
        }
    }
    throw EngineError(kAliasNotFound, "Unknown database alias: " + alias,
                      {"Alias: " + alias, "Alias file: " + m_filePath});
}

// Every other line of the file (comments, other sections) stays as it was.
void AliasRegistry::define(const std::string& alias, const Location& location)
{
    const std::string& text = location.address;
    if (const std::string refusal = refusalOf(alias, text); !refusal.empty()) {
        throw EngineError(kInvalidAlias, "Invalid alias definition: " + refusal,
                          {"Alias: " + alias, "Location: " + withoutPassword(text)});
    }
    std::vector<FileLine> lines = linesOf(m_filePath);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const FileLine& line) { return line.isAlias && sameAlias(line.name, alias); }),
                lines.end());
    if (std::none_of(lines.begin(), lines.end(),
                     [](const FileLine& line) { return sameAlias(trimmed(line.text), kSection); })) {
        lines.emplace_back(kSection);
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertionPoint(lines)), FileLine(alias + "=" + text));
    std::string contents;
    for (const FileLine& line : lines) {
        contents += line.text + '\n';
    }
    writeAtomically(m_filePath, contents);
}

}  // namespace engine
