#pragma once

#include <engine/lockwait.h>

namespace controls {

// Waits for another program's lock the way a window should: while the save waits, the window
// goes on being painted (input is held back) under a wait cursor; after `patience` the clerk is
// asked whether to retry, for as long again, or to cancel the operation, which then ends without
// a further message.
class LockWaitDialog : public engine::LockWaiter {
public:
    static constexpr std::chrono::milliseconds kPatience{3000};

    explicit LockWaitDialog(std::chrono::milliseconds patience = kPatience) : m_patience(patience) {}

    bool keepWaiting(std::chrono::milliseconds waited, engine::LockHeld held) override;
    void waitEnded() override;

private:
    std::chrono::milliseconds m_patience;
    std::chrono::milliseconds m_askAt{0};
    bool m_waiting = false;
};

}  // namespace controls
