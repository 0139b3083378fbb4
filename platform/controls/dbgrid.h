#pragma once

#include "databinding.h"
#include "gridcolumn.h"

#include <dataset/datalink.h>
#include <dataset/table.h>

#include <QAbstractScrollArea>
#include <QStringList>

#include <optional>
#include <vector>

class QHeaderView;
class QStandardItemModel;

namespace dataset {
class Table;
}

namespace controls {

class CellEditor;

// A grid showing the records of a data source in rows, one column per field, with a title row
// and an indicator column that marks the current record. Cells are edited in place.
//
// The grid draws only the table's window of records; its vertical scroll bar stands for the
// current record's approximate position in the whole table.
class DBGrid : public QAbstractScrollArea, public DataAware, private dataset::DataLink {
    Q_OBJECT
    Q_PROPERTY(QString dataSource READ dataSourceName WRITE setDataSourceName)
    Q_PROPERTY(QStringList columns READ columns WRITE setColumns)

public:
    // Steps of the vertical scroll bar between the first and the last record.
    static constexpr int kScrollRange = 1000;

    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    QString dataSourceName() const override { return m_dataSourceName; }
    void setDataSourceName(const QString& name) { m_dataSourceName = name; }
    void setDataSource(dataset::DataSource* source) override;
    dataset::DataSource* dataSource() const override { return m_binding.source(); }

    // One "Field;Title;CellAlign;TitleAlign;Width" per column; none shows every field.
    QStringList columns() const { return m_columnDefinitions; }
    void setColumns(const QStringList& definitions);

    int columnCount() const { return static_cast<int>(m_columns.size()); }
    const GridColumn& column(int index) const { return m_columns.at(static_cast<std::size_t>(index)); }
    int currentColumn() const { return m_currentColumn; }
    // The current record's row among the records shown, -1 when none; how many are shown.
    int currentRow() const;
    int rowCount() const;
    int visibleRowCount() const { return m_visibleRows; }
    int rowHeight() const;
    // A cell's place in the viewport; `column` is the column's index, not its place on screen.
    QRect cellRect(int row, int column) const;
    // The display text a cell shows for a row of the table's window.
    QString cellText(int row, int column) const;
    QHeaderView* header() const { return m_header; }
    CellEditor* editor() const { return m_editor; }
    bool isEditorOpen() const;
    // The table shown, while it is open.
    dataset::Table* table() const { return m_binding.activeTable(); }
    // Counts the changes of the records shown: their window, their values, the table's state.
    int changeCount() const { return m_changes; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    void activeChanged() override;
    void dataSetChanged() override;
    void dataSetScrolled(int distance) override;
    void recordChanged(dataset::Field* field) override;
    void editingChanged() override;
    void updateData() override { writeEditor(); }
    bool hasPendingText() const override;
    int bufferCount() const override { return m_visibleRows; }

    void bindColumns();
    void rebuildTitles();
    void updateGeometries();
    void updateRowCount();
    void updateHorizontalScrollBar();
    void showCurrentColumn();
    void syncVerticalScrollBar();
    void onScrollAction(int action);
    void redraw();
    void recordsChanged();
    void paintRow(QPainter& painter, const dataset::Table& table, int row);
    void paintCell(QPainter& painter, const dataset::Table& table, int row, int column);
    bool hasFocusWithin() const;

    // Keys, mouse and the cell editor (dbgridkeys.cpp, dbgridfocus.cpp). The event handlers
    // report an error of the table instead of letting it into the event dispatch.
    void keyPressed(QKeyEvent* event);
    void clickCell(dataset::Table& table, const QPoint& at);
    bool handleKey(QKeyEvent* event);
    bool handleMoveKey(QKeyEvent* event, dataset::Table& table);
    bool handleControlKey(int key, dataset::Table& table);
    bool stepColumnFromKey(bool forward);
    void typeIntoCell(QKeyEvent* event);
    void openEditor(bool selected);
    void placeEditor();
    void writeEditor();
    void closeEditor();
    void hideEditor();
    void selectColumn(int column);
    void stepColumn(int delta);
    void tabColumn(bool forward);
    int editableColumnFrom(int visual, int step) const;
    void nextRow(dataset::Table& table);
    void priorRow(dataset::Table& table);
    void escape(dataset::Table& table);
    void deleteCurrent(dataset::Table& table);
    void focusLeaving(QFocusEvent* event);
    bool isUntouchedNewRecord(const dataset::Table& table) const;

    QString m_dataSourceName;
    QStringList m_columnDefinitions;
    std::vector<GridColumn> m_columns;
    QHeaderView* m_header;
    QStandardItemModel* m_titles;
    CellEditor* m_editor;
    int m_currentColumn = 0;
    int m_visibleRows = 1;
    int m_changes = 0;
    // The keys the thumb's track spans, taken when the thumb is pressed, while it is dragged.
    std::optional<dataset::Table::KeySpan> m_dragSpan;
    SourceBinding m_binding{this};
};

}  // namespace controls
