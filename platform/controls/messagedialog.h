#pragma once

#include <QString>

namespace controls {

// The plain message dialog: modal, centred on the screen, captioned with the application's
// title, no icon, the text wrapped to at most half the screen's width, one "OK" button that
// both Enter and Esc press.
void showMessage(const QString& text);

}  // namespace controls
