// sklad-admin before someone who shares a folder or a table with the clerk: no password it is
// given is ever printed or stored, no link or file in a shared folder is written through, no
// name reaches a terminal as control sequences, and values a table file should not hold are
// found and kept as they are.
#include "adminrun.h"
#include "testsupport.h"

#include <engine/sqlite/sqlitecollation.h>
#include <engine/sqlite/sqlitewordstarts.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string contentsOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words) {
        text += word + " ";
    }
    return text;
}

// The files in `folder`, by name.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Every command that takes an address refuses one holding a password, and shows it with the
// password hidden; nothing is stored.
TEST(Secrets, noCommandPrintsOrStoresAPassword)
{
    testsupport::GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    const std::vector<std::pair<std::string, std::string>> addresses = {
        {"postgresql://u:s3cret@127.0.0.1:1/x", "postgresql://u:****@127.0.0.1:1/x"},
        {"postgresql://127.0.0.1:1/x?PASSWORD=s3cret", "postgresql://127.0.0.1:1/x?PASSWORD=****"},
        {"host=127.0.0.1 dbname=d PASSWORD=s3cret", "host=127.0.0.1 dbname=d PASSWORD=****"},
        {"host=127.0.0.1 Password = 's3 cret' port=1", "host=127.0.0.1 Password = '****' port=1"},
    };
    const std::string csv = fixture.dataDir() + "/goods.csv";
    for (const auto& [address, shown] : addresses) {
        const std::vector<std::vector<std::string>> commands = {
            {"check", address},       {"create", address},
            {"export", address, csv}, {"copy", fixture.dataDir(), address},
            {"history", address},     {"alias", "SHOP", address},
        };
        for (const std::vector<std::string>& command : commands) {
            SCOPED_TRACE(joined(command));
            const Outcome outcome = admin(command);
            EXPECT_EQ(outcome.exitCode, 1);
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(outcome.err.find("s3"), std::string::npos) << outcome.err;
            EXPECT_NE(outcome.err.find(shown.substr(shown.size() - 12)), std::string::npos) << outcome.err;
        }
    }
    const Outcome listed = admin({"alias"});
    EXPECT_EQ(listed.out.find("SHOP"), std::string::npos) << listed.out;
    EXPECT_FALSE(fs::exists(csv));
}

// A file of the export's name is kept unless --force is given; a link of that name is replaced
// by the file, never written through; nothing else is left in the folder.
TEST(SharedFolders, aFileWrittenNeverFollowsALinkNorReplacesAFile)
{
    testsupport::GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    const std::string folder = fixture.dataDir() + "/shared";
    const std::string victim = fixture.dataDir() + "/victim";
    const std::vector<std::vector<std::string>> writes = {
        {"export", fixture.dataDir(), folder + "/out.csv"},
        {"export", fixture.dataDir(), folder + "/out.xlsx"},
        {"history", fixture.dataDir(), "--csv", folder + "/out.csv"},
        {"backup", fixture.dataDir(), folder + "/out.DB"},
    };
    for (std::vector<std::string> write : writes) {
        SCOPED_TRACE(joined(write));
        const std::string target = write[0] == "history" ? write[3] : write[2];
        fs::remove_all(folder);
        fs::create_directory(folder);
        for (const bool link : {false, true}) {
            std::ofstream(victim, std::ios::trunc) << "keep";
            fs::remove(target);
            if (link) {
                fs::create_symlink(victim, target);
            } else {
                fs::copy_file(victim, target);
            }
            const Outcome refused = admin(write);
            EXPECT_EQ(refused.exitCode, 1);
            EXPECT_EQ(refused.err,
                      "sklad-admin: " + target + ": A file of that name already exists (--force replaces it)\n");
            EXPECT_EQ(fs::is_symlink(target), link);
            EXPECT_EQ(contentsOf(target), "keep");

            std::vector<std::string> forced = write;
            forced.push_back("--force");
            EXPECT_EQ(admin(forced).exitCode, 0);
            EXPECT_FALSE(fs::is_symlink(target));
            EXPECT_NE(contentsOf(target), "keep");
            EXPECT_EQ(contentsOf(victim), "keep");
            EXPECT_EQ(filesIn(folder), std::vector<std::string>{fs::path(target).filename().string()});
        }
    }
}

