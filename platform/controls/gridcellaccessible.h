#pragma once

#include <QAccessible>
#include <QAccessibleTableCellInterface>

#include <cstdint>
#include <optional>

namespace controls {

class DBGrid;
class DBGridAccessible;

// The record a cell shows: its number, none for a new record not yet stored.
using RecordKey = std::optional<std::int64_t>;

// A part of a data grid's table that has no object of its own and no children: a cell or a
// column header, owned by the table (Qt's cache of accessible objects holds it).
class GridPartAccessible : public QAccessibleInterface {
public:
    explicit GridPartAccessible(DBGridAccessible* table) : m_table(table) {}

    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    DBGridAccessible* m_table;
};

// One cell of a data grid as a screen reader sees it. A cell of a record on screen stays the same
// object for as long as its record stays on screen, whichever row it moves to, so that a screen
// reader that keeps what it read of an object never speaks another record's text. A cell of a row
// off screen is marked invisible and tells the text of its row, read when asked: a screen reader
// may ask for any row of the table.
class GridCellAccessible : public GridPartAccessible, public QAccessibleTableCellInterface {
public:
    // A cell of the record `record` on screen, or of table row `offScreenRow` when that is given.
    GridCellAccessible(DBGridAccessible* table, RecordKey record, int column, std::optional<int> offScreenRow = {})
        : GridPartAccessible(table),
          m_record(record),
          m_column(column),
          m_offScreenRow(offScreenRow)
    {}

    // The grid row the cell is shown in, -1 when it is not on screen.
    int windowRow() const;
    // Whether the text differs from what the cell last told; the text told is then the new one.
    bool textChangedSinceTold();

    bool isValid() const override;
    QString text(QAccessible::Text kind) const override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override;
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

private:
    DBGrid* grid() const;
    QString currentText() const;

    RecordKey m_record;
    int m_column;
    std::optional<int> m_offScreenRow;
    mutable std::optional<QString> m_told;
};

// The title of a grid's column as a screen reader sees it: a column header.
class GridHeaderAccessible : public GridPartAccessible {
public:
    GridHeaderAccessible(DBGridAccessible* table, int column) : GridPartAccessible(table), m_column(column) {}

    int column() const { return m_column; }

    bool isValid() const override;
    QString text(QAccessible::Text kind) const override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override { return {}; }

private:
    int m_column;
};

}  // namespace controls
