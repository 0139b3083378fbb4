#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace engine {

// An advisory lock on a table file (flock, apart from SQLite's own locks): every program that
// has the table open holds it shared, and a restore or a layout upgrade holds it exclusively, so
// that a table is never replaced or rebuilt under a program that shows it.
class TableFileLock {
public:
    enum class Mode { Shared, Exclusive };

    // Takes the lock without waiting. Throws EngineError kTableLocked when another program holds
    // it the other way (a restore or upgrade under way, or, for Exclusive, a program with the
    // table open).
    TableFileLock(const std::string& path, Mode mode, const std::vector<std::string>& context);
    ~TableFileLock();
    TableFileLock(const TableFileLock&) = delete;
    TableFileLock& operator=(const TableFileLock&) = delete;

private:
    // Unlocks and gives the descriptor back, to be closed once no lock of this process lies on
    // the file (POSIX locks are the process's: see the source).
    void release();

    int m_descriptor = -1;
    std::pair<dev_t, ino_t> m_file;
};

}  // namespace engine
