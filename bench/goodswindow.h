#pragma once

#include <dataset/datalink.h>
#include <dataset/datasource.h>
#include <dataset/table.h>
#include <stock/goodstable.h>

#include <string>

namespace bench {

// Rows the window's grid shows at its designed size.
inline constexpr int kVisibleRows = 9;

// Stands in for the window's grid: asks for as many records as the grid shows and, whenever
// they change, reads every value of every visible row as painting would.
class GridLink : public dataset::DataLink {
public:
    explicit GridLink(dataset::Table& table) : m_table(table) {}

    void activeChanged() override { show(); }
    void dataSetChanged() override { show(); }
    void dataSetScrolled(int) override { show(); }
    void recordChanged(dataset::Field*) override { show(); }
    int bufferCount() const override { return kVisibleRows; }

    // Characters and numbers seen so far, so that nothing read can be optimised away.
    double seen() const { return m_seen; }

private:
    void show();

    dataset::Table& m_table;
    double m_seen = 0;
};

// The window's Table1 as TForm1 defines it, on the goods table behind `alias`, with its data
// source and a grid bound to it. Closed until open() is called.
class GoodsWindow {
public:
    explicit GoodsWindow(const std::string& alias);
    ~GoodsWindow();

    dataset::Table& table() { return m_table; }
    const stock::GoodsFields& fields() const { return m_fields; }
    const GridLink& grid() const { return m_grid; }

    // Fills the record being inserted or edited as a clerk would: name, quantity, price.
    void type(const std::string& name, double quantity, double price);

private:
    dataset::Table m_table{QStringLiteral("Table1")};
    stock::GoodsFields m_fields;
    dataset::DataSource m_source{&m_table};
    GridLink m_grid{m_table};
};

}  // namespace bench
