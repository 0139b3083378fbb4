/*
 * Keeps a flock on a descriptor of its own from construction to destruction; closing the
 * descriptor is what gives the lock up.
 */
#include "tablefilelock.h"

#include <engine/engineerror.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace engine {

TableFileLock::TableFileLock(const std::string& path, Mode mode, const std::vector<std::string>& context)
    : m_descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    if (m_descriptor < 0) {
        throw EngineError(kAccessDenied, "Cannot open the table file", context);
    }
    // With LOCK_NB a conflicting lock makes flock fail at once with EWOULDBLOCK instead of waiting
    // for its holder.
    const int operation = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    if (::flock(m_descriptor, operation) != 0) {
        // Read before close, which may overwrite errno. The close is done here because a
        // constructor that throws gets no destructor call.
        const bool held = errno == EWOULDBLOCK;
        ::close(m_descriptor);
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
    ::close(m_descriptor);
}

}  // namespace engine
