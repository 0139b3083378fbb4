/*
 * Gives tests a place for tables on one of three drivers, fills it with goods, and reads or
 * changes them as another program would. The environment picks the driver when a TableLocation is
 * made without one, and that object's address is what the session opens. GoodsFixture owns such a
 * place and defines the alias for it, so it must exist before a GoodsTable opens through the
 * alias. Connections come from one session shared by the whole process, while each opened table is
 * an object of its own.
 */
#include "testsupport.h"

#include <engine/aliases.h>
#include <engine/memory/memorydriver.h>
#include <engine/pg/pgconnection.h>
#include <engine/pg/pgdriver.h>
#include <engine/session.h>
#include <engine/sqlite/sqlitecollation.h>
#include <engine/sqlite/sqlitedriver.h>
#include <engine/sqlite/sqlitelayout.h>
#include <engine/sqlite/sqlitenameindex.h>
#include <engine/sqlite/sqlitewordstarts.h>
#include <stock/goodsschema.h>

#include <QElapsedTimer>
#include <QThread>
#include <sqlite3.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace testsupport {

engine::Session& testSession()
{
    // Built at the first call and kept until the process ends. The drivers are pushed one by one
    // because a braced list would have to copy the unique_ptrs.
    static engine::Session session = [] {
        std::vector<std::unique_ptr<engine::TableDriver>> drivers;
        drivers.push_back(std::make_unique<engine::PgDriver>());
        drivers.push_back(std::make_unique<engine::MemoryDriver>());
        drivers.push_back(std::make_unique<engine::SqliteDriver>());
        return engine::Session(std::move(drivers));
    }();
    return session;
}

namespace {

bool onDriver(const char* name)
{
    const char* driver = std::getenv("SKLAD_TEST_DRIVER");
    // The null check comes first, since a std::string cannot be made from a null pointer.
    return driver != nullptr && std::string(driver) == name;
}

// A name for this fixture's schema, unique among the test programs running at once.
std::string uniqueSchemaName()
{
    static int made = 0;
    // The process id separates programs running at once and the counter separates fixtures within
    // one: process 4711 makes sklad_test_4711_1, then sklad_test_4711_2.
    return "sklad_test_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
}

// Runs administrative SQL on the test server, outside any schema of the tests.
void onTestServer(const std::string& sql)
{
    engine::PgConnection(testServerUri(), {"Server: " + testServerUri()}).runScript(sql);
}

}  // namespace

bool onMemoryDriver()
{
    return onDriver(engine::MemoryDriver::kName);
}

bool onServerDriver()
{
    return onDriver(engine::PgDriver::kName);
}

const char* fixtureDriver()
{
    if (onMemoryDriver()) {
        return engine::MemoryDriver::kName;
    }
    // An unset variable, or one naming no known driver, ends at SQLite.
    return onServerDriver() ? engine::PgDriver::kName : engine::SqliteDriver::kName;
}

std::string testServerUri()
{
    const char* state = std::getenv("SKLAD_TEST_SERVER");
    std::ifstream file(std::string(state != nullptr ? state : SKLAD_TEST_SERVER_STATE) + "/uri");
    std::string uri;
    // When the file is missing the read fails and uri stays empty, which callers take as no
    // server.
    std::getline(file, uri);
    return uri;
}

// A temporary directory's name is unique, so it names the memory tables too. A schema on the
// server is made the connections' only schema through the URI.
TableLocation::TableLocation(const char* driver) : m_location{driver, m_dir.path().toStdString()}
{
    if (m_location.driver == engine::MemoryDriver::kName) {
        m_location.address = "memory:" + m_location.address;
    }
    if (m_location.driver == engine::PgDriver::kName) {
        // Checked before m_schema is set and any SQL is run, so the test stops with a message that
        // says how to start a server.
        if (testServerUri().empty()) {
            throw std::runtime_error("No test server: start one with scripts/pg-test-cluster.sh");
        }
        m_schema = uniqueSchemaName();
        onTestServer("CREATE SCHEMA " + m_schema);
        const std::string uri = testServerUri();
        // The URI's own query decides between "?" and "&". The escapes are a space and an equals
        // sign, so the server receives "-c search_path=sklad_test_4711_1" and unqualified table
        // names resolve in this schema alone.
        m_location.address =
            uri + (uri.find('?') == std::string::npos ? "?" : "&") + "options=-c%20search_path%3D" + m_schema;
    }
}

