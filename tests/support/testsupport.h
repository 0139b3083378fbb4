#pragma once

#include <dataset/datalink.h>
#include <dataset/datasource.h>
#include <dataset/regionalsettings.h>
#include <dataset/table.h>
#include <engine/journal.h>
#include <engine/location.h>
#include <engine/storedtable.h>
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
}  // namespace engine

namespace testsupport {

// A product to put into a fixture table; the engine numbers products in the order given.
struct Product {
    std::string name;
    double kol;
    double cena;
};

// The tests' session: the program's drivers and the in-memory one.
engine::Session& testSession();

// The driver the fixtures put their tables on, from the environment variable SKLAD_TEST_DRIVER:
// SQLite files (unset), "memory", or "postgresql": the test server, whose start wrote its URI
// into the build's test-server folder (or the folder SKLAD_TEST_SERVER names). The test
// programs of the engine and the dataset run once with each.
const char* fixtureDriver();
bool onMemoryDriver();
bool onServerDriver();
// The test server's URI; empty when no test server was started.
std::string testServerUri();

// A place for tables on the fixtures' driver, gone with this object: a temporary directory, a
// name for tables in memory, or a schema of its own on the test server.
class TableLocation {
public:
    explicit TableLocation(const char* driver = fixtureDriver());
    ~TableLocation();
    TableLocation(const TableLocation&) = delete;
    TableLocation& operator=(const TableLocation&) = delete;

    const engine::Location& location() const { return m_location; }
    // SQLite only: the directory.
    std::string directory() const { return m_dir.path().toStdString(); }
    // The test server only: the schema.
    const std::string& schema() const { return m_schema; }

private:
    QTemporaryDir m_dir;
    engine::Location m_location;
    std::string m_schema;
};

// Every row of `table` in the order of `index` (the primary one when none is given), and every
// journal line `query` asks for: read a page at a time until the last page, so that a check of
// everything sees everything, however much the table holds. The pages are separate reads: for a
// table that nothing writes to meanwhile.
std::vector<engine::Row> allRows(engine::StoredTable& table, const engine::IndexDef* index = nullptr);
std::vector<engine::JournalEntry> allJournalLines(engine::StoredTable& table, engine::JournalQuery query = {});
// The place of the journal's last line; 0 when it has none.
std::int64_t lastJournalEntry(engine::StoredTable& table);

// Creates a goods table at `location` holding the products, in one transaction.
void createGoodsTable(const engine::Location& location, const std::vector<Product>& products);
// How many times each product name is stored in the goods table at `location`.
std::map<std::string, int> storedNameCounts(const engine::Location& location);
// Makes the goods table file at `path` one of an earlier layout: 1 (indexes of their fields
// alone, no journal), 2 (no journal), 3 (no name index), 4 (no stock counts; the name index's
// words in an FTS5 table) or 5 (the words so, no word starts).
void makeOlderLayout(const std::string& path, int layout);

// A temporary configuration directory, XDG_CONFIG_HOME and XDG_CONFIG_DIRS (so that no system-wide
// alias counts) pointing at it for the test's life, and a place for tables that the alias DBDEMOS
// names, where a goods table can be created.
class GoodsFixture {
public:
    GoodsFixture();
    ~GoodsFixture();

    const engine::Location& location() const { return m_tables.location(); }
    // The test server only: the fixture's schema.
    const std::string& schema() const { return m_tables.schema(); }
    // SQLite only: the data folder and the table file in it.
    std::string dataDir() const;
    std::string tablePath() const;
    // Creates "Sklad.DB" holding the products.
    void createTable(const std::vector<Product>& products = {});
    // Opens the fixture table through a connection of its own, for checking what was stored.
    std::unique_ptr<engine::StoredTable> openStored() const;
    // The stored goods in article order, each as "3:Винты", or with its quantity "3:Винты:9".
    enum class Detail { NameOnly, WithQuantity };
    std::vector<std::string> storedGoods(Detail detail = Detail::NameOnly) const;

    // Writes as another program would, through a connection of its own.
    void insertElsewhere(const Product& product) const;
    void changeElsewhere(std::int64_t number, const std::string& column, const engine::Value& value) const;
    void deleteElsewhere(std::int64_t number) const;

private:
    QTemporaryDir m_configDir;
    QByteArray m_previousConfigHome;
    QByteArray m_previousConfigDirs;
    TableLocation m_tables;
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

// Whether the stored table, or Table1 (which then re-reads its window), learns of another
// program's change within a few seconds: a server tells of changes a moment after their commit.
bool changedElsewhereSoon(engine::StoredTable& table);
bool refreshedSoon(dataset::Table& table);

// Comma-decimal regional settings with a rouble symbol after the amount: "1 234,50 ₽".
dataset::RegionalSettings russianSettings();

// Switches the C library to `locale` for the rest of the process; false when it is missing.
bool useLocale(const char* locale);

}  // namespace testsupport
