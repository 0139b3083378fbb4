#include "menukeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QShortcut>

namespace controls {

namespace {

void sendKey(QObject* receiver, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent event(type, key, modifiers);
    QCoreApplication::sendEvent(receiver, &event);
}

}  // namespace

// Qt's menu bar already takes the focus on Alt alone and opens a menu on Alt with its letter;
// F10 it leaves to the desktop, which under X11 without one does nothing. F10 is made Alt, then
// Down: opening the first menu with the bar in its keyboard mode (which Qt enters only on Alt)
// keeps the arrows on the bar when they move past the first menu onto "Выход", a command of the
// bar itself, instead of leaving the focus nowhere.
void enableMenuKeys(QMenuBar* bar)
{
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), bar->window());
    QObject::connect(f10, &QShortcut::activated, bar, [bar] {
        QWidget* window = bar->window();
        sendKey(window, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        sendKey(window, QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        if (bar->hasFocus()) {
            sendKey(bar, QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        }
    });
}

}  // namespace controls
