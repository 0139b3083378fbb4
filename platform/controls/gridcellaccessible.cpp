#include "gridcellaccessible.h"

#include "dbgrid.h"
#include "dbgridaccessible.h"

#include <QHeaderView>

namespace controls {

QWindow* GridPartAccessible::window() const
{
    return m_table->window();
}

QAccessibleInterface* GridPartAccessible::parent() const
{
    return m_table;
}

DBGrid* GridCellAccessible::grid() const
{
    return m_table->grid();
}

int GridCellAccessible::windowRow() const
{
    // A cell made for an off-screen row has no record to look up, so it stays at -1 throughout.
    return m_offScreenRow ? -1 : m_table->windowRowOf(m_record);
}

QString GridCellAccessible::currentText() const
{
    return m_offScreenRow ? m_table->cellText(*m_offScreenRow, m_column) : grid()->cellText(windowRow(), m_column);
}

bool GridCellAccessible::textChangedSinceTold()
{
    // A cell whose text was never asked for reports no change, since there is no earlier text to
    // correct.
    if (!m_told || *m_told == currentText()) {
        return false;
    }
    m_told = currentText();
    return true;
}

bool GridCellAccessible::isValid() const
{
    if (m_column >= m_table->columnCount()) {
        return false;
    }
    // An off-screen cell lasts while the table still has its row, an on-screen one while its
    // record is in the window.
    return m_offScreenRow ? *m_offScreenRow < m_table->rowCount() : windowRow() >= 0;
}

QAccessibleInterface* GridCellAccessible::table() const
{
    return m_table;
}

QString GridCellAccessible::text(QAccessible::Text kind) const
{
    if (kind != QAccessible::Name && kind != QAccessible::Value) {
        return {};
    }
    m_told = currentText();
    return *m_told;
}

QRect GridCellAccessible::rect() const
{
    const int row = windowRow();
    if (row < 0) {
        return {};
    }
    // cellRect() is relative to the viewport, whereas accessibility wants screen coordinates.
    const QRect cell = grid()->cellRect(row, m_column);
    return QRect(grid()->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

QAccessible::State GridCellAccessible::state() const
{
    QAccessible::State state;
    state.invisible = windowRow() < 0;
    state.offscreen = state.invisible;
    state.selectable = true;
    state.focusable = true;
    state.selected = isSelected();
    state.focused = state.selected && grid()->hasFocus();
    state.readOnly = !grid()->column(m_column).isEditable();
    return state;
}

void* GridCellAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast is needed before the pointer becomes void*: the table cell interface is a second
    // base class, and its part of the object has its own address.
    return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
}

bool GridCellAccessible::isSelected() const
{
    const int row = windowRow();
    return row >= 0 && row == grid()->currentRow() && m_column == grid()->currentColumn();
}

QList<QAccessibleInterface*> GridCellAccessible::columnHeaderCells() const
{
    QAccessibleInterface* title = m_table->header(m_column);
    return title != nullptr ? QList<QAccessibleInterface*>{title} : QList<QAccessibleInterface*>{};
}

int GridCellAccessible::rowIndex() const
{
    return m_offScreenRow ? *m_offScreenRow : m_table->rowOfWindowRow(windowRow());
}

bool GridHeaderAccessible::isValid() const
{
    return m_column < m_table->columnCount();
}

QString GridHeaderAccessible::text(QAccessible::Text kind) const
{
    return kind == QAccessible::Name ? m_table->columnDescription(m_column) : QString();
}

QRect GridHeaderAccessible::rect() const
{
    const QHeaderView* titles = m_table->grid()->header();
    const QPoint topLeft(titles->sectionViewportPosition(m_column), 0);
    return QRect(titles->mapToGlobal(topLeft), QSize(titles->sectionSize(m_column), titles->height()));
}

}  // namespace controls
