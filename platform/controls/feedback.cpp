#include "feedback.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace controls {

namespace {

BeepHandler& beepHandler()
{
    static BeepHandler handler;
    return handler;
}

}  // namespace

void beep()
{
    if (beepHandler()) {
        beepHandler()();
    } else {
        QApplication::beep();
    }
}

BeepHandler setBeepHandler(BeepHandler handler)
{
    BeepHandler previous = std::move(beepHandler());
    beepHandler() = std::move(handler);
    return previous;
}

bool confirmDelete(QWidget* parent)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    // These two keep their English texts whatever language Qt's own buttons speak.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
    return box.exec() == QMessageBox::Ok;
}

WaitCursor::WaitCursor()
{
    // Qt stacks override cursors, so nested objects each undo only their own.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

}  // namespace controls
