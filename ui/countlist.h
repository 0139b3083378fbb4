#pragma once

#include <dataset/datalink.h>
#include <dataset/datasource.h>
#include <stock/goodstable.h>

#include <QTableWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// The products of a stock count as a list: a goods table's window of records, each row with its
// article, name, quantity on record and price, and the quantity counted and the difference. It
// shows only the records the table holds in memory, as many as fit, and moves the table as a grid
// does: Up, Down, PgUp, PgDn, Home and End (with Ctrl too). Owned by its window; the table and its
// fields must outlive it.
class CountList : public QTableWidget, private dataset::DataLink {
    Q_OBJECT

public:
    // The counted quantities of those of the records `numbers` that have one, by number.
    using CountedOf = std::function<std::map<std::int64_t, double>(const std::vector<std::int64_t>& numbers)>;

    CountList(dataset::Table& table, const stock::GoodsFields& fields, CountedOf countedOf, QWidget* parent);
    ~CountList() override;

    dataset::DataSource* source() { return &m_source; }
    // The current product's counted quantity; none when it has none or the table is empty.
    std::optional<double> currentCounted() const;
    // Moves the table by a key of the list's; false for another key. Errors: the table's.
    bool moveByKey(int key);
    // Reads the counted quantities of the rows shown again, after a write of them; a failure to
    // read them is reported, the rows shown without.
    void reload();

signals:
    // The current product changed, or its counted quantity.
    void productChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void activeChanged() override { reload(); }
    void dataSetChanged() override { reload(); }
    void dataSetScrolled(int) override { reload(); }
    void recordChanged(dataset::Field*) override { reload(); }
    int bufferCount() const override;
    void showRow(int row, const std::optional<double>& counted);

    dataset::Table& m_table;
    const stock::GoodsFields& m_fields;
    CountedOf m_countedOf;
    dataset::DataSource m_source;
    std::map<std::int64_t, double> m_counted;  // of the rows shown
};
