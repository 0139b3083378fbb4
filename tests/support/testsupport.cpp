#include "testsupport.h"

#include <engine/aliases.h>
#include <engine/sqlitedriver.h>
#include <stock/goodsschema.h>

#include <clocale>
#include <filesystem>

namespace testsupport {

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
    engine::SqliteDriver::createTable(tablePath(), stock::goodsColumns(), stock::goodsIndexes());
    std::vector<std::vector<engine::Value>> rows;
    for (const Product& product : products) {
        rows.push_back({{}, product.name, product.kol, product.cena, {}});
    }
    openStored()->insertAll(rows);
}

std::unique_ptr<engine::StoredTable> GoodsFixture::openStored() const
{
    return engine::SqliteDriver().open(dataDir(), stock::kTableName);
}

bool useLocale(const char* locale)
{
    return std::setlocale(LC_ALL, locale) != nullptr;
}

}  // namespace testsupport
