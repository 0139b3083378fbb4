// A new user's first start: the demo goods are made where the system-wide alias leads, once, and
// nowhere else.
#include <testsupport.h>

#include <engine/aliases.h>
#include <engine/session.h>
#include <engine/sqlite/sqlitedriver.h>
#include <stock/demogoods.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// A home of its own: XDG_CONFIG_HOME, XDG_DATA_HOME and the system's configuration directory,
// which holds the alias file a package installs.
class FirstStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& [variable, folder] : kFolders) {
            // The old values are kept beside their names, so `TearDown` can put them back for the
            // tests that follow in the same process.
            m_previous.emplace_back(variable, qgetenv(variable));
            qputenv(variable, QByteArray::fromStdString(at(folder)));
        }
        fs::create_directories(at("system/sklad-engine"));
        // The alias leads to `data/sklad` under the temporary home, a folder that does not exist
        // yet, so creating it is part of what is tested.
        std::ofstream(at("system/sklad-engine/aliases.ini")) << "[Aliases]\nDBDEMOS=$XDG_DATA_HOME/sklad\n";
    }

    void TearDown() override
    {
        for (const auto& [variable, value] : m_previous) {
            qputenv(variable, value);
        }
    }

    std::string at(const std::string& path) const
    {
        return m_home.filePath(QString::fromStdString(path)).toStdString();
    }
    std::string table() const { return at("data/sklad/Sklad.DB"); }
    std::size_t storedGoods() const
    {
        return testsupport::allRows(
                   *testsupport::testSession().open({engine::SqliteDriver::kName, at("data/sklad")}, stock::kTableName))
            .size();
    }
    void firstStart() { stock::provideDemoGoodsOnFirstStart(testsupport::testSession()); }

    static constexpr std::pair<const char*, const char*> kFolders[] = {
        // clang-format off
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CONFIG_DIRS", "system"},
        // clang-format on
    };
    // Each test gets a fixture object of its own and thus a fresh home, which is deleted with the
    // object.
    QTemporaryDir m_home;
    std::vector<std::pair<const char*, QByteArray>> m_previous;
};

TEST_F(FirstStartTest, theDemoGoodsAreMadeInTheUsersDataFolderOnce)
{
    firstStart();
    ASSERT_TRUE(fs::exists(table()));
    EXPECT_EQ(storedGoods(), stock::demoGoodsRows().size());

    testsupport::testSession().open({engine::SqliteDriver::kName, at("data/sklad")}, stock::kTableName)->remove(1, {});
    firstStart();
    EXPECT_EQ(storedGoods(), stock::demoGoodsRows().size() - 1) << "an existing table is never touched";
}

// Once a first start is past, a lost table is never replaced: the start goes on to fail on it
// as on any missing table. A table found where the alias leads (made before the first start was
// remembered) makes it past as well.
TEST_F(FirstStartTest, aLostTableIsNotReplacedByDemoGoodsLater)
{
    for (const bool madeByFirstStart : {true, false}) {
        for (const bool folderGone : {false, true}) {
            SCOPED_TRACE(std::string(madeByFirstStart ? "demo goods made, " : "table there already, ")
                         + (folderGone ? "folder not there (a mount point not mounted)" : "table deleted"));
            fs::remove_all(at("config"));
            fs::remove_all(at("data"));
            if (!madeByFirstStart) {
                fs::create_directories(at("data/sklad"));
                testsupport::createGoodsTable({engine::SqliteDriver::kName, at("data/sklad")}, {});
            }
            firstStart();
            ASSERT_TRUE(fs::exists(table()));
            if (folderGone) {
                fs::remove_all(at("data/sklad"));
            } else {
                fs::remove(table());
            }
            firstStart();
            EXPECT_FALSE(fs::exists(table()));
            EXPECT_NE(fs::exists(at("data/sklad")), folderGone) << "no folder made";
        }
    }
}

TEST_F(FirstStartTest, aFileThatIsNoTableIsLeftAlone)
{
    fs::create_directories(at("data/sklad"));
    // The file stands exactly where the alias leads, so its presence under the table's name must
    // be enough to stop the creation.
    std::ofstream(table()) << "not a table";
    firstStart();
    std::ifstream file(table());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "not a table");
}

TEST_F(FirstStartTest, anAliasOfTheUsersOwnGetsNoDemoGoods)
{
    fs::create_directories(at("mine"));
    // The user's definition takes the place of the system-wide DBDEMOS, so neither its folder nor
    // the default one may receive a table.
    engine::AliasRegistry().define("DBDEMOS", testsupport::testSession().locationOf(at("mine")));
    firstStart();
    EXPECT_FALSE(fs::exists(at("mine/Sklad.DB")));
    EXPECT_FALSE(fs::exists(table()));
}

}  // namespace
