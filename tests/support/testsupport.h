#pragma once

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace engine {
class StoredTable;
}

namespace testsupport {

// A product to put into a fixture table; the engine numbers products in the order given.
struct Product {
    std::string name;
    double kol;
    double cena;
};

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

private:
    QTemporaryDir m_dir;
    QByteArray m_previousConfigHome;
};

// Switches the C library to `locale` for the rest of the process; false when it is missing.
bool useLocale(const char* locale);

}  // namespace testsupport
