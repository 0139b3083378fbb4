/*
 * Presents the grid to Qt's accessibility as a table and hands out interface objects for its
 * headers and cells. Rows count through the table's ordering, so requests turn a table row into a
 * window row with rowOfWindowRow() and go to a cell keyed by record when it is on screen, or to
 * one keyed by row when it is not. The place count and the off-screen records are caches tied to
 * the grid's changeCount(). Header and cell objects are created on first request and remembered by
 * id, and recordsChanged() prunes the cells before it reports changed texts.
 */
#include "dbgridaccessible.h"

#include "dbgrid.h"
#include "gridcolumn.h"

#include <QAccessible>
#include <QWidget>

namespace controls {

DBGridAccessible::DBGridAccessible(DBGrid* grid) : QAccessibleWidget(grid, QAccessible::Table)
{}

DBGridAccessible::~DBGridAccessible()
{
    // The cells and headers were registered with Qt by id and hold a pointer to this table, so
    // they have to go with it.
    for (const auto& [key, id] : m_cells) {
        QAccessible::deleteAccessibleInterface(id);
    }
    for (const auto& [key, id] : m_offScreenCells) {
        QAccessible::deleteAccessibleInterface(id);
    }
    for (QAccessible::Id id : m_headers) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

QAccessibleInterface* DBGridAccessible::factory(const QString&, QObject* object)
{
    auto* grid = qobject_cast<DBGrid*>(object);
    return grid != nullptr ? new DBGridAccessible(grid) : nullptr;
}

void DBGridAccessible::recordsChanged(DBGrid* grid)
{
    if (!QAccessible::isActive()) {
        return;
    }
    // The cast relies on factory() being what answers for grids.
    auto* table = static_cast<DBGridAccessible*>(QAccessible::queryAccessibleInterface(grid));
    // Pruning comes first, so that the next step looks only at cells whose records are still on
    // screen.
    table->letGoOfCellsOffScreen();
    table->tellChangedTexts();
}

void DBGridAccessible::announceCurrentCell(DBGrid* grid)
{
    // Without a current row there is no record number to look the cell up by.
    if (!QAccessible::isActive() || grid->currentRow() < 0) {
        return;
    }
    auto* table = static_cast<DBGridAccessible*>(QAccessible::queryAccessibleInterface(grid));
    QAccessibleEvent event(table->cellOf(grid->table()->numberAt(grid->currentRow()), grid->currentColumn()),
                           QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

// A cell whose record left the screen is gone for good: the record may come back, but in
// another row, so it gets a new cell. Cells of rows off screen are made afresh when asked.
void DBGridAccessible::letGoOfCellsOffScreen()
{
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (windowRowOf(it->first.first) < 0) {
            QAccessible::deleteAccessibleInterface(it->second);
            // erase() returns the next entry; stepping on from the erased iterator would be
            // invalid.
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
    // These cells are keyed by table row, and after a change the same row may hold another record,
    // so none is kept.
    for (const auto& [key, id] : m_offScreenCells) {
        QAccessible::deleteAccessibleInterface(id);
    }
    m_offScreenCells.clear();
}

// A screen reader may keep what it read of a cell; it hears when that is no longer so.
void DBGridAccessible::tellChangedTexts()
{
    for (const auto& [key, id] : m_cells) {
        // m_cells is filled by cellOf() alone, which registers only GridCellAccessible objects;
        // that is what makes the cast valid.
        auto* cell = static_cast<GridCellAccessible*>(QAccessible::accessibleInterface(id));
        if (cell->textChangedSinceTold()) {
            QAccessibleEvent event(cell, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

DBGrid* DBGridAccessible::grid() const
{
    return static_cast<DBGrid*>(widget());
}

void* DBGridAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface) {
        // The caller gets a bare void pointer, so the cast must first move to the table
        // interface's part of this object, which is not at the address of the first base.
        return static_cast<QAccessibleTableInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

// Counted once for each state of the grid's records; a read that fails leaves the rows on screen.
const std::optional<dataset::Table::WindowPlace>& DBGridAccessible::place() const
{
    if (m_placeCountedAt != grid()->changeCount()) {
        // Noted before the count is tried, so a failed count is not repeated on every call but
        // only after the grid changes again.
        m_placeCountedAt = grid()->changeCount();
        m_place.reset();
        if (dataset::Table* table = grid()->table()) {
            try {
                m_place = table->windowPlace(kCountedRecords);
            } catch (const std::exception&) {
                m_place.reset();
            }
        }
    }
    return m_place;
}

int DBGridAccessible::rowCount() const
{
    return place() ? place()->count : grid()->rowCount();
}

int DBGridAccessible::rowOfWindowRow(int windowRow) const
{
    // With 40 records before the window, window row 3 is table row 43; with no place known it
    // stays 3. A negative row gives -1 and is never shifted into a valid one.
    return windowRow < 0 ? -1 : windowRow + (place() ? place()->before : 0);
}

int DBGridAccessible::windowRowOf(const RecordKey& record) const
{
    const dataset::Table* table = grid()->table();
    for (int row = 0; table != nullptr && row < table->windowCount(); ++row) {
        if (table->numberAt(row) == record) {
            return row;
        }
    }
    return -1;
}

int DBGridAccessible::columnCount() const
{
    return grid()->columnCount();
}

int DBGridAccessible::childCount() const
{
    // Only rows on screen are children, plus one row of headers: 4 columns and 10 rows give 44.
    // Other rows are reached through cellAt().
    return columnCount() * (1 + grid()->rowCount());
}

QAccessibleInterface* DBGridAccessible::child(int index) const
{
    const int columns = columnCount();
    if (index < 0 || columns == 0 || index >= childCount()) {
        return nullptr;
    }
    if (index < columns) {
        return header(index);
    }
    // The header row is taken off again: with 4 columns, child 9 is window row 9 / 4 - 1 = 1,
    // column 9 % 4 = 1.
    return cellAt(rowOfWindowRow(index / columns - 1), index % columns);
}

int DBGridAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    auto* asked = const_cast<QAccessibleInterface*>(child);
    if (asked->role() == QAccessible::ColumnHeader && asked->parent() == this) {
        return static_cast<const GridHeaderAccessible*>(child)->column();
    }
    const auto* cell = asked->tableCellInterface();
    if (cell == nullptr || cell->table() != this) {
        return -1;
    }
    const int windowRow = static_cast<const GridCellAccessible*>(cell)->windowRow();
    // The inverse of child(), which must change with it: window row 1, column 1 of 4 columns gives
    // 4 * 2 + 1 = 9. A cell with no window row is not a child and gives -1.
    return windowRow < 0 ? -1 : columnCount() * (1 + windowRow) + cell->columnIndex();
}

QAccessibleInterface* DBGridAccessible::cellAt(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return nullptr;
    }
    // If the window starts at table row 40, row 43 becomes window row 3, while row 12 becomes -28
    // and counts as off screen.
    const int windowRow = row - rowOfWindowRow(0);
    if (windowRow >= 0 && windowRow < grid()->rowCount()) {
        return cellOf(grid()->table()->numberAt(windowRow), column);
    }
    return offScreenCell(row, column);
}

// Cells are made once per record and column and kept while the record is on screen: a screen
// reader may hold on to them.
QAccessibleInterface* DBGridAccessible::cellOf(const RecordKey& record, int column) const
{
    // A missing key is inserted with id 0, which Qt never issues, so 0 means that the cell has not
    // been made yet.
    QAccessible::Id& id = m_cells[{record, column}];
    if (id == 0) {
        id = QAccessible::registerAccessibleInterface(
            new GridCellAccessible(const_cast<DBGridAccessible*>(this), record, column));
    }
    return QAccessible::accessibleInterface(id);
}

QAccessibleInterface* DBGridAccessible::offScreenCell(int row, int column) const
{
    QAccessible::Id& id = m_offScreenCells[{row, column}];
    if (id == 0) {
        // The record key stays empty here; the cell is known by its table row instead.
        id = QAccessible::registerAccessibleInterface(
            new GridCellAccessible(const_cast<DBGridAccessible*>(this), {}, column, row));
    }
    return QAccessible::accessibleInterface(id);
}

QAccessibleInterface* DBGridAccessible::header(int column) const
{
    if (column < 0 || column >= columnCount()) {
        return nullptr;
    }
    // The list only grows, so headers already handed out keep their ids. The reference below is
    // taken after the resize, which may move the elements.
    if (m_headers.size() < static_cast<std::size_t>(columnCount())) {
        m_headers.resize(static_cast<std::size_t>(columnCount()), 0);
    }
    QAccessible::Id& id = m_headers[static_cast<std::size_t>(column)];
    if (id == 0) {
        id = QAccessible::registerAccessibleInterface(
            new GridHeaderAccessible(const_cast<DBGridAccessible*>(this), column));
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
    return cellText(row, 0);
}

QString DBGridAccessible::cellText(int row, int column) const
{
    const dataset::Table* table = grid()->table();
    const int windowRow = row - rowOfWindowRow(0);
    if (table == nullptr || (windowRow >= 0 && windowRow < table->windowCount())) {
        return grid()->cellText(windowRow, column);
    }
    // The column is checked before it is used, and a column may also have no field; both cases end
    // in an empty text.
    const dataset::Field* field = column >= 0 && column < columnCount() ? grid()->column(column).field : nullptr;
    const std::vector<QVariant>* record = offScreenRecord(row);
    return field != nullptr && record != nullptr ? field->displayTextOf(record->at(field->index())) : QString();
}

// The record of table row `row` beyond the window, read with every record between it and the
// window's edge; none when it cannot be read.
const std::vector<QVariant>* DBGridAccessible::offScreenRecord(int row) const
{
    // Pointers returned earlier survive later inserts into the map but not this clearing, so
    // callers must use them at once.
    if (m_offScreenReadAt != grid()->changeCount()) {
        m_offScreenReadAt = grid()->changeCount();
        m_offScreenRecords.clear();
    }
    auto found = m_offScreenRecords.find(row);
    if (found == m_offScreenRecords.end() && row >= 0 && row < rowCount()) {
        const int first = rowOfWindowRow(0);
        const int last = first + grid()->table()->windowCount() - 1;
        const bool before = row < first;
        try {
            const auto records = grid()->table()->recordsBeyondWindow(
                before ? engine::Direction::Backward : engine::Direction::Forward, before ? first - row : row - last);
            // Records are taken nearest first. With a window over rows 40 to 49, row 37 reads
            // three backward into 39, 38 and 37; row 52 reads three forward into 50, 51 and 52.
            for (std::size_t step = 0; step < records.size(); ++step) {
                const int distance = static_cast<int>(step) + 1;
                m_offScreenRecords[before ? first - distance : last + distance] = records[step];
            }
        } catch (const std::exception&) {
            // Nothing is stored on failure, so the next request for the row tries the read again.
            return nullptr;
        }
        // Looked up again because fewer records may come back than were asked for.
        found = m_offScreenRecords.find(row);
    }
    return found != m_offScreenRecords.end() ? &found->second : nullptr;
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
    // Without a current row this asks for row -1, for which cellAt() returns null, and the list is
    // empty.
    QAccessibleInterface* current = cellAt(rowOfWindowRow(grid()->currentRow()), grid()->currentColumn());
    return current != nullptr ? QList<QAccessibleInterface*>{current} : QList<QAccessibleInterface*>{};
}

QList<int> DBGridAccessible::selectedRows() const
{
    return grid()->currentRow() >= 0 ? QList<int>{rowOfWindowRow(grid()->currentRow())} : QList<int>{};
}

bool DBGridAccessible::isRowSelected(int row) const
{
    // The first test matters: without a current row, rowOfWindowRow() gives -1 and a question
    // about row -1 would be answered with yes.
    return grid()->currentRow() >= 0 && row == rowOfWindowRow(grid()->currentRow());
}

}  // namespace controls
