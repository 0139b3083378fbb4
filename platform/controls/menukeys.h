#pragma once

class QMenuBar;

namespace controls {

// The keys the toolkit's menu bar answers to, as on the desktop it was made for: F10 opens the
// first menu, Alt pressed and released alone puts the focus on the bar (the arrows then move
// along it, Enter or Down opens a menu, Esc leaves), Alt with a menu's underlined letter opens
// that menu. Call once the bar has its menus.
void enableMenuKeys(QMenuBar* bar);

}  // namespace controls
