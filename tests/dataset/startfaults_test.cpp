// A start that fails changes nothing: a table file that Table1 refuses is not upgraded first, and
// a log left beside the table by another table is refused rather than replayed. In both cases
// every file in the table's folder stays as it was, byte for byte.
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/session.h>
#include <engine/sqlite/sqlitecollation.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testsupport::GoodsFixture;
using testsupport::GoodsTable;

// Every file of a folder with a digest of its bytes.
std::map<std::string, std::size_t> filesIn(const std::string& folder)
{
    std::map<std::string, std::size_t> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[entry.path().filename().string()] = std::hash<std::string>()(bytes.str());
    }
    return files;
}

void runSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    engine::registerCollation(db);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close_v2(db);
}

// What Table1's open threw, or "" when it opened.
std::string openFailure(GoodsTable& goods)
{
    try {
        goods.table().open();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

struct DamagedTable {
    const char* name;
    const char* damage;
    const char* message;
};

// A table file of the first layout whose columns Table1 cannot take: the layout upgrade would
// write the file (and a copy beside it) before the fields are bound, if it ran first.
TEST(FailedStart, aTableFileThatTable1RefusesIsNotUpgradedFirst)
{
    const DamagedTable cases[] = {
        {"no price column", "DROP INDEX C; ALTER TABLE records DROP COLUMN Cena;", "Table1: Field 'Cena' not found"},
        {"quantity as text", "ALTER TABLE records RENAME COLUMN Kol TO Old; ALTER TABLE records ADD Kol VARCHAR(10);",
         "Table1: Type mismatch for field 'Kol', expecting: Float actual: String"},
    };
    for (const DamagedTable& table : cases) {
        SCOPED_TRACE(table.name);
        GoodsFixture fixture;
        fixture.createTable({{"Гвозди", 2.5, 10}, {"Болты", 4, 3}});
        runSql(fixture.tablePath(), std::string("BEGIN; DROP TABLE journal; DROP INDEX N;") + table.damage
                                        + "CREATE INDEX N ON records (Name COLLATE RUNOCASE);"
                                          "PRAGMA user_version = 1; COMMIT;");
        const auto before = filesIn(fixture.dataDir());

        GoodsTable goods;
        EXPECT_EQ(openFailure(goods), table.message);
        EXPECT_FALSE(goods.table().isActive());
        EXPECT_EQ(filesIn(fixture.dataDir()), before);
    }
}

// Leaves the log of a save behind, as a program killed right after the save does.
void saveAndCrash(const engine::Location& location, const std::string& name)
{
    const pid_t child = fork();
    if (child == 0) {
        auto table = testsupport::testSession().open(location, stock::kTableName);
        table->insert({{1, std::string(name)}, {2, 1.0}, {3, 2.0}});
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(StrayLog, aLogOfAnotherTableIsRefusedAndEveryFileLeftAsItIs)
{
    GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 2.5, 10}, {"Болты", 4, 3}});
    testsupport::TableLocation other;
    testsupport::createGoodsTable(other.location(), {{"Чужой", 1, 1}});
    saveAndCrash(other.location(), "Чужой-2");
    const std::string otherLog = other.directory() + "/" + stock::kTableName + "-wal";
    ASSERT_GT(fs::file_size(otherLog), 32u);
    fs::copy_file(otherLog, fixture.tablePath() + "-wal");
    const auto before = filesIn(fixture.dataDir());

    GoodsTable goods;
    const std::string expected = "The log file beside the table belongs to another table: move it out of the folder, "
                                 "then open the table again\nLog: "
                                 + fixture.tablePath() + "-wal\n";
    EXPECT_EQ(openFailure(goods).rfind(expected, 0), 0u) << openFailure(goods);
    try {
        testsupport::testSession().check(fixture.location(), stock::kTableName);
        ADD_FAILURE() << "check passed a table with another table's log";
    } catch (const engine::EngineError& error) {
        EXPECT_EQ(error.code(), engine::kTableDamaged);
    }
    EXPECT_EQ(filesIn(fixture.dataDir()), before);

    fs::remove(fixture.tablePath() + "-wal");
    EXPECT_EQ(fixture.storedGoods(), (std::vector<std::string>{"1:Гвозди", "2:Болты"}));
}

TEST(StrayLog, theTablesOwnLogLeftByACrashIsReplayed)
{
    GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 2.5, 10}});
    saveAndCrash(fixture.location(), "Шурупы");
    ASSERT_GT(fs::file_size(fixture.tablePath() + "-wal"), 32u);

    GoodsTable goods;
    EXPECT_EQ(openFailure(goods), "");
    EXPECT_EQ(fixture.storedGoods(), (std::vector<std::string>{"1:Гвозди", "2:Шурупы"}));
    EXPECT_NO_THROW(testsupport::testSession().check(fixture.location(), stock::kTableName));
}

}  // namespace
