#include "lockwaitdialog.h"

#include "messagedialog.h"

#include <engine/engineerror.h>

#include <QApplication>
#include <QCursor>

namespace controls {

bool LockWaitDialog::keepWaiting(std::chrono::milliseconds waited, engine::LockHeld held)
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
    const char* text = held == engine::LockHeld::Record ? engine::kRecordLockedText : engine::kTableLockedText;
    if (!askRetryCancel(QString::fromUtf8(text))) {
        m_waiting = false;
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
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
