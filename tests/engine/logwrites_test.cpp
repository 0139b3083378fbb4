// The engine's buffer of log writes: a save to a table file reaches its write-ahead log with one
// write, where SQLite alone makes two for each page the save commits (the frame's header, then
// the page), and nothing it holds back lands where another connection has written since.
#include "faultyvfs.h"
#include "recordsaves.h"
#include "testsupport.h"

#include <engine/session.h>
#include <engine/sqlite/sqlitecollation.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using testsupport::FaultyVfs;

constexpr std::uintmax_t kLogHeaderSize = 32;
constexpr std::uintmax_t kFrameHeaderSize = 24;

// The page size a log's header gives, big-endian at byte 8.
std::uintmax_t logPageSize(const std::string& log)
{
    std::ifstream file(log, std::ios::binary);
    unsigned char header[12] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    return (std::uintmax_t{header[8]} << 24) | (header[9] << 16) | (header[10] << 8) | header[11];
}

TEST(LogWrites, eachSaveReachesTheLogWithOneWrite)
{
    // Installed before the first table is opened, the counting layer lies beneath the engine's.
    FaultyVfs& disk = FaultyVfs::install();
    testsupport::GoodsFixture fixture;
    fixture.createTable(testsupport::fourGoods());
    const auto table = fixture.openStored();
    table->insert({{1, std::string("Шайбы")}, {2, 1.0}, {3, 2.0}});
    const std::string log = fixture.tablePath() + "-wal";
    ASSERT_GT(fs::file_size(log), kLogHeaderSize);
    const std::uintmax_t frameSize = kFrameHeaderSize + logPageSize(log);
    const std::uintmax_t before = fs::file_size(log);

    disk.reset();
    const std::int64_t number = table->insert({{1, std::string("Скобы")}, {2, 3.0}, {3, 4.0}});
    table->update(number, {{2, 3.0}}, {{2, 5.0}});
    table->remove(number, {{1, std::string("Скобы")}, {2, 5.0}, {3, 4.0}});

    const std::uintmax_t grown = fs::file_size(log) - before;
    ASSERT_EQ(grown % frameSize, 0u);
    const int frames = static_cast<int>(grown / frameSize);
    EXPECT_GE(frames, 9) << "three saves of three pages at least";
    EXPECT_EQ(disk.count(FaultyVfs::Operation::Write), 3);
}

// A transaction too large for SQLite's cache writes pages to the log before its commit. Rolled
// back, it leaves them beyond the log's end, where the next commit of any connection goes: none
// of them may reach the log after that commit.
TEST(LogWrites, pagesOfATransactionRolledBackNeverOverwriteALaterCommit)
{
    testsupport::GoodsFixture fixture;
    fixture.createTable(testsupport::fourGoods());
    const auto table = fixture.openStored();
    table->insert({{1, std::string("Шайбы")}, {2, 1.0}, {3, 2.0}});
    const std::string log = fixture.tablePath() + "-wal";

    // A plain connection, through the process's default file layer: the engine's, since the
    // fixture opened the table.
    sqlite3* large = nullptr;
    ASSERT_EQ(sqlite3_open(fixture.tablePath().c_str(), &large), SQLITE_OK);
    engine::registerCollation(large);
    const std::uintmax_t before = fs::file_size(log);
    ASSERT_EQ(sqlite3_exec(large,
                           "PRAGMA cache_size = 10; BEGIN; CREATE TABLE scratch (x);"
                           " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)"
                           " INSERT INTO scratch SELECT randomblob(1000) FROM n; ROLLBACK;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(large);
    EXPECT_GT(fs::file_size(log), before) << "the transaction wrote pages before its commit";

    table->insert({{1, std::string("Скобы")}, {2, 3.0}, {3, 4.0}});
    sqlite3_close(large);

    EXPECT_NO_THROW(testsupport::testSession().check(fixture.location(), stock::kTableName));
    const auto goods = fixture.storedGoods();
    EXPECT_NE(std::find(goods.begin(), goods.end(), "6:Скобы"), goods.end()) << ::testing::PrintToString(goods);
}

}  // namespace
