/*
 * Keeps the application painting while a save waits for a lock, and asks at intervals whether to
 * go on.
 */
#include "lockwaitdialog.h"

#include "messagedialog.h"

#include <QApplication>
#include <QCursor>

namespace controls {

bool LockWaitDialog::keepWaiting(std::chrono::milliseconds waited)
{
    if (!m_waiting) {
        m_waiting = true;
        m_askAt = waited + m_patience;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (waited < m_askAt) {
        return true;
    }
    QApplication::restoreOverrideCursor();
    if (!askRetryCancel(QStringLiteral("Table is locked by another program"))) {
        // The cursor is already restored here, so clearing the flag keeps waitEnded from restoring
        // it twice.
        m_waiting = false;
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Counted from this call: Retry at 3100 ms with 3000 ms patience asks again at 6100.
    m_askAt = waited + m_patience;
    return true;
}

void LockWaitDialog::waitEnded()
{
    if (m_waiting) {
        m_waiting = false;
        QApplication::restoreOverrideCursor();
    }
}

}  // namespace controls
