#pragma once

#include <QAccessibleWidget>

#include <map>
#include <utility>

namespace controls {

class DBGrid;

// What a screen reader sees of a data grid: a table whose rows are the records on screen, whose
// columns are the grid's columns with their titles, and whose selected cell is the current
// record's current column. Created by Qt's accessibility through the factory below; owns the
// cells it has handed out.
class DBGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit DBGridAccessible(DBGrid* grid);
    ~DBGridAccessible() override;

    // Qt's accessibility asks this for every object; it answers for grids only.
    static QAccessibleInterface* factory(const QString& className, QObject* object);
    // Tells a screen reader that the current cell moved (when one is listening).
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

private:
    mutable std::map<std::pair<int, int>, QAccessible::Id> m_cells;
};

}  // namespace controls