TableLocation::~TableLocation()
{
    // Only the server driver fills m_schema, so the other drivers have nothing to drop here. An
    // exception must not leave a destructor, as that would end the test program.
    if (!m_schema.empty()) {
        try {
            onTestServer("DROP SCHEMA " + m_schema + " CASCADE");
        } catch (const std::exception&) {
            // A server stopped by the test itself keeps the schema until the cluster goes.
        }
    }
}

namespace {

// Small, so that the tables of a few hundred rows some tests make take several pages.
constexpr int kPage = 128;

// The column holding the leading key of `index`, or none for the primary index (keyed by number).
std::optional<std::size_t> keyColumn(const engine::StoredTable& table, const engine::IndexDef& index)
{
    if (index.primary) {
        return std::nullopt;
    }
    const auto& columns = table.columns();
    for (std::size_t column = 0; column < columns.size(); ++column) {
        // Only the first field counts, because a read resumes from one key value and the record
        // number.
        if (columns[column].name == index.fields.at(0)) {
            return column;
        }
    }
    throw std::runtime_error("allRows: no column for the index " + index.name);
}

}  // namespace

// Each page starts after the last row of the page before, and an empty page ends the loop. 300
// rows take four reads: 128, 128, 44 and none.
std::vector<engine::Row> allRows(engine::StoredTable& table, const engine::IndexDef* index)
{
    const engine::IndexDef& order = index != nullptr ? *index : table.indexes().front();
    const std::optional<std::size_t> key = keyColumn(table, order);
    std::vector<engine::Row> rows;
    std::optional<engine::ReadFrom> from;
    for (;;) {
        std::vector<engine::Row> page = table.read(order, std::nullopt, engine::Direction::Forward, from, kPage);
        if (page.empty()) {
            return rows;
        }
        const engine::Row& last = page.back();
        // The number goes with the key to tell rows with equal keys apart, and false leaves out
        // the row already read. This must precede the insert below, which moves the values out of
        // the page that `last` refers to.
        from = engine::ReadFrom{{key ? last.values.at(*key) : engine::Value{}, last.number}, false};
        rows.insert(rows.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    }
}

std::int64_t lastJournalEntry(engine::StoredTable& table)
{
    engine::JournalQuery query;
    // Newest first with a limit of 1 fetches just the last line, however long the journal is.
    query.newestFirst = true;
    query.limit = 1;
    const auto lines = table.readJournal(query);
    return lines.empty() ? 0 : lines.front().entry;
}

std::vector<engine::JournalEntry> allJournalLines(engine::StoredTable& table, engine::JournalQuery query)
{
    // The page size replaces any limit the caller set, so the result is not cut short by it. The
    // other conditions of the query stay.
    query.limit = kPage;
    std::vector<engine::JournalEntry> lines;
    for (;;) {
        std::vector<engine::JournalEntry> page = table.readJournal(query);
        if (page.empty()) {
            return lines;
        }
        // Taken before the lines are moved out of the page; the next read continues beyond this
        // entry.
        query.beyond = page.back().entry;
        lines.insert(lines.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    }
}

void createGoodsTable(const engine::Location& location, const std::vector<Product>& products)
{
    testSession().create(location, stock::kTableName, stock::goodsColumns(), stock::goodsIndexes());
    std::vector<std::vector<engine::Value>> rows;
    rows.reserve(products.size());
    for (const Product& product : products) {
        // The values follow the column order: number, name, quantity, price, and a last column
        // left blank. The number is blank too, as Numbering::Assign gives it.
        rows.push_back({{}, product.name, product.kol, product.cena, {}});
    }
    testSession().open(location, stock::kTableName)->insertAll(engine::rowsOf(rows), engine::Numbering::Assign);
}

std::map<std::string, int> storedNameCounts(const engine::Location& location)
{
    auto table = testSession().open(location, stock::kTableName);
    std::map<std::string, int> names;
    for (const engine::Row& row : allRows(*table)) {
        // A name not seen before starts at 0, so duplicates show as counts above 1. std::get
        // throws if a stored name is blank.
        ++names[std::get<std::string>(row.values[1])];
    }
    return names;
}

namespace {

// The name index of layouts 4 and 5: the trigrams of today's and the words in an FTS5 table of
// their own with a prefix index, both kept by the same triggers.
std::string layoutFourNameIndex()
{
    const engine::TableDefinition goods{stock::goodsColumns(), stock::goodsIndexes()};
    const std::string folded = "replace(replace(%.\"Name\", 'ё', 'е'), 'Ё', 'е')";
    const auto of = [&folded](const std::string& row) {
        std::string text = folded;
        // Puts the row's name in place of the mark: "new" gives replace(replace(new."Name", 'ё',
        // 'е'), 'Ё', 'е').
        return text.replace(text.find('%'), 1, row);
    };
    const auto entries = [&of](const std::string& row, bool remove) {
        std::string body;
        // FTS5 removes an entry through an insert whose first column bears the table's own name
        // and holds 'delete'. It needs the text that was indexed, so removals take the old row.
        for (const char* fts : {"\"records.names\"", "\"records.words\""}) {
            body += std::string(" INSERT INTO ") + fts
                    + (remove ? std::string(" (") + fts + ", rowid, folded) VALUES ('delete', "
                              : std::string(" (rowid, folded) VALUES ("))
                    + row + ".\"Number\", " + of(row) + ");";
        }
        return body;
    };
    const auto trigger = [](const char* name, const char* event, const std::string& body) {
        // The trigger of this name made by createNameIndexSql is dropped first, or the CREATE
        // would fail.
        return std::string("DROP TRIGGER \"records.names.") + name + "\"; CREATE TRIGGER \"records.names." + name
               + "\" AFTER " + event + " ON \"records\" BEGIN" + body + " END;";
    };
    // The order matters: today's index comes first, its word starts go, the words table is filled
    // by 'rebuild' from rows already there, and only then do the triggers keep both tables. An
    // update removes the old text before adding the new.
    return engine::createNameIndexSql(goods) + engine::dropWordStartsSql(goods)
           + "CREATE VIRTUAL TABLE \"records.words\" USING fts5(folded, content='records.folded',"
             " content_rowid='Number', tokenize='unicode61 remove_diacritics 0', detail='none', prefix='1 2',"
             " columnsize=0); INSERT INTO \"records.words\" (\"records.words\") VALUES ('rebuild');"
           + trigger("insert", "INSERT", entries("new", false)) + trigger("delete", "DELETE", entries("old", true))
           + trigger("update", "UPDATE OF \"Name\", \"Number\"", entries("old", true) + entries("new", false));
}

}  // namespace

void makeOlderLayout(const std::string& path, int layout)
{
    // One transaction holds all the steps, so a failing one leaves the file in its present layout.
    // Today's name index is dropped for each older layout and put back in its earlier form where
    // that layout had one.
    std::string sql = "BEGIN; PRAGMA user_version = " + std::to_string(layout) + ";"
                      + engine::dropNameIndexSql({stock::goodsColumns(), stock::goodsIndexes()});
    // The conditions add up: layout 2 loses the counts and the journal and gets no name index,
    // while layout 5 differs in the name index alone.
    if (layout < engine::kCountsLayout) {
        sql += "DROP TABLE counts; DROP TABLE count_lines;";
    }
    if (layout >= engine::kNameIndexLayout) {
        sql += layoutFourNameIndex();
    }
    if (layout < engine::kJournalLayout) {
        sql += "DROP TABLE journal;";
    }
    if (layout == 1) {
        // The indexes keep their names but cover a single field, so the present ones must go
        // first.
        sql += "DROP INDEX C; DROP INDEX N; CREATE INDEX \"C\" ON records (\"Cena\" COLLATE RUNOCASE);"
               "CREATE INDEX \"N\" ON records (\"Name\" COLLATE RUNOCASE);";
    }
    sqlite3* db = nullptr;
    // Opened without the create flag, so a wrong path does not leave a new empty file.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // Collations and functions belong to a connection, so they are registered before the script
    // that works on indexes using them.
    engine::registerCollation(db);
    engine::registerWordStarts(db);
    const int rc = sqlite3_exec(db, (sql + " COMMIT;").c_str(), nullptr, nullptr, nullptr);
    // Copied before closing, because the message's memory belongs to the connection. Closing also
    // rolls back a transaction the failure left open.
    const std::string failure = rc != SQLITE_OK ? sqlite3_errmsg(db) : "";
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) {
        throw std::runtime_error("makeOlderLayout: " + failure);
    }
}

GoodsFixture::GoodsFixture()
    : m_previousConfigHome(qgetenv("XDG_CONFIG_HOME")),
      m_previousConfigDirs(qgetenv("XDG_CONFIG_DIRS"))
{
    // No system-wide alias reaches the tests.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_configDir.path().toStdString()));
    qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString(m_configDir.path().toStdString()));
    // Comes after the variables are set, so that the alias is written to the temporary directory
    // and not to the user's own configuration.
    engine::AliasRegistry().define(stock::kDatabaseName, location());
}

