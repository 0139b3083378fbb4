#pragma once

#include <engine/location.h>
#include <engine/session.h>

#include <exception>
#include <string>
#include <vector>

// A command that failed: the thing it concerns (an alias, a table, a file) and what went wrong,
// on one line, then the faults found where there were several (each on a line of its own).
struct Failure {
    std::string subject;
    std::string what;
    std::vector<std::string> details = {};
};

// A table as the administrator names it: where it is, its name there, and how failures name it.
struct TableAt {
    engine::Location location;
    std::string tableName;
    std::string shown;
    bool file = false;  // a table file (TableDriver::keepsFiles)

    // A table file: the folder that holds it, and the file itself.
    bool isFile() const { return file; }
    std::string folder() const { return location.address; }
    std::string path() const;
};

// The table a command-line word names in `session`: an alias (letter case aside), an address of
// a driver whose tables are not files (a server's), the path of a table file, or a folder
// holding Sklad.DB. Throws Failure for a word that is no alias and names nothing on disk, unless
// it holds a "/".
TableAt tableAt(engine::Session& session, const std::string& name);

// Throws Failure naming the missing thing when a table file or its folder is not there, in the
// same words for every command. Tables on a server are left to the server to report.
void requireFolder(const TableAt& table);
void requireTable(const TableAt& table);

// The error's first line, with the storage's detail when it gives one; the other context lines
// name what the failure line names already.
std::string oneLine(const std::exception& error);

// The faults a check found, as its error lists them: its lines but the first, without the
// context lines that name the table.
std::vector<std::string> faultLines(const std::exception& error);

// Runs `work`, turning an error into a failure about `subject`.
template <class Work>
void about(const std::string& subject, Work work)
{
    try {
        work();
    } catch (const std::exception& error) {
        throw Failure{subject, oneLine(error)};
    }
}
