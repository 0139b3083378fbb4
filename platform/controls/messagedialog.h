#pragma once

#include <QString>

class QWidget;

namespace controls {

// The plain message dialog: modal, centred on the screen, captioned with the application's
// title, no icon, the text wrapped to at most half the screen's width, one "OK" button that
// both Enter and Esc press.
void showMessage(const QString& text);

enum class Answer { Yes, No, Cancel };

// A modal question of the program's own, captioned with the application's title, with the
// question-mark icon and the buttons "Да" (default), "Нет" and "Отмена" (also Esc).
Answer askYesNoCancel(QWidget* parent, const QString& text);

// A modal warning captioned with the application's title, with the buttons "Retry" (default)
// and "Cancel" (also Esc). True for Retry.
bool askRetryCancel(const QString& text);

}  // namespace controls
