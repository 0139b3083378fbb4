// A start that fails changes nothing: a table file that Table1 refuses is not upgraded first, and
// a log left beside the table that was not written to it (another table's or program's, or one
// written to a later state of the file than an older copy put back over it) is refused rather
// than replayed. In both cases every file in the table's folder stays as it was, byte for byte.
// The table's own log is replayed whatever befell the program and the file meanwhile.
#include "rawfile.h"
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/session.h>
#include <engine/sqlite/logframes.h>
#include <engine/sqlite/sqlitewordstarts.h>
#include <engine/storedtable.h>
#include <stock/goodsschema.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using testsupport::GoodsFixture;
using testsupport::GoodsTable;
using testsupport::RawFile;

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
        RawFile(fixture.tablePath())
            .run("BEGIN; DROP TABLE journal; DROP INDEX N;"
                 + engine::dropWordStartsSql({stock::goodsColumns(), stock::goodsIndexes()}) + table.damage
                 + "CREATE INDEX N ON records (Name COLLATE RUNOCASE);"
                   "PRAGMA user_version = 1; COMMIT;");
        const auto before = filesIn(fixture.dataDir());

        GoodsTable goods;
        EXPECT_EQ(openFailure(goods), table.message);
        EXPECT_FALSE(goods.table().isActive());
        EXPECT_EQ(filesIn(fixture.dataDir()), before);
    }
}

