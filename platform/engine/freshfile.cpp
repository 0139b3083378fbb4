/*
 * Builds a file beside its target and moves it onto the target's name as the last step but one.
 * The constructor creates the file and keeps m_descriptor open on it for the object's whole life,
 * so the later check and sync reach that very file whatever happens to its name. place() flushes
 * the stream, checks the name, syncs the data, renames and then syncs the folder; data goes to
 * disk before the rename so that the target's name does not lead to half-written contents after a
 * power cut.
 */
#include "freshfile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <utility>

namespace engine {

namespace {

constexpr int kAttempts = 16;
const char* const kCannotWrite = "cannot be written";

// ".NAME.3f9a0c1d2e4b5a67.part" beside the target: hidden, and not to be guessed by another user.
std::string freshName(const std::filesystem::path& target)
{
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        throw FileWriteError(kCannotWrite);
    }
    static const char* const kHex = "0123456789abcdef";
    std::string suffix;
    // Takes four bits at a time from the low end, so 64 random bits give exactly 16 digits; a
    // value ending in 0x...a7 starts the suffix with "7a".
    for (int i = 0; i < 16; ++i, random >>= 4) {
        suffix += kHex[random & 0xF];
    }
    return (target.parent_path() / ("." + target.filename().string() + "." + suffix + ".part")).string();
}

void syncFolderOf(const std::string& path)
{
    // A bare name such as "out.db" has an empty parent path; making it absolute first gives the
    // current folder to open.
    const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    if (!synced) {
        throw FileWriteError(kCannotWrite);
    }
}

// Renames `from` to `to` unless `to` exists, in one step: where the file system cannot rename
// so, a hard link fails as surely on an existing name.
void renameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    if (errno == EINVAL || errno == ENOSYS) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return;
        }
    }
    throw FileWriteError(errno == EEXIST ? kExistsText : kCannotWrite);
}

}  // namespace

FreshFile::FreshFile(std::string target) : m_target(std::move(target))
{
    for (int attempt = 0; attempt < kAttempts && m_descriptor < 0; ++attempt) {
        m_path = freshName(m_target);
        m_descriptor = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try; other errors would meet the next name
        // too.
        if (m_descriptor < 0 && errno != EEXIST) {
            break;
        }
    }
    if (m_descriptor < 0) {
        throw FileWriteError(kCannotWrite);
    }
}

FreshFile::~FreshFile()
{
    if (m_stream != nullptr) {
        std::fclose(m_stream);
    }
    ::close(m_descriptor);
    if (!m_placed) {
        ::unlink(m_path.c_str());
    }
}

// A writer that opened the fresh name may have found another file there (the folder's other
// users may rename and remove files in it): only the file made is renamed.
void FreshFile::requireStillMade() const
{
    struct stat made {};
    struct stat named {};
    if (::fstat(m_descriptor, &made) != 0 || ::lstat(m_path.c_str(), &named) != 0 || made.st_dev != named.st_dev
        || made.st_ino != named.st_ino) {
        throw FileWriteError(kCannotWrite);
    }
}

std::FILE* FreshFile::stream()
{
    if (m_stream == nullptr) {
        // The stream owns a duplicate, so fclose() leaves m_descriptor open for the fstat and
        // fsync in place().
        const int descriptor = ::dup(m_descriptor);
        m_stream = descriptor >= 0 ? ::fdopen(descriptor, "wb") : nullptr;
        if (m_stream == nullptr) {
            if (descriptor >= 0) {
                ::close(descriptor);
            }
            throw FileWriteError(kCannotWrite);
        }
    }
    return m_stream;
}

void FreshFile::place(Existing existing)
{
    if (m_stream != nullptr) {
        const bool written = std::ferror(m_stream) == 0;
        // The member is cleared before the checks can throw, or the destructor would close the
        // stream a second time.
        const bool closed = std::fclose(std::exchange(m_stream, nullptr)) == 0;
        if (!written || !closed) {
            throw FileWriteError(kCannotWrite);
        }
    }
    requireStillMade();
    if (::fsync(m_descriptor) != 0) {
        throw FileWriteError(kCannotWrite);
    }
    if (existing == Existing::Refuse) {
        renameWithoutReplacing(m_path, m_target);
    } else if (::rename(m_path.c_str(), m_target.c_str()) != 0) {
        throw FileWriteError(kCannotWrite);
    }
    // Set before the folder sync, which may throw: m_path no longer names this file, so the
    // destructor must not unlink it.
    m_placed = true;
    syncFolderOf(m_target);
}

}  // namespace engine
