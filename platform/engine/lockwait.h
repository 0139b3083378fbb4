#pragma once

#include <chrono>

namespace engine {

// What a connection does while another program holds a lock it needs (most often the write lock
// of a save): it waits in short steps and, before each, asks the installed waiter whether to go
// on. The program's window installs one that keeps the window painted, shows a wait cursor and
// after a while asks the clerk; without one a connection waits up to kDefaultLockWait and gives
// up. Everything happens on the thread that uses the connection.
// What the lock waited for guards: a whole table (a table file's write lock), or one record
// (the row a server's other session holds).
enum class LockHeld { Table, Record };

class LockWaiter {
public:
    virtual ~LockWaiter() = default;
    // Whether to wait another step, `waited` having passed since the lock on `held` was first met.
    virtual bool keepWaiting(std::chrono::milliseconds waited, LockHeld held) = 0;
    // The wait is over: the lock was had, or waiting was given up.
    virtual void waitEnded() = 0;
};

inline constexpr std::chrono::milliseconds kDefaultLockWait{5000};
inline constexpr std::chrono::milliseconds kLockWaitStep{20};

// Installs `waiter` (not owned; null for the default) and returns the one it replaces.
LockWaiter* setLockWaiter(LockWaiter* waiter);

// Whether a waiter is installed.
bool hasLockWaiter();
// Whether to go on waiting for a lock on `held`, `attempt` counting the steps already taken for
// it (0 for the first): asks the installed waiter, or gives up after kDefaultLockWait without one.
bool keepWaitingForLock(int attempt, LockHeld held);
// One step of waiting for a table's lock, for a storage's busy callback: sleeps one step and returns
// true to try again when keepWaitingForLock says so, else returns false to give up.
bool waitForLockStep(int attempt);

// Spans a call into the storage: when the call waited for a lock, the waiter hears that the
// wait is over once the call is done.
class LockWaitScope {
public:
    LockWaitScope();
    ~LockWaitScope();
    LockWaitScope(const LockWaitScope&) = delete;
    LockWaitScope& operator=(const LockWaitScope&) = delete;

    // Whether the waiter, rather than a time limit, ended a wait within this call: the user
    // chose not to wait, so the failure needs no report of its own.
    bool waitWasDeclined() const;
};

}  // namespace engine
