#pragma once

#include <dataset/datalink.h>
#include <dataset/datasource.h>
#include <dataset/regionalsettings.h>
#include <dataset/table.h>
#include <engine/location.h>
#include <engine/value.h>
#include <stock/goodstable.h>

#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Session;
class StoredTable;
}

namespace testsupport {

// A product to put into a fixture table; the engine numbers products in the order given.
struct Product {
    std::string name;
    double kol;
    double cena;
};

// The tests' session: the SQLite driver and the in-memory one.
engine::Session& testSession();

// The driver the fixtures put their tables on: SQLite files, or memory when the environment
// variable SKLAD_TEST_DRIVER is "memory" (the test programs of the dataset run once with each).
const char* fixtureDriver();
bool onMemoryDriver();

// Creates a goods table at `location` holding the products, in one transaction.
void createGoodsTable(const engine::Location& location, const std::vector<Product>& products);

// A temporary configuration and data directory: XDG_CONFIG_HOME points at it for the test's
// life, and the alias DBDEMOS names the fixture's location (its data folder, or a table in
// memory), where a goods table can be created.
class GoodsFixture {
public:
    GoodsFixture();
    ~GoodsFixture();

    const engine::Location& location() const { return m_location; }
    // SQLite only: the data folder and the table file in it.
    std::string dataDir() const;
    std::string tablePath() const;
    // Creates "Sklad.DB" holding the products.
    void createTable(const std::vector<Product>& products = {});
    // Opens the fixture table through a connection of its own, for checking what was stored.
    std::unique_ptr<engine::StoredTable> openStored() const;
    // The stored goods in article order, each as "3:Винты".
    std::vector<std::string> storedGoods() const;

    // Writes as another program would, through a connection of its own.
    void insertElsewhere(const Product& product) const;
    void changeElsewhere(std::int64_t number, const std::string& column, const engine::Value& value) const;
    void deleteElsewhere(std::int64_t number) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previousConfigHome;
    engine::Location m_location;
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
// Opens through the alias in the tests' session, or straight from `location` when one is given.
class GoodsTable {
public:
    explicit GoodsTable(int windowSize = 1, std::optional<engine::Location> location = std::nullopt);
    ~GoodsTable();

    dataset::Table& table() { return m_table; }
    const stock::GoodsFields& fields() const { return m_fields; }
    RecordingLink& link() { return m_link; }
    // The stored table behind Table1 while it is open.
    engine::StoredTable* store() const { return m_store; }
    // Reads the current record back in a short form: "5:Гвозди", or "(empty)".
    std::string current() const;

private:
    dataset::Table m_table{QStringLiteral("Table1")};
    stock::GoodsFields m_fields;
    dataset::DataSource m_source;
    RecordingLink m_link;
    engine::StoredTable* m_store = nullptr;
};

// Comma-decimal regional settings with a rouble symbol after the amount: "1 234,50 ₽".
dataset::RegionalSettings russianSettings();

// Switches the C library to `locale` for the rest of the process; false when it is missing.
bool useLocale(const char* locale);

}  // namespace testsupport
