#include "dbgridaccessible.h"

#include "dbgrid.h"
#include "gridcolumn.h"

#include <QAccessible>
#include <QWidget>

namespace controls {

namespace {

// One cell of the grid as a screen reader sees it: the text it shows, where it is, whether it
// is the current one. Valid while its row and column are on screen.
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    CellAccessible(DBGridAccessible* table, int row, int column) : m_table(table), m_row(row), m_column(column) {}

    bool isValid() const override { return m_row < m_table->rowCount() && m_column < m_table->columnCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_table->window(); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return m_table; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name || kind == QAccessible::Value ? grid()->cellText(m_row, m_column) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const QRect cell = grid()->cellRect(m_row, m_column);
        return QRect(grid()->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.focusable = true;
        state.selected = isSelected();
        state.focused = isSelected() && grid()->hasFocus();
        state.readOnly = !grid()->column(m_column).isEditable();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override { return m_row == grid()->currentRow() && m_column == grid()->currentColumn(); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return m_table; }

private:
    DBGrid* grid() const { return m_table->grid(); }

    DBGridAccessible* m_table;
    int m_row;
    int m_column;
};

}  // namespace

DBGridAccessible::DBGridAccessible(DBGrid* grid) : QAccessibleWidget(grid, QAccessible::Table)
{}

DBGridAccessible::~DBGridAccessible()
{
    for (const auto& [place, id] : m_cells) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

QAccessibleInterface* DBGridAccessible::factory(const QString&, QObject* object)
{
    auto* grid = qobject_cast<DBGrid*>(object);
    return grid != nullptr ? new DBGridAccessible(grid) : nullptr;
}

void DBGridAccessible::announceCurrentCell(DBGrid* grid)
{
    if (!QAccessible::isActive() || grid->currentRow() < 0) {
        return;
    }
    auto* table = static_cast<DBGridAccessible*>(QAccessible::queryAccessibleInterface(grid));
    QAccessibleEvent event(table->cellAt(grid->currentRow(), grid->currentColumn()), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

DBGrid* DBGridAccessible::grid() const
{
    return static_cast<DBGrid*>(widget());
}

void* DBGridAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface) {
        return static_cast<QAccessibleTableInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

int DBGridAccessible::rowCount() const
{
    return grid()->rowCount();
}

int DBGridAccessible::columnCount() const
{
    return grid()->columnCount();
}

int DBGridAccessible::childCount() const
{
    return rowCount() * columnCount();
}

QAccessibleInterface* DBGridAccessible::child(int index) const
{
    const int columns = columnCount();
    return index >= 0 && columns > 0 && index < childCount() ? cellAt(index / columns, index % columns) : nullptr;
}

int DBGridAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
    return cell != nullptr ? cell->rowIndex() * columnCount() + cell->columnIndex() : -1;
}

// Cells are made once per place and kept: a screen reader may hold on to them.
QAccessibleInterface* DBGridAccessible::cellAt(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return nullptr;
    }
    auto& id = m_cells[{row, column}];
    if (id == 0) {
        id = QAccessible::registerAccessibleInterface(
            new CellAccessible(const_cast<DBGridAccessible*>(this), row, column));
    }
    return QAccessible::accessibleInterface(id);
}

QString DBGridAccessible::columnDescription(int column) const
{
    return column >= 0 && column < columnCount() ? grid()->column(column).titleText() : QString();
}

// A row is named by the article number it shows.
QString DBGridAccessible::rowDescription(int row) const
{
    return grid()->cellText(row, 0);
}

int DBGridAccessible::selectedCellCount() const
{
    return grid()->currentRow() >= 0 ? 1 : 0;
}

int DBGridAccessible::selectedRowCount() const
{
    return selectedCellCount();
}

QList<QAccessibleInterface*> DBGridAccessible::selectedCells() const
{
    QAccessibleInterface* current = cellAt(grid()->currentRow(), grid()->currentColumn());
    return current != nullptr ? QList<QAccessibleInterface*>{current} : QList<QAccessibleInterface*>{};
}

QList<int> DBGridAccessible::selectedRows() const
{
    return grid()->currentRow() >= 0 ? QList<int>{grid()->currentRow()} : QList<int>{};
}

bool DBGridAccessible::isRowSelected(int row) const
{
    return row == grid()->currentRow();
}

}  // namespace controls
