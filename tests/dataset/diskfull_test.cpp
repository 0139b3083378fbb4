// A real full disk: the goods table on a small file system (its folder given by
// SKLAD_SMALL_FS) that is then filled up. A save reports that the disk is full and keeps the
// edit; once space is freed the same save goes through and the file is sound. A start on a full
// disk says so and leaves no file behind.
#include "testsupport.h"

#include <engine/aliases.h>
#include <engine/session.h>
#include <engine/sqlite/sqlitedriver.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

using testsupport::GoodsTable;

// Writes zeros into `path` until the file system has no room left.
void fillUp(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::setvbuf(file, nullptr, _IONBF, 0);
    const std::string block(4096, '\0');
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {}
    while (std::fwrite(block.data(), 1, 1, file) == 1) {}
    std::fclose(file);
}

// The names of the files in a folder.
std::set<std::string> filesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Each test's own emptied small file system.
class DiskFull : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* folder = std::getenv("SKLAD_SMALL_FS");
        if (folder == nullptr || testsupport::onMemoryDriver()) {
            GTEST_SKIP() << "needs a small file system (SKLAD_SMALL_FS)";
        }
        smallFs = folder;
        for (const auto& entry : std::filesystem::directory_iterator(smallFs)) {
            std::filesystem::remove_all(entry.path());
        }
    }

    std::string smallFs;
};

TEST_F(DiskFull, aSaveOnAFullDiskSaysSoKeepsTheEditAndWorksOnceThereIsRoom)
{
    testsupport::GoodsFixture fixture;
    const engine::Location location{engine::SqliteDriver::kName, smallFs};
    testsupport::createGoodsTable(location, {{"Гвозди", 2.5, 10}, {"Болты", 4, 3}});
    engine::AliasRegistry().define(stock::kDatabaseName, location);

    GoodsTable goods;
    goods.table().open();
    goods.table().edit();
    goods.fields().name->setValue(QStringLiteral("Шурупы"));
    const std::string filler = smallFs + "/filler";
    fillUp(filler);

    std::string message;
    try {
        goods.table().post();
    } catch (const std::exception& error) {
        message = error.what();
    }
    EXPECT_EQ(message.rfind("The disk is full", 0), 0u) << message;
    EXPECT_EQ(goods.table().state(), dataset::State::Edit);
    EXPECT_EQ(goods.fields().name->value().toString(), QStringLiteral("Шурупы"));

    std::filesystem::remove(filler);
    goods.table().post();
    EXPECT_EQ(goods.current(), "1:Шурупы");
    EXPECT_NO_THROW(testsupport::testSession().check(location, stock::kTableName));
}

TEST_F(DiskFull, aStartOnAFullDiskSaysSoAndLeavesNoFileBehind)
{
    testsupport::GoodsFixture fixture;
    const engine::Location location{engine::SqliteDriver::kName, smallFs};
    testsupport::createGoodsTable(location, {{"Гвозди", 2.5, 10}});
    engine::AliasRegistry().define(stock::kDatabaseName, location);
    const std::string filler = smallFs + "/filler";
    fillUp(filler);
    const std::set<std::string> before = filesIn(smallFs);
    ASSERT_EQ(before, (std::set<std::string>{stock::kTableName, "filler"}));

    std::string message;
    try {
        GoodsTable goods;
        goods.table().open();
    } catch (const std::exception& error) {
        message = error.what();
    }
    EXPECT_EQ(message.rfind("The disk is full", 0), 0u) << message;
    EXPECT_NE(message.find("free at least"), std::string::npos) << message;
    EXPECT_EQ(filesIn(smallFs), before);

    std::filesystem::remove(filler);
    GoodsTable goods;
    goods.table().open();
    EXPECT_EQ(goods.current(), "1:Гвозди");
}

}  // namespace