// Leaves the log of `saves` behind, as a program killed right after them does.
void leaveLog(const engine::Location& location, const std::function<void(engine::StoredTable&)>& saves)
{
    const pid_t child = fork();
    if (child == 0) {
        try {
            auto table = testsupport::testSession().open(location, stock::kTableName);
            saves(*table);
            _exit(0);  // the table never closed
        } catch (...) {
            _exit(1);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

void insertNamed(engine::StoredTable& table, const std::string& name)
{
    table.insert({{1, name}, {2, 1.0}, {3, 2.0}});
}

// What a checkpoint of the log into the file did: the log's frames and those now in the file.
struct Checkpointed {
    int log = 0;
    int inFile = 0;
};

Checkpointed checkpoint(const std::string& path)
{
    RawFile file(path);
    Checkpointed done;
    file.rows("SELECT count(*) FROM sqlite_master");  // the log is opened by a first read
    sqlite3_wal_checkpoint_v2(file.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &done.log, &done.inFile);
    return done;
}

std::string logOf(const GoodsFixture& fixture)
{
    return fixture.tablePath() + "-wal";
}

// Writes pages of the log into the file as a checkpoint does: the last version of each page
// `chosen` picks, as though the power went before the other pages were written.
void checkpointCutShort(const GoodsFixture& fixture, const std::function<bool(std::uint32_t)>& chosen)
{
    std::fstream file(fixture.tablePath(), std::ios::binary | std::ios::in | std::ios::out);
    const std::uint32_t pageSize = engine::LogFrames(logOf(fixture), 0, [](auto*) {}).pageSize();
    for (std::uint32_t page = 1; page <= fs::file_size(fixture.tablePath()) / pageSize + 8; ++page) {
        std::vector<unsigned char> last;
        engine::LogFrames(logOf(fixture), page, [&](const std::vector<unsigned char>* version) {
            if (version != nullptr) {
                last = *version;
            }
        });
        if (!last.empty() && chosen(page)) {
            file.seekp(static_cast<std::streamoff>(page - 1) * pageSize);
            file.write(reinterpret_cast<const char*>(last.data()), static_cast<std::streamsize>(last.size()));
        }
    }
}

std::uint32_t sequencePage(const GoodsFixture& fixture)
{
    return static_cast<std::uint32_t>(std::stoul(
        RawFile(fixture.tablePath()).rows("SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_sequence'").at(0)));
}

// A copy of the table file kept in a folder of its own, to be put back over it as `cp` does.
class KeptCopy {
public:
    explicit KeptCopy(const GoodsFixture& fixture)
        : m_table(fixture.tablePath()),
          m_copy(m_folder.path().toStdString() + "/Sklad.DB")
    {
        fs::copy_file(m_table, m_copy);
    }
    void putBack() const { fs::copy_file(m_copy, m_table, fs::copy_options::overwrite_existing); }

private:
    QTemporaryDir m_folder;
    std::string m_table;
    std::string m_copy;
};

// Leaves the log of a program that writes the table without moving its state on (an earlier
// build of this one): a product and its journal line, the connection never closed.
void leaveLogOfAnEarlierProgram(const GoodsFixture& fixture)
{
    const pid_t child = fork();
    if (child == 0) {
        RawFile file(fixture.tablePath());
        file.run(
            "BEGIN; INSERT INTO records (Name, Kol, Cena) VALUES ('Болты', 1, 2);"
            " INSERT INTO journal (who, record, kind, field, new_value) VALUES ('x', 2, 'insert', 'Name', 'Болты');"
            " COMMIT;");
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The log of another SQLite program on a file of its own, copied while that program has it open.
void copyLogOfAnotherProgram(const GoodsFixture& fixture, const std::string& setUp, const std::string& write)
{
    testsupport::TableLocation other;
    const std::string path = other.directory() + "/notes.db";
    RawFile(path).run("PRAGMA journal_mode = WAL;" + setUp);
    RawFile file(path);
    file.run(write);
    fs::copy_file(path + "-wal", logOf(fixture));
}

const char* const kOtherTableText =
    "The log file beside the table belongs to another table: move it out of the folder, then open the table again";
const char* const kOtherStateText =
    "The log file beside the table was written to another state of the table file, as when an older copy is put "
    "back over it: move the log out of the folder, then open the table again";

struct StrayLogCase {
    const char* name;
    std::function<void(GoodsFixture&)> leave;
    const char* refusal;
};

// Each starts from a table of two goods and leaves a log beside it that was not written to it.
const std::vector<StrayLogCase> kStrayLogs = {
    {"the log of another goods table",
     [](GoodsFixture& fixture) {
         testsupport::TableLocation other;
         testsupport::createGoodsTable(other.location(), {{"Чужой", 1, 1}});
         leaveLog(other.location(), [](engine::StoredTable& table) { insertNamed(table, "Чужой-2"); });
         fs::copy_file(other.directory() + "/" + stock::kTableName + "-wal", logOf(fixture));
     },
     kOtherTableText},
    {"rows another program added to a table of its own file",
     [](GoodsFixture& fixture) {
         copyLogOfAnotherProgram(fixture, "CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT);",
                                 "INSERT INTO notes (text) VALUES ('x'), ('y')");
     },
     kOtherTableText},
    {"rows another program changed on every page of its own file, the page of the identity among them",
     [](GoodsFixture& fixture) {
         copyLogOfAnotherProgram(fixture,
                                 "CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT);"
                                 " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                                 " INSERT INTO notes (text) SELECT 'note ' || i FROM n;",
                                 "UPDATE notes SET text = text || '!'");
     },
     kOtherTableText},
    {"a table another program made in its own file",
     [](GoodsFixture& fixture) {
         copyLogOfAnotherProgram(fixture, "", "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('x')");
     },
     kOtherTableText},
    {"an older copy put back after the log's earlier saves went into the file",
     [](GoodsFixture& fixture) {
         const KeptCopy older(fixture);
         leaveLog(fixture.location(), [&](engine::StoredTable& table) {
             insertNamed(table, "Винты");
             if (checkpoint(fixture.tablePath()).inFile == 0) {
                 throw std::runtime_error("not checkpointed");
             }
             insertNamed(table, "Шурупы");
         });
         older.putBack();
     },
     kOtherStateText},
};

TEST(StrayLog, aLogNotWrittenToTheFileAsItIsIsRefusedAndEveryFileLeftAsItIs)
{
    for (const StrayLogCase& log : kStrayLogs) {
        SCOPED_TRACE(log.name);
        GoodsFixture fixture;
        fixture.createTable({{"Гвозди", 2.5, 10}, {"Болты", 4, 3}});
        log.leave(fixture);
        ASSERT_GT(fs::file_size(logOf(fixture)), 32u);
        const auto before = filesIn(fixture.dataDir());

        GoodsTable goods;
        const std::string expected = std::string(log.refusal) + "\nLog: " + logOf(fixture) + "\n";
        EXPECT_EQ(openFailure(goods).rfind(expected, 0), 0u) << openFailure(goods);
        try {
            testsupport::testSession().check(fixture.location(), stock::kTableName);
            ADD_FAILURE() << "check passed a table with a log not its own";
        } catch (const engine::EngineError& error) {
            EXPECT_EQ(error.code(), engine::kTableDamaged);
            EXPECT_EQ(std::string(error.what()).rfind(expected, 0), 0u) << error.what();
        }
        const QTemporaryDir elsewhere;
        const std::string backup = elsewhere.path().toStdString() + "/backup.DB";
        EXPECT_THROW(testsupport::testSession().backup(fixture.location(), stock::kTableName, backup),
                     engine::EngineError);
        EXPECT_FALSE(fs::exists(backup));
        EXPECT_EQ(filesIn(fixture.dataDir()), before);

        fs::remove(logOf(fixture));
        EXPECT_EQ(fixture.storedGoods(), (std::vector<std::string>{"1:Гвозди", "2:Болты"}));
    }
}

struct OwnLogCase {
    const char* name;
    std::function<void(GoodsFixture&)> leave;
    std::vector<std::string> stored;
};

const std::vector<std::string> kThreeGoods = {"1:Гвозди", "2:Болты", "3:Шурупы"};

void saveTwice(engine::StoredTable& table)
{
    insertNamed(table, "Болты");
    insertNamed(table, "Шурупы");
}

// Each starts from a table of one product; a log its own saves wrote is replayed whatever befell
// the program and the file.
const std::vector<OwnLogCase> kOwnLogs = {
    {"saves, the program killed", [](GoodsFixture& fixture) { leaveLog(fixture.location(), saveTwice); }, kThreeGoods},
    {"saves since a copy that was put back, no checkpoint between",
     [](GoodsFixture& fixture) {
         const KeptCopy older(fixture);
         leaveLog(fixture.location(), saveTwice);
         older.putBack();
     },
     kThreeGoods},
    {"a checkpoint between the saves",
     [](GoodsFixture& fixture) {
         leaveLog(fixture.location(), [&](engine::StoredTable& table) {
             insertNamed(table, "Болты");
             checkpoint(fixture.tablePath());
             insertNamed(table, "Шурупы");
         });
     },
     kThreeGoods},
    {"a checkpoint held back by a reader after the first save",
     [](GoodsFixture& fixture) {
         leaveLog(fixture.location(), [&](engine::StoredTable& table) {
             insertNamed(table, "Болты");
             RawFile reader(fixture.tablePath());
             reader.run("BEGIN");
             reader.rows("SELECT count(*) FROM records");
             insertNamed(table, "Шурупы");
             const Checkpointed done = checkpoint(fixture.tablePath());
             if (done.inFile == 0 || done.inFile == done.log) {
                 throw std::runtime_error("not checkpointed in part");
             }
         });
     },
     kThreeGoods},
    {"a checkpoint cut short after it wrote the page of the identity",
     [](GoodsFixture& fixture) {
         const std::uint32_t identity = sequencePage(fixture);
         leaveLog(fixture.location(), saveTwice);
         checkpointCutShort(fixture, [identity](std::uint32_t page) { return page == identity; });
     },
     kThreeGoods},
    {"a checkpoint cut short before it wrote the page of the identity",
     [](GoodsFixture& fixture) {
         const std::uint32_t identity = sequencePage(fixture);
         leaveLog(fixture.location(), saveTwice);
         checkpointCutShort(fixture, [identity](std::uint32_t page) { return page != identity; });
     },
     kThreeGoods},
    {"a program that does not move the state on", leaveLogOfAnEarlierProgram, {"1:Гвозди", "2:Болты"}},
    {"a file that has no state yet",
     [](GoodsFixture& fixture) {
         RawFile(fixture.tablePath())
             .run("DELETE FROM sqlite_sequence WHERE name IN ('table file state', 'previous table file state')");
         leaveLogOfAnEarlierProgram(fixture);
     },
     {"1:Гвозди", "2:Болты"}},
};

TEST(StrayLog, theTablesOwnLogIsReplayed)
{
    for (const OwnLogCase& log : kOwnLogs) {
        SCOPED_TRACE(log.name);
        GoodsFixture fixture;
        fixture.createTable({{"Гвозди", 2.5, 10}});
        log.leave(fixture);
        ASSERT_GT(fs::file_size(logOf(fixture)), 32u);

        GoodsTable goods;
        EXPECT_EQ(openFailure(goods), "");
        EXPECT_EQ(fixture.storedGoods(), log.stored);
        EXPECT_NO_THROW(testsupport::testSession().check(fixture.location(), stock::kTableName));
    }
}

// The log is read as SQLite's recovery reads it: a last frame torn or changed, or a header that
// does not hold, ends what counts of it there, for the reading and for SQLite's replay alike.
TEST(StrayLog, theLogIsReadAsSQLiteReplaysIt)
{
    struct Damage {
        const char* name;
        std::function<void(const std::string&)> apply;
        int commits;
    };
    const auto changeByte = [](const std::string& log, std::uintmax_t at) {
        std::fstream file(log, std::ios::binary | std::ios::in | std::ios::out);
        file.seekg(static_cast<std::streamoff>(at));
        const char byte = static_cast<char>(file.get() ^ 0x5A);
        file.seekp(static_cast<std::streamoff>(at));
        file.put(byte);
    };
    const Damage damages[] = {
        {"whole", [](const std::string&) {}, 2},
        {"its last frame torn", [](const std::string& log) { fs::resize_file(log, fs::file_size(log) - 100); }, 1},
        {"a byte of its last page changed", [&](const std::string& log) { changeByte(log, fs::file_size(log) - 10); },
         1},
        {"its header's checksum wrong", [&](const std::string& log) { changeByte(log, 25); }, 0},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        GoodsFixture fixture;
        fixture.createTable({{"Гвозди", 2.5, 10}});
        leaveLog(fixture.location(), saveTwice);
        damage.apply(logOf(fixture));
        EXPECT_EQ(engine::LogFrames(logOf(fixture), 0, [](auto*) {}).commits(), damage.commits);
        EXPECT_EQ(fixture.storedGoods().size(), static_cast<std::size_t>(1 + damage.commits));
    }
}

// Every write transaction starts from the state the file held: a save, a load, a pruning.
TEST(StrayLog, everyWriteKeepsTheStateItReplaces)
{
    GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 2.5, 10}});
    const std::string states = "SELECT seq FROM sqlite_sequence WHERE name IN ('table file state', "
                               "'previous table file state') ORDER BY name DESC";
    const std::vector<std::function<void(engine::StoredTable&)>> writes = {
        [](engine::StoredTable& table) { insertNamed(table, "Болты"); },
        [](engine::StoredTable& table) {
            const std::vector<std::vector<engine::Value>> rows = {
                {engine::Value(), std::string("Винты"), 1.0, 2.0, 2.0}};
            table.insertAll(engine::rowsOf(rows), engine::Numbering::Assign);
        },
        [](engine::StoredTable& table) { table.pruneJournal("2000-01-01"); },
    };
    auto table = fixture.openStored();
    for (const auto& write : writes) {
        const std::vector<std::string> before = RawFile(fixture.tablePath()).rows(states);
        write(*table);
        const std::vector<std::string> after = RawFile(fixture.tablePath()).rows(states);
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after.at(1), before.at(0)) << "the state before, as the previous";
        EXPECT_NE(after.at(0), before.at(0)) << "a new state";
    }
}

}  // namespace
