#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

namespace engine {

// A file written under a fresh name of its own in its target's folder, then given the target's
// name once it is whole and on the disk. In a folder others may write to, no link planted there
// is followed: the fresh name is made with O_CREAT | O_EXCL | O_NOFOLLOW, and the rename replaces
// a link at the target rather than writing through it. A power cut or a failure on the way
// leaves the target as it was. The fresh file is removed unless it was put in place.
//
// Write through stream(), or let a writer that opens files by name (SQLite, a spreadsheet
// library) open path(): place() then refuses to rename a file that is no longer the one made.
class FreshFile {
public:
    // What place() does when a file of the target's name exists.
    enum class Existing { Refuse, Replace };

    // Throws FileWriteError ("cannot be written") when no file can be made in the folder.
    explicit FreshFile(std::string target);
    ~FreshFile();
    FreshFile(const FreshFile&) = delete;
    FreshFile& operator=(const FreshFile&) = delete;

    // A stdio stream writing the file, made at the first call; place() flushes and closes it.
    std::FILE* stream();
    const std::string& path() const { return m_path; }

    // Syncs the file, gives it the target's name and syncs the folder. Throws FileWriteError:
    // kExistsText when the target exists and `existing` is Refuse (the target stays untouched),
    // "cannot be written" when the system fails or a write through stream() did.
    void place(Existing existing);

private:
    void requireStillMade() const;

    std::string m_target;
    std::string m_path;
    int m_descriptor = -1;
    std::FILE* m_stream = nullptr;
    bool m_placed = false;
};

// Why a file could not be written, as the sentence that follows its name.
class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kExistsText = "A file of that name already exists";

}  // namespace engine
