#include "menukeys.h"

#include <QAction>
#include <QMenuBar>
#include <QShortcut>

namespace controls {

// Qt's menu bar already takes the focus on Alt alone and opens a menu on Alt with its letter;
// F10 it leaves to the desktop, which under X11 without one does nothing.
void enableMenuKeys(QMenuBar* bar)
{
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), bar->window());
    QObject::connect(f10, &QShortcut::activated, bar, [bar] {
        const QList<QAction*> menus = bar->actions();
        if (!menus.isEmpty()) {
            bar->setActiveAction(menus.front());
        }
    });
}

}  // namespace controls