// The alias file goes through a fresh file of its own: a link planted where a fixed temporary
// name would be is never written through.
TEST(SharedFolders, theAliasFileIsWrittenThroughNoLink)
{
    testsupport::GoodsFixture fixture;
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    const std::string victim = fixture.dataDir() + "/victim";
    std::ofstream(victim) << "keep";
    fs::create_directories(config + "/sklad-engine");
    fs::create_symlink(victim, config + "/sklad-engine/aliases.ini.tmp");
    const Outcome defined = admin({"alias", "SHOP", fixture.dataDir()});
    EXPECT_EQ(defined.exitCode, 0) << defined.err;
    EXPECT_EQ(contentsOf(victim), "keep");
    EXPECT_NE(contentsOf(config + "/sklad-engine/aliases.ini").find("\nSHOP=" + fixture.dataDir() + "\n"),
              std::string::npos);
    EXPECT_FALSE(fs::is_symlink(config + "/sklad-engine/aliases.ini"));
}

// The lines `text` holds, split at line feeds.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A name that a terminal would obey, or that would break the tab-separated listing, is printed
// escaped: one line of eight fields per journal line, ending in the name as it reads.
TEST(TerminalText, historyPrintsNamesAsTheyAreAndObeysNone)
{
    testsupport::GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    const std::vector<std::pair<std::string, std::string>> names = {
        {"\x1b]0;pwn\x07", "\\x1b]0;pwn\\x07"},
        {"\x1b[8m", "\\x1b[8m"},
        {"a\tb", "a\\tb"},
        {"a\nb\r", "a\\nb\\r"},
        {"ab\u202Ecd", "ab\\u202ecd"},
        {"\u2066x\u200F", "\\u2066x\\u200f"},
        {"\xC2\x9B"
         "2J",
         "\\u009b2J"},
        {"\xFF\xC0", "\\xff\\xc0"},
        {"a\\x1b", "a\\\\x1b"},
        {"Ёлка ёж", "Ёлка ёж"},
    };
    for (const auto& [name, shown] : names) {
        fixture.changeElsewhere(1, "Name", name);
    }
    const Outcome history = admin({"history", fixture.dataDir()});
    ASSERT_EQ(history.exitCode, 0) << history.err;
    const std::vector<std::string> lines = linesOf(history.out);
    ASSERT_EQ(lines.size(), names.size() + 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].second);
        EXPECT_EQ(std::count(lines[i + 1].begin(), lines[i + 1].end(), '\t'), 7) << lines[i + 1];
        EXPECT_EQ(lines[i + 1].substr(lines[i + 1].rfind('\t') + 1), names[i].second);
    }
}

// The journal's CSV file gives text a spreadsheet would run the apostrophe an export gives it.
TEST(TerminalText, historyCsvGuardsFormulas)
{
    testsupport::GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    fixture.changeElsewhere(1, "Name", std::string("=1+1"));
    fixture.changeElsewhere(1, "Kol", -5.0);
    const std::string csv = fixture.dataDir() + "/history.csv";
    ASSERT_EQ(admin({"history", fixture.dataDir(), "--csv", csv}).exitCode, 0);
    const std::vector<std::string> lines = linesOf(contentsOf(csv));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[2].find(",\"Гвозди\",\"'=1+1\"\r"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find(",\"1\",\"-5\"\r"), std::string::npos) << lines[3];
}

// Reading a backup, to check it or to restore from it, leaves nothing beside it: a backup is
// often on a medium or in a folder of its own, where side files would only puzzle.
TEST(SharedFolders, aRestoreLeavesNothingBesideTheBackup)
{
    testsupport::GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    const std::string folder = fixture.dataDir() + "/backups";
    fs::create_directory(folder);
    ASSERT_EQ(admin({"backup", fixture.dataDir(), folder + "/sklad.DB"}).exitCode, 0);
    EXPECT_EQ(admin({"check", folder + "/sklad.DB"}).exitCode, 0);
    const Outcome restored = admin({"restore", folder + "/sklad.DB", fixture.dataDir()});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"sklad.DB"});
}

