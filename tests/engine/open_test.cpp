// Opening a table through the engine: every refusal names its cause with context lines and
// leaves the file exactly as it was; a file that cannot be written opens read-only.
#include "testsupport.h"

#include <engine/aliases.h>
#include <engine/engineerror.h>
#include <engine/session.h>
#include <engine/sqlite/sqlitedriver.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace {

namespace fs = std::filesystem;
using testsupport::GoodsFixture;

std::string contentsOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::set<std::string> filesIn(const std::string& directory)
{
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(directory, ignored)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

void makeForeignDatabase(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes(text) VALUES ('x');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A goods table cut off in the middle of its data.
void makeTruncatedTable(const std::string& path)
{
    std::vector<testsupport::Product> products(3000, {"Гвозди", 1, 2});
    const fs::path file(path);
    testsupport::createGoodsTable({engine::SqliteDriver::kName, file.parent_path().string()}, products);
    fs::resize_file(path, fs::file_size(path) / 2);
}

struct OpenFailure {
    const char* name;
    std::function<void(GoodsFixture&)> prepare;
    const char* message;
    const char* contextLine;
    int code;
};

const std::vector<OpenFailure> kFailures = {
    {"alias not defined",
     [](GoodsFixture&) { engine::AliasRegistry().define("OTHER", testsupport::testSession().locationOf("/tmp")); },
     "Unknown database alias: NOALIAS", "Alias: NOALIAS", engine::kAliasNotFound},
    {"directory missing", [](GoodsFixture& f) { fs::remove_all(f.dataDir()); }, "Directory does not exist",
     "Table: Sklad.DB", engine::kDirectoryNotFound},
    {"file missing", [](GoodsFixture&) {}, "Table does not exist", "Table: Sklad.DB", engine::kTableNotFound},
    {"empty file", [](GoodsFixture& f) { writeFile(f.tablePath(), ""); }, "File is not a table of this engine",
     "Table: Sklad.DB", engine::kNotATable},
    {"foreign database", [](GoodsFixture& f) { makeForeignDatabase(f.tablePath()); },
     "File is not a table of this engine", "Table: Sklad.DB", engine::kNotATable},
    {"garbage", [](GoodsFixture& f) { writeFile(f.tablePath(), std::string(4096, '\x5A')); },
     "File is not a table of this engine", "Table: Sklad.DB", engine::kNotATable},
    {"text file", [](GoodsFixture& f) { writeFile(f.tablePath(), "Number;Name\n1;Гвозди\n"); },
     "File is not a table of this engine", "Table: Sklad.DB", engine::kNotATable},
    {"truncated table", [](GoodsFixture& f) { makeTruncatedTable(f.tablePath()); }, "Table is damaged",
     "Table: Sklad.DB", engine::kTableDamaged},
};

TEST(OpenTable, refusalNamesTheCauseAndLeavesTheFileUntouched)
{
    for (const OpenFailure& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        GoodsFixture fixture;
        failure.prepare(fixture);
        const std::string before = contentsOf(fixture.tablePath());
        const std::set<std::string> filesBefore = filesIn(fixture.dataDir());
        const char* alias = failure.code == engine::kAliasNotFound ? "NOALIAS" : stock::kDatabaseName;
        try {
            testsupport::testSession().openTable(alias, stock::kTableName);
            ADD_FAILURE() << "opened";
        } catch (const engine::EngineError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.substr(0, message.find('\n')), failure.message);
            EXPECT_NE(message.find(std::string("\n") + failure.contextLine), std::string::npos) << message;
            EXPECT_EQ(error.code(), failure.code);
        }
        EXPECT_EQ(contentsOf(fixture.tablePath()), before);
        EXPECT_EQ(filesIn(fixture.dataDir()), filesBefore);
    }
}

// Rows of the table file as a connection opened now reads them, log included.
std::int64_t rowsReadAfresh(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM records", -1, &count, nullptr);
    const std::int64_t rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
}

// A program that has the table open twice (the main window and a window of its own beside it)
// holds SQLite's locks on the file all along, so that another program opening and closing the
// file leaves its log alone. A second open used to close a descriptor of the file, which drops
// every POSIX lock of the process on it: the other program then checkpointed and deleted the log
// under the first connection, whose later saves went to the deleted file.
TEST(OpenTable, anotherProgramKeepsOffTheLogOfATableOpenTwice)
{
    GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    auto first = testsupport::testSession().openTable(stock::kDatabaseName, stock::kTableName);
    first->insert({{1, std::string("Шурупы")}, {2, 3.0}, {3, 4.0}});
    testsupport::testSession().openTable(stock::kDatabaseName, stock::kTableName).reset();
    // Another program: a process of its own, not a fork, which would share this one's SQLite.
    const std::string other = "sqlite3 '" + fixture.tablePath() + "' 'SELECT count(*) FROM records' >/dev/null";
    ASSERT_EQ(std::system(other.c_str()), 0);
    EXPECT_TRUE(fs::exists(fixture.tablePath() + "-wal"));
    first->insert({{1, std::string("Болты")}, {2, 5.0}, {3, 6.0}});
    EXPECT_EQ(rowsReadAfresh(fixture.tablePath()), 3);
}

TEST(OpenTable, errorWithoutTextShowsItsCode)
{
    EXPECT_STREQ(engine::EngineError(0x2F01, "").what(), "Engine error $2F01");
    EXPECT_STREQ(engine::EngineError(0x2104, "", {"Table: Sklad.DB"}).what(), "Engine error $2104\nTable: Sklad.DB");
}

TEST(OpenTable, checkReportsADamagedTable)
{
    GoodsFixture fixture;
    makeTruncatedTable(fixture.tablePath());
    EXPECT_THROW(testsupport::testSession().check(fixture.location(), stock::kTableName), engine::EngineError);
    GoodsFixture sound;
    sound.createTable({{"Гвозди", 1, 2}});
    EXPECT_NO_THROW(testsupport::testSession().check(sound.location(), stock::kTableName));
}

TEST(OpenTable, pathsWithOddCharactersOpen)
{
    GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    for (const char* odd : {"#1 ?x %41", "склад"}) {
        const std::string directory = fixture.dataDir() + "/" + odd;
        fs::create_directories(directory);
        fs::copy_file(fixture.tablePath(), directory + "/" + stock::kTableName);
    }
    for (const std::string& directory :
         {"/" + fixture.dataDir(), fixture.dataDir() + "/#1 ?x %41", fixture.dataDir() + "/склад"}) {
        SCOPED_TRACE(directory);
        const auto table = engine::SqliteDriver().open({engine::SqliteDriver::kName, directory}, stock::kTableName);
        EXPECT_EQ(testsupport::allRows(*table).size(), 1u);
    }
}

// What a user without write permission sees, checked in a child process that drops root's
// privileges (root ignores permissions): 0 when the table opened read-only, was readable and
// refused a write.
int openAsUnprivileged(const std::string& directory)
{
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(10);
        }
        try {
            auto table = engine::SqliteDriver().open({engine::SqliteDriver::kName, directory}, stock::kTableName);
            if (!table->isReadOnly()) {
                _exit(11);
            }
            if (testsupport::allRows(*table, &table->indexes().back()).size() != 2) {
                _exit(12);
            }
            try {
                table->insert({{1, std::string("Скобы")}, {2, 1.0}, {3, 2.0}});
            } catch (const engine::EngineError& error) {
                _exit(error.code() == engine::kTableReadOnly ? 0 : 13);
            }
            _exit(14);
        } catch (...) {
            _exit(15);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OpenTable, fileThatCannotBeWrittenOpensReadOnly)
{
    struct Permissions {
        const char* name;
        fs::perms directory;
        fs::perms file;
    };
    const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms traversable = readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const Permissions cases[] = {
        {"read-only file", traversable | fs::perms::owner_write, readable},
        {"read-only directory", traversable, readable | fs::perms::owner_write},
    };
    for (const Permissions& permissions : cases) {
        SCOPED_TRACE(permissions.name);
        GoodsFixture fixture;
        fixture.createTable({{"Гвозди", 1, 2}, {"Болты", 3, 4}});
        const std::string before = contentsOf(fixture.tablePath());
        fs::permissions(fixture.tablePath(), permissions.file);
        fs::permissions(fixture.dataDir(), permissions.directory);
        EXPECT_EQ(openAsUnprivileged(fixture.dataDir()), 0);
        fs::permissions(fixture.dataDir(), fs::perms::owner_all);
        EXPECT_EQ(contentsOf(fixture.tablePath()), before);
    }
}

}  // namespace
