#include "tablefilelock.h"

#include <engine/engineerror.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {

namespace {

// POSIX record locks, which SQLite locks the table file with, belong to the process and the
// file, not to a descriptor: closing any descriptor of the file drops every lock this process's
// connections hold on it, and another program may then take the file for unused and checkpoint
// and delete the log under them. So a lock's descriptor is closed only once no lock of this
// process is held on that file; until then it is kept, unlocked, for the next lock to take.
class Descriptors {
public:
    using File = std::pair<dev_t, ino_t>;

    void hold(const File& file) { ++m_files[file].locks; }

    // A descriptor of `file` kept from an earlier lock, or -1.
    int take(const File& file)
    {
        const auto held = m_files.find(file);
        if (held == m_files.end() || held->second.kept.empty()) {
            return -1;
        }
        const int descriptor = held->second.kept.back();
        held->second.kept.pop_back();
        return descriptor;
    }

    void release(const File& file, int descriptor)
    {
        Held& held = m_files[file];
        held.kept.push_back(descriptor);
        if (--held.locks == 0) {
            for (const int each : held.kept) {
                ::close(each);
            }
            m_files.erase(file);
        }
    }

    std::mutex guard;

private:
    struct Held {
        int locks = 0;
        std::vector<int> kept;
    };
    std::map<File, Held> m_files;
};

Descriptors& descriptors()
{
    static Descriptors instance;
    return instance;
}

Descriptors::File fileOf(const struct stat& status)
{
    return {status.st_dev, status.st_ino};
}

// A descriptor of the file at `path`: one kept for it, or a new one; -1 when it cannot be opened.
int descriptorOf(const std::string& path)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) == 0) {
        const std::lock_guard<std::mutex> lock(descriptors().guard);
        const int kept = descriptors().take(fileOf(status));
        if (kept >= 0) {
            return kept;
        }
    }
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

TableFileLock::TableFileLock(const std::string& path, Mode mode, const std::vector<std::string>& context)
    : m_descriptor(descriptorOf(path))
{
    if (m_descriptor < 0) {
        throw EngineError(kAccessDenied, "Cannot open the table file", context);
    }
    struct stat status = {};
    ::fstat(m_descriptor, &status);
    m_file = fileOf(status);
    {
        const std::lock_guard<std::mutex> lock(descriptors().guard);
        descriptors().hold(m_file);
    }
    const int operation = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    if (::flock(m_descriptor, operation) != 0) {
        const bool held = errno == EWOULDBLOCK;
        release();
        if (held && mode == Mode::Exclusive) {
            throw EngineError(kTableLocked, "Table is open in a running program: close it first", context);
        }
        throw EngineError(kTableLocked,
                          held ? "Table is being restored from a backup or upgraded to a new layout: open it again "
                                 "in a minute"
                               : "Cannot lock the table file",
                          context);
    }
}

TableFileLock::~TableFileLock()
{
    release();
}

void TableFileLock::release()
{
    ::flock(m_descriptor, LOCK_UN);
    const std::lock_guard<std::mutex> lock(descriptors().guard);
    descriptors().release(m_file, m_descriptor);
}

}  // namespace engine
