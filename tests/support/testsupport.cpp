#include "testsupport.h"

#include <engine/aliases.h>
#include <engine/session.h>
#include <engine/sqlitedriver.h>
#include <engine/sqlitetable.h>
#include <stock/goodsschema.h>

#include <clocale>
#include <filesystem>

namespace testsupport {

void createGoodsTable(const std::string& path, const std::vector<Product>& products)
{
    engine::SqliteDriver::createTable(path, stock::goodsColumns(), stock::goodsIndexes());
    std::vector<std::vector<engine::Value>> rows;
    rows.reserve(products.size());
    for (const Product& product : products) {
        rows.push_back({{}, product.name, product.kol, product.cena, {}});
    }
    const std::filesystem::path file(path);
    engine::SqliteDriver().open(file.parent_path().string(), file.filename().string())->insertAll(rows);
}

GoodsFixture::GoodsFixture() : m_previousConfigHome(qgetenv("XDG_CONFIG_HOME"))
{
    const std::string root = m_dir.path().toStdString();
    std::filesystem::create_directories(root + "/data");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root + "/config"));
    engine::AliasRegistry().define(stock::kDatabaseName, dataDir());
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
    createGoodsTable(tablePath(), products);
}

std::unique_ptr<engine::StoredTable> GoodsFixture::openStored() const
{
    return engine::SqliteDriver().open(dataDir(), stock::kTableName);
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

void GoodsFixture::writeElsewhere(const std::string& sql) const
{
    auto other = openStored();
    engine::execute(dynamic_cast<engine::SqliteTable&>(*other).connection(), sql.c_str(), {"Test SQL: " + sql});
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

GoodsTable::GoodsTable(int windowSize, std::string directory)
    : m_fields(stock::defineGoodsTable(m_table)), m_source(&m_table), m_link(windowSize)
{
    m_table.setOnCalcFields([](dataset::Table& table) {
        table.field(stock::kVsegoField)
            ->setValue(stock::multiplied(table.field(stock::kKolField)->value(),
                                         table.field(stock::kCenaField)->value()));
    });
    m_table.setOpener([this, directory](const std::string& alias, const std::string& tableName) {
        auto stored = directory.empty() ? engine::Session::instance().openTable(alias, tableName)
                                        : engine::SqliteDriver().open(directory, tableName);
        m_store = dynamic_cast<engine::SqliteTable*>(stored.get());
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