// Writes to the table file as another program could, SQLite keeping any value in any column:
// `values` go into the records as one more row, no CHECK constraint applied.
void insertBehindTheBack(const std::string& path, const std::string& values)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    engine::registerCollation(db);
    engine::registerWordStarts(db);
    const std::string sql =
        "PRAGMA ignore_check_constraints = ON; INSERT INTO records (Number, Name, Kol, Cena) VALUES " + values;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A value that breaks the table's rules is found by check with its record number, and neither
// an export nor a copy drops or changes it: they refuse, naming the record (no file, no table
// left), or keep it as it is.
TEST(ForeignValues, areFoundAndNeitherDroppedNorChanged)
{
    struct Case {
        std::string values;
        std::string fault;    // as check finds it
        std::string refusal;  // as export and copy refuse it; empty when they keep the value
    };
    const std::vector<Case> cases = {
        {"(-5, 'Минус', 1, 2)", "Record -5: Number is below 1", ""},
        {"(100, 'abc', 'abc', 3)", "Record 100: Kol is not a number", "Record 100: Kol is not a number"},
        {"(101, 'xyz', 1, 'xyz')", "Record 101: Cena is not a number", "Record 101: Cena is not a number"},
        {"(102, 'inf', 1e999, 1)", "Record 102: Kol is not a finite number", "Record 102: Kol is not a finite number"},
        {"(103, 'minf', 1, -1e999)", "Record 103: Cena is not a finite number",
         "Record 103: Cena is not a finite number"},
        {"(104, x'4142', 1, 2)", "Record 104: Name is not text", "Record 104: Name is blank"},
        {"(107, CAST(x'41ff42' AS TEXT), 1, 2)", "Record 107: Name is not UTF-8 text",
         "Record 107: Name is not UTF-8 text"},
        {"(105, char(0) || 'abc', 1, 2)", "Record 105: Name holds a NUL character",
         "Record 105: Name holds a NUL character"},
        {"(106, printf('%.*c', 1000000, 'x'), 1, 2)", "Record 106: Name is longer than 10 characters",
         "Record 106: Name is longer than 10 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        testsupport::GoodsFixture fixture;
        fixture.createTable({{"Гвозди", 1, 2}});
        insertBehindTheBack(fixture.tablePath(), c.values);
        const Outcome checked = admin({"check", fixture.dataDir()});
        EXPECT_EQ(checked.exitCode, 1);
        EXPECT_NE(checked.err.find("\n  " + c.fault + "\n"), std::string::npos) << checked.err;

        const std::string copyFolder = fixture.dataDir() + "/copy";
        fs::create_directory(copyFolder);
        const Outcome copied = admin({"copy", fixture.dataDir(), copyFolder});
        for (const std::string file : {"goods.csv", "goods.xlsx"}) {
            const std::string path = fixture.dataDir() + "/" + file;
            const Outcome exported = admin({"export", fixture.dataDir(), path});
            if (!c.refusal.empty()) {
                EXPECT_EQ(exported.err, "sklad-admin: " + fixture.tablePath() + ": " + c.refusal + "\n");
                EXPECT_FALSE(fs::exists(path)) << file;
            }
        }
        if (!c.refusal.empty()) {
            EXPECT_EQ(copied.err, "sklad-admin: " + copyFolder + "/Sklad.DB: " + c.refusal + "\n");
            EXPECT_EQ(filesIn(copyFolder), std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(copied.out, "Copied 2 products from " + fixture.tablePath() + " to " + copyFolder + "/Sklad.DB\n");
        EXPECT_NE(contentsOf(fixture.dataDir() + "/goods.csv").find("\r\n-5,\"Минус\",1,2\r\n"), std::string::npos);
        ASSERT_EQ(admin({"export", copyFolder, copyFolder + "/goods.csv"}).exitCode, 0);
        EXPECT_EQ(contentsOf(copyFolder + "/goods.csv"), contentsOf(fixture.dataDir() + "/goods.csv"));
    }
}

}  // namespace
