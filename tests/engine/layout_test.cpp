// Table files of the first layout (indexes holding their fields alone) keep working: the first
// writable open that no other program shares upgrades them after a copy is made beside them;
// otherwise they open as they are. Either way they read the same rows and report the indexes as
// declared.
#include "rawfile.h"
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/sqlite/sqlitedriver.h>
#include <engine/sqlite/sqlitelayout.h>
#include <engine/sqlite/tablefilelock.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testsupport::GoodsFixture;

// What a plain SQLite connection finds in a table file.
class FileRows : public testsupport::RawFile {
public:
    using RawFile::RawFile;

    std::string layout() { return rows("PRAGMA user_version").at(0); }
    // The columns of the name index, in its order.
    std::vector<std::string> nameIndexColumns()
    {
        return rows("SELECT name FROM pragma_index_xinfo('N') WHERE key = 1");
    }
    std::vector<std::string> journalIndexes()
    {
        return rows("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'journal' ORDER BY name");
    }
    std::vector<std::string> goodsByName()
    {
        return rows("SELECT Number, Name, Kol, Cena, Itogo FROM records ORDER BY Name COLLATE RUNOCASE, Number");
    }
};

const std::vector<std::string> kLayoutOneIndex = {"Name"};
const std::vector<std::string> kJournalIndexes = {"journal.record"};
const std::vector<std::string> kCoveringIndex = {"Name", "Number", "Kol", "Cena", "Itogo"};

// The fixture's goods in a file of an earlier layout: 1 (indexes of their fields alone, no
// journal) or 2 (no journal).
void makeOlderTable(GoodsFixture& fixture, int layout = 1)
{
    fixture.createTable({{"гвозди", 1, 2}, {"Болты", 3, 4}, {"Ёрш", 5, 6}, {"Гвозди", 7, 8}, {"ель", 9, 2}});
    FileRows file(fixture.tablePath());
    file.run("UPDATE records SET Itogo = 99 WHERE Number = 2");
    testsupport::makeOlderLayout(fixture.tablePath(), layout);
    if (layout == 1) {
        ASSERT_EQ(file.nameIndexColumns(), kLayoutOneIndex);
    }
}

std::unique_ptr<engine::StoredTable> openTable(const GoodsFixture& fixture)
{
    return engine::SqliteDriver().openChecked(fixture.location(), stock::kTableName, {});
}

// The names the engine reads in the order of the index declared on `field`.
std::vector<std::string> namesInOrderOf(engine::StoredTable& table, const std::string& field)
{
    std::vector<std::string> names;
    for (const engine::IndexDef& index : table.indexes()) {
        if (index.fields == std::vector<std::string>{field}) {
            EXPECT_TRUE(index.caseInsensitive);
            for (const engine::Row& row : testsupport::allRows(table, &index)) {
                names.push_back(std::get<std::string>(row.values[1]));
            }
        }
    }
    return names;
}

const std::vector<std::string> kByName = {"Болты", "гвозди", "Гвозди", "ель", "Ёрш"};
const std::vector<std::string> kByPrice = {"гвозди", "ель", "Болты", "Ёрш", "Гвозди"};