GoodsFixture::~GoodsFixture()
{
    // A variable that was unset before comes back set but empty, which the XDG rules treat the
    // same way.
    qputenv("XDG_CONFIG_HOME", m_previousConfigHome);
    qputenv("XDG_CONFIG_DIRS", m_previousConfigDirs);
}

std::string GoodsFixture::dataDir() const
{
    return m_tables.directory();
}

std::string GoodsFixture::tablePath() const
{
    return dataDir() + "/" + stock::kTableName;
}

void GoodsFixture::createTable(const std::vector<Product>& products)
{
    createGoodsTable(location(), products);
}

std::unique_ptr<engine::StoredTable> GoodsFixture::openStored() const
{
    return testSession().open(location(), stock::kTableName);
}

std::vector<std::string> GoodsFixture::storedGoods(Detail detail) const
{
    auto stored = openStored();
    std::vector<std::string> goods;
    for (const engine::Row& row : allRows(*stored)) {
        // QByteArray::number ignores the C locale, so 2.5 keeps its point even after useLocale has
        // chosen a comma locale.
        std::string good = QByteArray::number(static_cast<qlonglong>(row.number)).toStdString() + ":"
                           + std::get<std::string>(row.values[1]);
        if (detail == Detail::WithQuantity) {
            good += ":" + QByteArray::number(std::get<double>(row.values[2])).toStdString();
        }
        goods.push_back(good);
    }
    return goods;
}

