#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

// "Руководство": the clerk's handbook in a window of its own, rendered from the Markdown file the
// package installs (or the repository's, for a program run from its build folder). Owned by the
// main window, not modal; "Закрыть" and Esc close it.
class HandbookWindow : public QDialog {
    Q_OBJECT

public:
    explicit HandbookWindow(QWidget* parent);

    // Where the handbook is read from: the first of the installed file and the repository's that
    // exists; empty when neither does.
    static QString handbookPath();
    QTextBrowser* text() const { return m_text; }

private:
    QTextBrowser* m_text;
};