TEST(TableLayout, firstWritableOpenUpgradesAfterKeepingACopy)
{
    for (const int layout : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE("layout " + std::to_string(layout));
        GoodsFixture fixture;
        makeOlderTable(fixture, layout);
        const std::vector<std::string> before = FileRows(fixture.tablePath()).goodsByName();
        const std::vector<std::string> indexBefore = FileRows(fixture.tablePath()).nameIndexColumns();
        {
            const auto table = openTable(fixture);
            EXPECT_EQ(namesInOrderOf(*table, "Name"), kByName);
            EXPECT_EQ(namesInOrderOf(*table, "Cena"), kByPrice);
            EXPECT_TRUE(table->hasJournal());
        }
        FileRows upgraded(fixture.tablePath());
        EXPECT_EQ(upgraded.layout(), std::to_string(engine::kFormatVersion));
        EXPECT_EQ(upgraded.nameIndexColumns(), kCoveringIndex);
        EXPECT_EQ(upgraded.rows("SELECT Number FROM \"records.starts\" WHERE start = 'ел' ORDER BY Name"),
                  std::vector<std::string>{"5"});
        EXPECT_EQ(upgraded.rows("SELECT rowid FROM \"records.names\" WHERE \"records.names\" MATCH 'ерш'"),
                  std::vector<std::string>{"3"});
        EXPECT_EQ(upgraded.rows("SELECT count(*) FROM sqlite_master WHERE name = 'records.words'"),
                  std::vector<std::string>{"0"});
        EXPECT_EQ(upgraded.goodsByName(), before);
        const std::string journalled = layout < engine::kJournalLayout ? "0" : "1";  // the load's line
        EXPECT_EQ(upgraded.rows("SELECT count(*) FROM journal"), std::vector<std::string>{journalled});
        EXPECT_EQ(upgraded.journalIndexes(), kJournalIndexes);
        EXPECT_EQ(upgraded.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        EXPECT_EQ(upgraded.rows("SELECT count(*) FROM counts JOIN count_lines ON count_id = id"),
                  std::vector<std::string>{"0"});

        const std::string copy = fixture.tablePath() + ".layout-" + std::to_string(layout) + ".bak";
        FileRows kept(copy);
        EXPECT_EQ(kept.layout(), std::to_string(layout));
        EXPECT_EQ(kept.nameIndexColumns(), indexBefore);
        EXPECT_EQ(kept.goodsByName(), before);

        openTable(fixture);
        EXPECT_FALSE(fs::exists(fixture.tablePath() + ".layout-" + std::to_string(layout) + ".2.bak"))
            << "an upgraded file is not upgraded again";
    }
}

// A table file of today's layout made before table files carried an identity gets one at its
// first writable open, and keeps it.
TEST(TableLayout, aFileWithoutAnIdentityGetsOneAtItsFirstWritableOpen)
{
    GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    const std::string identity = "SELECT seq FROM sqlite_sequence WHERE name = 'table file identity'";
    FileRows(fixture.tablePath()).run("DELETE FROM sqlite_sequence WHERE name = 'table file identity'");
    ASSERT_TRUE(FileRows(fixture.tablePath()).rows(identity).empty());

    openTable(fixture);
    const std::vector<std::string> given = FileRows(fixture.tablePath()).rows(identity);
    ASSERT_EQ(given.size(), 1u);
    openTable(fixture);
    EXPECT_EQ(FileRows(fixture.tablePath()).rows(identity), given);
}

// The journals of earlier files of today's layout had an index by time as well. It goes at the
// file's first writable open, even one shared with another program, and the journal reads by time
// as before without it.
TEST(TableLayout, theJournalsIndexByTimeIsDroppedAtTheFirstWritableOpen)
{
    GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    FileRows(fixture.tablePath()).run("CREATE INDEX \"journal.at\" ON journal (at)");
    {
        const engine::TableFileLock otherProgram(fixture.tablePath(), engine::TableFileLock::Mode::Shared, {});
        const auto table = openTable(fixture);
        EXPECT_EQ(FileRows(fixture.tablePath()).journalIndexes(), kJournalIndexes);
        EXPECT_EQ(table->pruneJournal("2000-01-01"), 0);
        engine::JournalQuery query;
        query.since = "2000-01-01";
        EXPECT_EQ(testsupport::allJournalLines(*table, query).size(), 2u) << "the load and the pruning";
    }
    EXPECT_EQ(FileRows(fixture.tablePath()).rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

TEST(TableLayout, fileAnotherProgramHasOpenIsUpgradedWhenItIsClosed)
{
    GoodsFixture fixture;
    makeOlderTable(fixture);
    {
        const engine::TableFileLock otherProgram(fixture.tablePath(), engine::TableFileLock::Mode::Shared, {});
        const auto table = openTable(fixture);
        EXPECT_EQ(namesInOrderOf(*table, "Name"), kByName);
        EXPECT_EQ(FileRows(fixture.tablePath()).layout(), "1");
        EXPECT_FALSE(fs::exists(fixture.tablePath() + ".layout-1.bak"));
    }
    openTable(fixture);
    EXPECT_EQ(FileRows(fixture.tablePath()).layout(), std::to_string(engine::kFormatVersion));
}

TEST(TableLayout, openWhileAnUpgradeRunsSaysWhatToDo)
{
    GoodsFixture fixture;
    makeOlderTable(fixture);
    const engine::TableFileLock upgrading(fixture.tablePath(), engine::TableFileLock::Mode::Exclusive, {});
    try {
        openTable(fixture);
        ADD_FAILURE() << "opened while another program upgraded it";
    } catch (const engine::EngineError& error) {
        EXPECT_EQ(error.code(), engine::kTableLocked);
        EXPECT_EQ(std::string(error.what())
                      .rfind("Table is being restored from a backup or upgraded to a new layout: "
                             "open it again in a minute\n",
                             0),
                  0u)
            << error.what();
    }
}

// Opened by a user who may not write it (checked in a child that drops root's privileges, as
// root ignores permissions): read as it is, without a journal.
TEST(TableLayout, fileThatCannotBeWrittenOpensAsItIs)
{
    GoodsFixture fixture;
    makeOlderTable(fixture);
    const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms traversable = readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(fixture.tablePath(), readable);
    fs::permissions(fixture.dataDir(), traversable);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(10);
        }
        try {
            const auto table = openTable(fixture);
            const bool readsAsDeclared =
                namesInOrderOf(*table, "Name") == kByName && namesInOrderOf(*table, "Cena") == kByPrice;
            _exit(table->isReadOnly() && !table->hasJournal() && readsAsDeclared ? 0 : 11);
        } catch (...) {
            _exit(12);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    fs::permissions(fixture.dataDir(), fs::perms::owner_all);
    fs::permissions(fixture.tablePath(), readable | fs::perms::owner_write);
    EXPECT_EQ(FileRows(fixture.tablePath()).layout(), "1");
}

}  // namespace
