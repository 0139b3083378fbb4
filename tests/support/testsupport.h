#pragma once

#include <dataset/datalink.h>
#include <dataset/datasource.h>
#include <dataset/regionalsettings.h>
#include <dataset/table.h>
#include <stock/goodstable.h>

#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class SqliteTable;
class StoredTable;
}

namespace testsupport {

// A product to put into a fixture table; the engine numbers products in the order given.
struct Product {
    std::string name;
    double kol;
    double cena;
};

// Creates a goods table file at `path` holding the products, in one transaction.
void createGoodsTable(const std::string& path, const std::vector<Product>& products);

// A temporary configuration and data directory: XDG_CONFIG_HOME points at it for the test's
// life, and the alias DBDEMOS names its data folder, where a goods table can be created.
class GoodsFixture {
public:
    GoodsFixture();
    ~GoodsFixture();

    std::string dataDir() const;
    std::string tablePath() const;
    // Creates "Sklad.DB" holding the products.
    void createTable(const std::vector<Product>& products = {});
    // Opens the fixture table directly through the engine, for checking what was stored.
    std::unique_ptr<engine::StoredTable> openStored() const;
    // The stored goods in article order, each as "3:Винты".
    std::vector<std::string> storedGoods() const;
    // Runs SQL on the table file through a connection of its own, as another program would.
    void writeElsewhere(const std::string& sql) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previousConfigHome;
};

// A data-aware control stand-in: logs every notification ("dataSetChanged", "scrolled 1",
// "recordChanged Kol", "recordChanged *", "editingChanged", "updateData", "activeChanged"),
// holds text typed but not yet written, and takes the focus for the fields it edits.
class RecordingLink : public dataset::DataLink {
public:
    explicit RecordingLink(int bufferCount = 1) : m_bufferCount(bufferCount) {}

    void activeChanged() override { m_events.push_back("activeChanged"); }
    void dataSetChanged() override { m_events.push_back("dataSetChanged"); }
    void dataSetScrolled(int distance) override;
    void recordChanged(dataset::Field* field) override;
    void editingChanged() override { m_events.push_back("editingChanged"); }
    void updateData() override;
    bool focusControl(dataset::Field* field) override;
    int bufferCount() const override { return m_bufferCount; }

    // Text typed into this control's box for `field`, written into the field at updateData.
    void typeUnsaved(dataset::Field* field, const QString& text) { m_unsaved[field] = text; }
    const std::vector<std::string>& events() const { return m_events; }
    void clearEvents() { m_events.clear(); }
    dataset::Field* focusedField() const { return m_focused; }

private:
    int m_bufferCount;
    std::vector<std::string> m_events;
    std::map<dataset::Field*, QString> m_unsaved;
    dataset::Field* m_focused = nullptr;
};

// Table1 as the main window defines it: the goods fields, the total computed by the
// calculated-fields handler, a data source and one recording control showing `windowSize` rows.
// Opens through the alias, or straight from `directory` when one is given.
class GoodsTable {
public:
    explicit GoodsTable(int windowSize = 1, std::string directory = {});
    ~GoodsTable();

    dataset::Table& table() { return m_table; }
    const stock::GoodsFields& fields() const { return m_fields; }
    RecordingLink& link() { return m_link; }
    // The stored table behind Table1 while it is open.
    engine::SqliteTable* store() const { return m_store; }
    // Reads the current record back in a short form: "5:Гвозди", or "(empty)".
    std::string current() const;

private:
    dataset::Table m_table{QStringLiteral("Table1")};
    stock::GoodsFields m_fields;
    dataset::DataSource m_source;
    RecordingLink m_link;
    engine::SqliteTable* m_store = nullptr;
};

// Comma-decimal regional settings with a rouble symbol after the amount: "1 234,50 ₽".
dataset::RegionalSettings russianSettings();

// Switches the C library to `locale` for the rest of the process; false when it is missing.
bool useLocale(const char* locale);

}  // namespace testsupport
