#pragma once

#include <controls/dbedit.h>
#include <controls/dbgrid.h>
#include <controls/dbnavigator.h>
#include <dataset/datasource.h>
#include <dataset/table.h>
#include <stock/goodstable.h>
#include <testsupport.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <vector>

// A goods window like the program's: a grid, the four field boxes, a navigator and one plain
// box to move the focus to, all bound to one data source on an open goods table.
struct GoodsForm {
    explicit GoodsForm(const std::vector<testsupport::Product>& products = sampleProducts());

    static std::vector<testsupport::Product> sampleProducts();
    // Shows the window and waits until it is active, so that focus changes arrive.
    bool showActive();
    // Name of the current record.
    QString currentName() const;

    testsupport::GoodsFixture fixture;
    dataset::Table table{QStringLiteral("Table1")};
    stock::GoodsFields fields;
    dataset::DataSource source{&table};
    QWidget window;
    controls::DBGrid* grid;
    controls::DBEdit* nameBox;
    controls::DBEdit* kolBox;
    controls::DBEdit* cenaBox;
    controls::DBEdit* totalBox;
    controls::DBNavigator* navigator;
    QLineEdit* plainBox;
};

// Sends keys and text to whichever widget has the focus (or to `target`), as a user's
// keyboard would.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void typeText(const QString& text, QWidget* target = nullptr);

// The message of the first error that the handlers run by `action` hand to the error report; a
// null string when there is none. An exception that escapes a handler shows as "escaped the
// handler: ...", so that comparing with the message fails.
QString errorOf(const std::function<void()>& action);

// What a message box showed before the test answered it.
struct SeenDialog {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString defaultButton;
    QStringList buttons;          // every button's text, sorted
    QElapsedTimer sinceAnswered;  // started as the box is answered
};

// Answers the next modal message box: Esc when `answer` is Cancel, else a click on `answer`.
void answerNextMessageBox(QMessageBox::StandardButton answer, SeenDialog* seen);

// Counts the controls' beeps while it lives.
class BeepCounter {
public:
    BeepCounter();
    ~BeepCounter();
    int count() const { return m_count; }

private:
    int m_count = 0;
};
