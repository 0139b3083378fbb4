#pragma once

namespace testsupport {

// A SQLite VFS laid over the default one, for tests: every file operation goes through to the
// real VFS, the operations of each kind are counted, and the Nth of one kind can be made to fail
// once with a chosen result code, as a failing or full disk would.
class FaultyVfs {
public:
    enum class Operation { Write, Sync, Read, Lock, Count };

    // Registers the shim as the process's default VFS (the first time) and returns it.
    static FaultyVfs& install();

    // Counts afresh; the `nth` (from 1) `operation` from now fails with `code`, and with
    // `Persistence::Lasting` every later one of its kind too, until reset, as a disk that broke.
    enum class Persistence { Once, Lasting };
    void failAt(Operation operation, int nth, int code, Persistence persistence = Persistence::Once);
    // Counts afresh, failing nothing.
    void reset();
    int count(Operation operation) const;

    // Used by the shim's file methods: counts an operation, and gives the code it must fail
    // with (SQLITE_OK to go through).
    int next(Operation operation);

private:
    FaultyVfs() = default;

    int m_counts[static_cast<int>(Operation::Count)] = {};
    Operation m_failing = Operation::Write;
    int m_failingAt = 0;
    Persistence m_persistence = Persistence::Once;
    int m_code = 0;
};

}  // namespace testsupport
