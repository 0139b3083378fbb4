#pragma once

class QDialog;
class QLayout;
class QPushButton;
class QString;
class QVBoxLayout;
class QWidget;

// Lays `dialog` out as our own dialogs are: `content` above a "Закрыть" button that, like Esc,
// rejects the dialog (a dialog that is not modal hides). Returns the layout, owned by the dialog.
QVBoxLayout* layOutWithCloseButton(QDialog* dialog, QWidget* content);

// A push button added to `layout` that Enter does not press: Enter belongs to the dialog's boxes.
QPushButton* addPlainButton(const QString& text, QLayout* layout);
