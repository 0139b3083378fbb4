// Saves to a table file write each frame of the write-ahead log with one call to the disk, where
// SQLite alone makes two (the frame's header, then its page).
#include "faultyvfs.h"
#include "recordsaves.h"
#include "testsupport.h"

#include <gtest/gtest.h>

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

TEST(LogFrames, eachFrameOfASaveReachesTheLogWithOneWrite)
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
    EXPECT_EQ(disk.count(FaultyVfs::Operation::Write), frames);
}

}  // namespace
