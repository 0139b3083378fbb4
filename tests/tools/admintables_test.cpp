// What a word on sklad-admin's command line names: a table on a server or in memory, a table
// file, or the folder of one; each driver says which of its addresses are folders.
#include <admintables.h>
#include <testsupport.h>

#include <engine/memory/memorydriver.h>
#include <engine/pg/pgdriver.h>
#include <engine/sqlite/sqlitedriver.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class AdminTablesTest : public ::testing::Test {
protected:
    // No alias of the user's or the system's takes part.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        setenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit().constData(), 1);
        setenv("XDG_CONFIG_DIRS", m_home.filePath(QStringLiteral("system")).toLocal8Bit().constData(), 1);
        fs::create_directories(shop());
        std::ofstream(shop() + "/Other.DB").put('x');
    }

    std::string shop() const { return m_home.filePath(QStringLiteral("shop")).toStdString(); }

    QTemporaryDir m_home;
};

TEST_F(AdminTablesTest, eachWordNamesTheTableItsDriverReadsInIt)
{
    const struct {
        std::string word;
        const char* driver;
        bool file;
        std::string tableName;
        std::string shown;
    } cases[] = {
        // clang-format off
        {"memory:goods", engine::MemoryDriver::kName, false, stock::kTableName, "memory:goods"},
        {"postgresql://db/stock", engine::PgDriver::kName, false, stock::kTableName, "postgresql://db/stock"},
        {shop(), engine::SqliteDriver::kName, true, stock::kTableName, shop() + "/Sklad.DB"},
        {shop() + "/Other.DB", engine::SqliteDriver::kName, true, "Other.DB", shop() + "/Other.DB"},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const TableAt table = tableAt(testsupport::testSession(), c.word);
        EXPECT_EQ(table.location.driver, c.driver);
        EXPECT_EQ(table.isFile(), c.file);
        EXPECT_EQ(table.tableName, c.tableName);
        EXPECT_EQ(table.shown, c.shown);
        if (c.file) {
            EXPECT_EQ(table.folder(), shop());
        }
    }
}

TEST_F(AdminTablesTest, aWordThatNamesNothingIsRefused)
{
    try {
        tableAt(testsupport::testSession(), "nothing-here");
        ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.subject, "nothing-here");
        EXPECT_EQ(failure.what, "No alias, folder or table file of that name");
    }
}

}  // namespace