void GoodsFixture::insertElsewhere(const Product& product) const
{
    // The indexes are column positions; column 0, the number, is left for the engine to give.
    openStored()->insert({{1, product.name}, {2, product.kol}, {3, product.cena}});
}

// Another program reads the record and writes it back changed, as any program must.
void GoodsFixture::changeElsewhere(std::int64_t number, const std::string& column, const engine::Value& value) const
{
    auto other = openStored();
    // Starts at the number itself, as true includes it, and takes one row. rows.at(0) below throws
    // when nothing is found.
    const auto rows = other->read(other->indexes().front(), std::nullopt, engine::Direction::Forward,
                                  engine::ReadFrom{{{}, number}, true}, 1);
    engine::ColumnValues expected;
    int changed = -1;
    for (std::size_t i = 0; i < other->columns().size(); ++i) {
        // The whole record as read goes along as the expected values, while just the named column
        // gets a new one: "Kol" is found at position 2.
        expected.push_back({static_cast<int>(i), rows.at(0).values.at(i)});
        changed = other->columns()[i].name == column ? static_cast<int>(i) : changed;
    }
    other->update(number, expected, {{changed, value}});
}

void GoodsFixture::deleteElsewhere(std::int64_t number) const
{
    openStored()->remove(number, {});
}

void RecordingLink::dataSetScrolled(int distance)
{
    m_events.push_back("scrolled " + QByteArray::number(distance).toStdString());
}

