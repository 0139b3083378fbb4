// The grid's mouse and focus: clicks select cells, leaving the grid ends the cell editing.
#include "dbgrid.h"

#include "celleditor.h"
#include "errorreporting.h"
#include "gridindicator.h"

#include <dataset/table.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QWheelEvent>

namespace controls {

void DBGrid::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    dataset::Table* open = table();
    if (open == nullptr || event->button() != Qt::LeftButton) {
        return;
    }
    reportingErrors([&] { clickCell(*open, event->position().toPoint()); });
}

void DBGrid::clickCell(dataset::Table& open, const QPoint& at)
{
    closeEditor();
    const int row = at.y() / rowHeight();
    if (row >= open.windowCount()) {
        return;
    }
    if (at.x() >= kIndicatorWidth) {
        selectColumn(m_header->logicalIndexAt(at.x() - kIndicatorWidth));
    }
    // A click on the current row only selects a cell: it neither saves nor drops the record.
    if (row != open.activeRow()) {
        open.moveBy(row - open.activeRow());
    }
}

void DBGrid::wheelEvent(QWheelEvent* event)
{
    dataset::Table* open = table();
    const int notches = event->angleDelta().y();
    if (open != nullptr && notches != 0) {
        reportingErrors([&] { open->moveBy(notches > 0 ? -1 : 1); });
    }
    event->accept();
}

void DBGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void DBGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    reportingErrors([&] { focusLeaving(event); });
}

// Leaving the grid drops a new record nobody typed into, else writes the editor's text. A
// control showing the same records (an edit box, the navigator) goes on with the new record.
void DBGrid::focusLeaving(QFocusEvent* event)
{
    viewport()->update();
    const QWidget* now = QApplication::focusWidget();
    const bool staysInGrid = now == this || (now != nullptr && isAncestorOf(now));
    if (staysInGrid || event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        return;
    }
    dataset::Table* open = table();
    if (open == nullptr) {
        return;
    }
    if (isUntouchedNewRecord(*open) && !showsSource(now, m_binding.source())) {
        hideEditor();
        open->cancel();
        return;
    }
    closeEditor();
}

}  // namespace controls
