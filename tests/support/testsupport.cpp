#include "testsupport.h"

#include <engine/aliases.h>
#include <engine/memorydriver.h>
#include <engine/session.h>
#include <engine/sqlitedriver.h>
#include <stock/goodsschema.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

namespace testsupport {

engine::Session& testSession()
{
    static engine::Session session = [] {
        std::vector<std::unique_ptr<engine::TableDriver>> drivers;
        drivers.push_back(std::make_unique<engine::SqliteDriver>());
        drivers.push_back(std::make_unique<engine::MemoryDriver>());
        return engine::Session(std::move(drivers));
    }();
    return session;
}

bool onMemoryDriver()
{
    const char* driver = std::getenv("SKLAD_TEST_DRIVER");
    return driver != nullptr && std::string(driver) == engine::Location::kMemory;
}

const char* fixtureDriver()
{
    return onMemoryDriver() ? engine::Location::kMemory : engine::Location::kSqlite;
}

void createGoodsTable(const engine::Location& location, const std::vector<Product>& products)
{
    testSession().create(location, stock::kTableName, stock::goodsColumns(), stock::goodsIndexes());
    std::vector<std::vector<engine::Value>> rows;
    rows.reserve(products.size());
    for (const Product& product : products) {
        rows.push_back({{}, product.name, product.kol, product.cena, {}});
    }
    testSession().open(location, stock::kTableName)->insertAll(engine::rowsOf(rows));
}

GoodsFixture::GoodsFixture() : m_previousConfigHome(qgetenv("XDG_CONFIG_HOME"))
{
    const std::string root = m_dir.path().toStdString();
    std::filesystem::create_directories(root + "/data");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root + "/config"));
    // A temporary directory's name is unique, so it names the memory table too.
    m_location = {fixtureDriver(), onMemoryDriver() ? root : dataDir()};
    engine::AliasRegistry().define(stock::kDatabaseName, m_location);
}

GoodsFixture::~GoodsFixture()
{
    qputenv("XDG_CONFIG_HOME", m_previousConfigHome);
}

std::string GoodsFixture::dataDir() const
{
    return m_dir.path().toStdString() + "/data";
}

std::string GoodsFixture::tablePath() const
{
    return dataDir() + "/" + stock::kTableName;
}

void GoodsFixture::createTable(const std::vector<Product>& products)
{
    createGoodsTable(m_location, products);
}

std::unique_ptr<engine::StoredTable> GoodsFixture::openStored() const
{
    return testSession().open(m_location, stock::kTableName);
}

std::vector<std::string> GoodsFixture::storedGoods() const
{
    auto stored = openStored();
    std::vector<std::string> goods;
    for (const engine::Row& row :
         stored->read(stored->indexes().front(), std::nullopt, engine::Direction::Forward, std::nullopt, 1000)) {
        goods.push_back(QByteArray::number(static_cast<qlonglong>(row.number)).toStdString() + ":"
                        + std::get<std::string>(row.values[1]));
    }
    return goods;
}

void GoodsFixture::insertElsewhere(const Product& product) const
{
    openStored()->insert({{1, product.name}, {2, product.kol}, {3, product.cena}});
}

// Another program reads the record and writes it back changed, as any program must.
void GoodsFixture::changeElsewhere(std::int64_t number, const std::string& column, const engine::Value& value) const
{
    auto other = openStored();
    const auto rows = other->read(other->indexes().front(), std::nullopt, engine::Direction::Forward,
                                  engine::ReadFrom{{{}, number}, true}, 1);
    engine::ColumnValues expected;
    int changed = -1;
    for (std::size_t i = 0; i < other->columns().size(); ++i) {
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
    m_events.push_back("recordChanged " + (field != nullptr ? field->fieldName().toStdString() : std::string("*")));
}

void RecordingLink::updateData()
{
    m_events.push_back("updateData");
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

GoodsTable::GoodsTable(int windowSize, std::optional<engine::Location> location)
    : m_fields(stock::defineGoodsTable(m_table)), m_source(&m_table), m_link(windowSize)
{
    m_table.setOnCalcFields([](dataset::Table& table) {
        table.field(stock::kVsegoField)
            ->setValue(stock::multiplied(table.field(stock::kKolField)->value(),
                                         table.field(stock::kCenaField)->value()));
    });
    m_table.setOpener([this, location](const std::string& alias, const std::string& tableName) {
        auto stored = location ? testSession().open(*location, tableName) : testSession().openTable(alias, tableName);
        m_store = stored.get();
        return stored;
    });
    m_source.attach(&m_link);
}

GoodsTable::~GoodsTable()
{
    m_source.detach(&m_link);
}

std::string GoodsTable::current() const
{
    if (m_table.isEmpty()) {
        return "(empty)";
    }
    return m_fields.number->displayText().toStdString() + ":" + m_fields.name->value().toString().toStdString();
}

dataset::RegionalSettings russianSettings()
{
    dataset::RegionalSettings settings;
    settings.decimalSeparator = QLatin1Char(',');
    settings.thousandSeparator = QString(QChar(0x00A0));
    settings.currencySymbol = QStringLiteral("₽");
    settings.currencyFormat = 3;
    settings.negCurrencyFormat = 8;
    settings.currencyDecimals = 2;
    return settings;
}

bool useLocale(const char* locale)
{
    return std::setlocale(LC_ALL, locale) != nullptr;
}

}  // namespace testsupport