void RecordingLink::recordChanged(dataset::Field* field)
{
    // A null field means the whole record, logged as "*".
    m_events.push_back("recordChanged " + (field != nullptr ? field->fieldName().toStdString() : std::string("*")));
}

void RecordingLink::updateData()
{
    m_events.push_back("updateData");
    // Emptied before any field is written, so a setText that leads back here finds nothing left to
    // write. The clear is needed because a moved-from map has no promised content.
    const auto unsaved = std::move(m_unsaved);
    m_unsaved.clear();
    for (const auto& [field, text] : unsaved) {
        field->setText(text);
    }
}

bool RecordingLink::focusControl(dataset::Field* field)
{
    m_focused = field;
    return true;
}

// The members are built in declaration order, so the table exists before its fields are defined
// and the source points at it.
GoodsTable::GoodsTable(int windowSize, std::optional<engine::Location> location)
    : m_fields(stock::defineGoodsTable(m_table)),
      m_source(&m_table),
      m_link(windowSize)
{
    m_table.setOnCalcFields(stock::calculateTotal);
    m_table.setOpener(
        [this, location](const std::string& alias, const std::string& tableName, const engine::OpenCheck& check) {
            // The location is captured by copy, since the opener runs long after the constructor's
            // argument is gone.
            auto stored = location ? testSession().open(*location, tableName, check)
                                   : testSession().openTable(alias, tableName, check);
            // A plain pointer kept beside the ownership handed to the table, so it is of use only
            // while the table holds the store.
            m_store = stored.get();
            return stored;
        });
    m_source.attach(&m_link);
}

GoodsTable::~GoodsTable()
{
    // m_link is destroyed before m_source, so it must be detached while both still exist.
    m_source.detach(&m_link);
}

std::string GoodsTable::current() const
{
    if (m_table.isEmpty()) {
        return "(empty)";
    }
    return m_fields.number->displayText().toStdString() + ":" + m_fields.name->value().toString().toStdString();
}

namespace {

// Tries the check at once, then about each millisecond for five seconds. The sleep blocks this
// thread and runs no event loop, so the check itself must fetch the news.
template <class Check>
bool soon(Check check)
{
    QElapsedTimer waited;
    waited.start();
    while (!check()) {
        if (waited.elapsed() > 5000) {
            return false;
        }
        QThread::msleep(1);
    }
    return true;
}

}  // namespace

bool changedElsewhereSoon(engine::StoredTable& table)
{
    return soon([&] { return table.changedElsewhere(); });
}

bool refreshedSoon(dataset::Table& table)
{
    return soon([&] { return table.refreshIfChangedElsewhere(); });
}

dataset::RegionalSettings russianSettings()
{
    dataset::RegionalSettings settings;
    settings.decimalSeparator = QLatin1Char(',');
    // A no-break space, so an expected text written with an ordinary space does not match.
    settings.thousandSeparator = QString(QChar(0x00A0));
    settings.currencySymbol = QStringLiteral("₽");
    settings.currencyFormat = 3;
    settings.negCurrencyFormat = 8;
    settings.currencyDecimals = 2;
    return settings;
}

bool useLocale(const char* locale)
{
    // A null result means the locale was not found, and the one in force stays.
    return std::setlocale(LC_ALL, locale) != nullptr;
}

}  // namespace testsupport
