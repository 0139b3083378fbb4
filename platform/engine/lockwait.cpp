/*
 * Keeps one wait state per thread, which keepWaitingForLock starts and measures and LockWaitScope
 * closes, so calls that may wait belong inside a scope on the connection's own thread.
 */
#include "lockwait.h"

#include <thread>

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

// The state of the thread's current wait; a connection is used from one thread only.
struct WaitState {
    LockWaiter* waiter = nullptr;
    Clock::time_point since;
    bool waiting = false;
    bool declined = false;
};

WaitState& state()
{
    thread_local WaitState current;
    return current;
}

}  // namespace

LockWaiter* setLockWaiter(LockWaiter* waiter)
{
    LockWaiter* previous = state().waiter;
    state().waiter = waiter;
    return previous;
}

bool hasLockWaiter()
{
    return state().waiter != nullptr;
}

bool waitForLockStep(int attempt)
{
    if (!keepWaitingForLock(attempt, LockHeld::Table)) {
        return false;
    }
    std::this_thread::sleep_for(kLockWaitStep);
    return true;
}

bool keepWaitingForLock(int attempt, LockHeld held)
{
    WaitState& wait = state();
    // A wait also starts afresh when a scope has closed the last one, even if the caller's attempt
    // count runs on; otherwise the old start time would count against it.
    if (attempt == 0 || !wait.waiting) {
        wait.since = Clock::now();
        wait.waiting = true;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - wait.since);
    const bool goOn = wait.waiter != nullptr ? wait.waiter->keepWaiting(waited, held) : waited < kDefaultLockWait;
    wait.declined = !goOn && wait.waiter != nullptr;
    return goOn;
}

LockWaitScope::LockWaitScope()
{
    state().declined = false;
}

LockWaitScope::~LockWaitScope()
{
    WaitState& wait = state();
    if (wait.waiting) {
        // Lowered before the waiter is told, so a scope that ends inside waitEnded does not report
        // the same wait again. waitEnded must not throw, as this is a destructor.
        wait.waiting = false;
        if (wait.waiter != nullptr) {
            wait.waiter->waitEnded();
        }
    }
}

bool LockWaitScope::waitWasDeclined() const
{
    return state().declined;
}

}  // namespace engine
