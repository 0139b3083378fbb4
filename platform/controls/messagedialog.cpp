#include "messagedialog.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace controls {

void showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    if (QLabel* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            label->setMaximumWidth(screen->availableGeometry().width() / 2);
        }
        label->setWordWrap(true);
    }
    box.exec();
}

}  // namespace controls
