#pragma once

#include "gridcellaccessible.h"

#include <dataset/table.h>

#include <QAccessibleWidget>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace controls {

class DBGrid;

// What a screen reader sees of a data grid: a table whose columns are the grid's columns, each
// with its title as a column header, and whose selected cell is the current record's current
// column. Created by Qt's accessibility through the factory below; owns the headers and cells it
// has handed out.
//
// The rows are the records of the table's ordering (within its range) and a cell's row is its
// record's place there, as long as that is known cheaply: when no more than kCountedRecords
// records lie beyond either edge of the grid, which are counted when asked. Beyond that, counting
// would read the whole table, and the rows are the ones on screen.
//
// A cell of a row off screen is read through a seek from the window's edge when asked, one read
// for all the rows up to it, which are kept until the grid's records change.
//
// Children: the column headers, then the cells on screen row by row.
class DBGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    static constexpr int kCountedRecords = 1000;

    explicit DBGridAccessible(DBGrid* grid);
    ~DBGridAccessible() override;

    // Qt's accessibility asks this for every object; it answers for grids only.
    static QAccessibleInterface* factory(const QString& className, QObject* object);
    // The records on screen or their values changed: a screen reader that listens hears of each
    // cell whose text changed, and the cells of records gone from the screen are let go.
    static void recordsChanged(DBGrid* grid);
    // Tells a screen reader that listens which cell is current now.
    static void announceCurrentCell(DBGrid* grid);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::Role role() const override { return QAccessible::Table; }
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    QAccessibleInterface* cellAt(int row, int column) const override;
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int columnCount() const override;
    int rowCount() const override;
    int selectedCellCount() const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    DBGrid* grid() const;
    // The table row shown in grid row `windowRow`.
    int rowOfWindowRow(int windowRow) const;
    // The grid row showing `record`, -1 when none does.
    int windowRowOf(const RecordKey& record) const;
    QAccessibleInterface* header(int column) const;
    // The text of the cell of table row `row` and `column`, on screen or not.
    QString cellText(int row, int column) const;

private:
    const std::optional<dataset::Table::WindowPlace>& place() const;
    QAccessibleInterface* cellOf(const RecordKey& record, int column) const;
    QAccessibleInterface* offScreenCell(int row, int column) const;
    const std::vector<QVariant>* offScreenRecord(int row) const;
    void letGoOfCellsOffScreen();
    void tellChangedTexts();

    mutable std::optional<dataset::Table::WindowPlace> m_place;
    mutable int m_placeCountedAt = -1;  // the grid's change count when m_place was counted
    mutable std::map<std::pair<RecordKey, int>, QAccessible::Id> m_cells;
    mutable std::map<std::pair<int, int>, QAccessible::Id> m_offScreenCells;
    mutable std::vector<QAccessible::Id> m_headers;
    mutable std::map<int, std::vector<QVariant>> m_offScreenRecords;  // by table row
    mutable int m_offScreenReadAt = -1;                               // the grid's change count when they were read
};

}  // namespace controls
