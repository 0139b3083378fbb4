#pragma once

class QKeyEvent;

namespace controls {

// Whether a key press types a printable character (not a shortcut with Ctrl or Alt).
bool isTypedCharacter(const QKeyEvent* event);

}  // namespace controls
