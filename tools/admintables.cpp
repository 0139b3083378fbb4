/*
 * Resolves the word for a table into a TableAt and checks that what it names is on disk. tableAt()
 * tries the aliases first, then an address, then a path. A word with a '/' can get through it even
 * when nothing is there, and requireFolder() and requireTable() are what report the missing thing.
 * Engine errors met on the way leave as a Failure with the text that oneLine() shortens, while
 * faultLines() draws the further lines from a message.
 */
#include "admintables.h"

#include <engine/addresspassword.h>
#include <engine/aliases.h>
#include <engine/engineerror.h>
#include <engine/session.h>
#include <stock/goodsschema.h>

#include <strings.h>

#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The location an address names; a failure is one of `subject`.
engine::Location locatedAs(engine::Session& session, const std::string& subject, const std::string& address)
{
    try {
        return session.locationOf(address);
    } catch (const engine::EngineError& error) {
        throw Failure{subject, oneLine(error)};
    }
}

TableAt inFolder(const engine::Location& folder)
{
    return {folder, stock::kTableName, (fs::path(folder.address) / stock::kTableName).string(), true};
}

TableAt elsewhere(const engine::Location& location)
{
    return {location, stock::kTableName, location.address, false};
}

// A word that names nothing on disk, with a file's extension, in a folder that exists: the path
// of a table file that is not there ("DIR/Sklad.db" for "DIR/Sklad.DB"), not a missing folder.
bool namesAMissingFile(const TableAt& table)
{
    // For a missing path with a '/', tableAt() takes the whole word as the folder, so folder()
    // stands for the word itself here.
    const fs::path word(table.folder());
    std::error_code error;
    return table.isFile() && word.has_extension() && !fs::exists(word, error)
           && fs::is_directory(word.parent_path(), error);
}

}  // namespace

std::string TableAt::path() const
{
    return (fs::path(location.address) / tableName).string();
}

TableAt tableAt(engine::Session& session, const std::string& name)
{
    // Aliases go first, so an alias wins over a file or folder of the same name.
    for (const auto& [alias, address] : engine::AliasRegistry().aliases()) {
        if (strcasecmp(alias.c_str(), name.c_str()) == 0) {
            const engine::Location at = locatedAs(session, alias, address);
            return session.keepsFiles(at) ? inFolder(at) : elsewhere(at);
        }
    }
    const engine::Location at = locatedAs(session, engine::withoutPassword(name), name);
    if (!session.keepsFiles(at)) {
        return elsewhere(at);
    }
    // Made absolute first, as a bare "Sklad.DB" has no parent folder to take: in /data it becomes
    // the folder /data and the table name "Sklad.DB".
    const fs::path path = fs::absolute(name).lexically_normal();
    std::error_code error;
    if (fs::is_regular_file(path, error)) {
        return {locatedAs(session, name, path.parent_path().string()), path.filename().string(), path.string(), true};
    }
    if (name.find('/') == std::string::npos && !fs::exists(path, error)) {
        throw Failure{name, "No alias, folder or table file of that name"};
    }
    return inFolder(locatedAs(session, name, path.string()));
}

void requireFolder(const TableAt& table)
{
    std::error_code error;
    if (table.isFile() && !fs::is_directory(table.folder(), error)) {
        throw Failure{table.folder(), "Directory does not exist"};
    }
}

void requireTable(const TableAt& table)
{
    // Asked before requireFolder(), which would report the same word as a missing directory.
    if (namesAMissingFile(table)) {
        throw Failure{table.folder(), "Table does not exist"};
    }
    requireFolder(table);
    std::error_code error;
    if (table.isFile() && !fs::exists(table.path(), error)) {
        throw Failure{table.shown, "Table does not exist"};
    }
}

std::string oneLine(const std::exception& error)
{
    const std::string text = error.what();
    std::string line = text.substr(0, text.find('\n'));
    const auto detail = text.find("\nDetail: ");
    if (detail != std::string::npos) {
        // Skips the 9 characters of the marker just found, line break included. A first line
        // "Cannot open" with the detail "disk full" gives "Cannot open (disk full)". When the
        // detail is the last line, the count below is huge and substr() stops at the end of the
        // text.
        const auto start = detail + 9;
        line += " (" + text.substr(start, text.find('\n', start) - start) + ")";
    }
    return line;
}

std::vector<std::string> faultLines(const std::exception& error)
{
    std::vector<std::string> lines;
    std::istringstream text(error.what());
    std::string line;
    // Reads the first line only to drop it.
    std::getline(text, line);
    while (std::getline(text, line)) {
        if (line.rfind("Table: ", 0) != 0 && line.rfind("Server: ", 0) != 0) {
            lines.push_back(line);
        }
    }
    return lines;
}
