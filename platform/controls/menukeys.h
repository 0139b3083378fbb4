#pragma once

class QMenuBar;

namespace controls {

// The keys the toolkit's menu bar answers to, as on the desktop it was made for: F10 opens the
// first menu (besides Alt alone, which puts the focus on the bar, and Alt with a menu's
// underlined letter, which opens that menu). Call once the bar has its menus.
void enableMenuKeys(QMenuBar* bar);

}  // namespace controls
