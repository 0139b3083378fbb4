#pragma once

#include <functional>

class QWidget;

namespace controls {

// The system's default beep, sounded when a control refuses a key.
void beep();

// Replaces what beep() does (tests listen in); returns the handler it replaces. An empty
// handler restores the system beep.
using BeepHandler = std::function<void()>;
BeepHandler setBeepHandler(BeepHandler handler);

// The modal "Delete record?" question; true unless the user cancels.
bool confirmDelete(QWidget* parent);

// The hourglass: the wait cursor over every window of the program for as long as this lives.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace controls
