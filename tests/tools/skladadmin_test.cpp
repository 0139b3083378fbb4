// sklad-admin as a command-line tool: its answers, exit codes and streams; goods through CSV
// and back, bit for bit; an import that fails writes nothing; backups taken while another
// program saves are sound; a restore waits for the table to be closed; goods copied to the
// test server and back keep every bit and number, and a copy that fails leaves nothing.
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/session.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string readAll(int descriptor)
{
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// Runs sklad-admin with `arguments`; what it printed on each stream, and how it ended.
Outcome admin(const std::vector<std::string>& arguments)
{
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(SKLAD_ADMIN)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(SKLAD_ADMIN, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Outcome outcome;
    outcome.out = readAll(out[0]);
    outcome.err = readAll(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

std::size_t lines(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(SkladAdmin, answersAsACommandLineToolDoes)
{
    testsupport::GoodsFixture fixture;
    const std::string missing = fixture.dataDir() + "/missing";
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;  // what standard output begins with ("" for nothing)
        std::string err;  // what standard error begins with ("" for nothing)
    };
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Usage: sklad-admin COMMAND", ""},
        {{"-h"}, 0, "Usage: sklad-admin COMMAND", ""},
        {{"--version"}, 0, "sklad-admin 1.", ""},
        {{}, 2, "", "sklad-admin: no command given\nTry 'sklad-admin --help'"},
        {{"frobnicate"}, 2, "", "sklad-admin: unknown command 'frobnicate'"},
        {{"create"}, 2, "", "sklad-admin: 'create' takes 1 argument"},
        {{"check", "x", "--frobnicate"}, 2, "", "sklad-admin: unknown option --frobnicate"},
        {{"create", missing}, 1, "", "sklad-admin: " + missing + "/Sklad.DB: Directory does not exist\n"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) {
            shown += argument + " ";
        }
        SCOPED_TRACE(shown);
        const Outcome outcome = admin(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.out.rfind(c.out, 0), 0u) << outcome.out;
        EXPECT_EQ(outcome.err.rfind(c.err, 0), 0u) << outcome.err;
        EXPECT_EQ(c.out.empty(), outcome.out.empty()) << outcome.out;
        if (c.exitCode == 1) {
            EXPECT_EQ(lines(outcome.err), 1u) << "one line naming the file";
        }
    }
    EXPECT_FALSE(fs::exists(missing)) << "create makes no directory";
}

// Every product's stored columns, for comparing two tables bit for bit.
std::vector<std::vector<engine::Value>> storedRows(const testsupport::GoodsFixture& fixture)
{
    auto table = fixture.openStored();
    std::vector<std::vector<engine::Value>> rows;
    for (engine::Row& row :
         table->read(table->indexes().front(), std::nullopt, engine::Direction::Forward, std::nullopt, 1000)) {
        rows.push_back({row.values[1], row.values[2], row.values[3]});
    }
    return rows;
}

const std::vector<testsupport::Product> kAwkward = {
    {"Кирпич \"М\"", 0.1 + 0.2, 1e-300},
    {"a,b;c", DBL_MAX, -DBL_MAX},
    {"две\nстроки", 5e-324, 123456789.123456789},
    {"Ёлка ёж", -0.5, 2.675},
    {"Саморезы12", 1.0 / 3, 1e22},
    {" пробел ", 0, 100},
    {"\"\"", 1, 2},
};

TEST(SkladAdmin, goodsGoOutToCsvAndBackBitForBit)
{
    for (const bool semicolons : {false, true}) {
        SCOPED_TRACE(semicolons ? "semicolons" : "commas");
        testsupport::GoodsFixture source;
        source.createTable(kAwkward);
        testsupport::GoodsFixture target;
        target.createTable();
        const std::string csv = target.dataDir() + "/goods.csv";
        std::vector<std::string> out = {"export", source.dataDir(), csv};
        std::vector<std::string> in = {"import", csv, target.dataDir()};
        if (semicolons) {
            out.insert(out.end(), {"--semicolon", "--bom"});
            in.push_back("--semicolon");
        }
        EXPECT_EQ(admin(out).exitCode, 0);
        const Outcome imported = admin(in);
        EXPECT_EQ(imported.exitCode, 0) << imported.err;
        EXPECT_EQ(storedRows(target), storedRows(source));
    }
}

TEST(SkladAdmin, anImportWithOneBadLineWritesNothing)
{
    testsupport::GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Name,Kol,Cena\nБолты,1,2\nВинты,1.5.0,2\nГайки,1,2\n", "line 3, column Kol: '1.5.0' is not a number"},
        {"Name,Kol,Cena\nБолты,1,2\n,1,2\n", "line 3, column Name: a value is required"},
        {"Name,Cena,Kol\n\"Болты\nМ8\",1,\n", "line 2, column Kol: a value is required"},
        {"Name,Kol,Cena\nСаморезы123,1,2\n", "line 2, column Name: 'Саморезы123' is longer than 10 characters"},
        {"Name,Kol\nБолты,1\n", "line 1: the header has no column Cena"},
    };
    for (const auto& [contents, error] : files) {
        SCOPED_TRACE(error);
        const std::string csv = fixture.dataDir() + "/bad.csv";
        std::ofstream(csv, std::ios::trunc) << contents;
        const Outcome outcome = admin({"import", csv, fixture.dataDir()});
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.err, "sklad-admin: " + csv + ": " + error + "\n");
        EXPECT_EQ(fixture.storedGoods(), std::vector<std::string>{"1:Гвозди"});
    }
}

TEST(SkladAdmin, backupsTakenWhileAnotherProgramSavesAreSound)
{
    testsupport::GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    const pid_t saver = fork();
    if (saver == 0) {
        auto table = fixture.openStored();
        for (int i = 0;; ++i) {
            table->insert({{1, "Товар" + std::to_string(i % 1000)}, {2, 1.0}, {3, 2.0}});
        }
    }
    std::vector<std::string> backups;
    for (int i = 0; i < 5; ++i) {
        usleep(50000);
        backups.push_back(fixture.dataDir() + "/backup" + std::to_string(i) + ".DB");
        const Outcome outcome = admin({"backup", fixture.dataDir(), backups.back()});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    }
    kill(saver, SIGKILL);
    waitpid(saver, nullptr, 0);
    std::size_t previous = 0;
    for (const std::string& backup : backups) {
        SCOPED_TRACE(backup);
        const Outcome check = admin({"check", backup});
        EXPECT_EQ(check.exitCode, 0) << check.err;
        auto table = testsupport::testSession().open({engine::Location::kSqlite, fs::path(backup).parent_path()},
                                                     fs::path(backup).filename());
        const auto rows =
            table->read(table->indexes().front(), std::nullopt, engine::Direction::Forward, std::nullopt, 10000000);
        EXPECT_GE(rows.size(), previous) << "each backup holds at least what the one before held";
        previous = rows.size();
    }
    EXPECT_GT(previous, 1u) << "the saver saved meanwhile";
}

TEST(SkladAdmin, aRestoreWaitsUntilNoProgramHasTheTableOpen)
{
    testsupport::GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    const std::string backup = fixture.dataDir() + "/before.DB";
    ASSERT_EQ(admin({"backup", fixture.dataDir(), backup}).exitCode, 0);
    fixture.insertElsewhere({"Болты", 3, 4});
    {
        auto open = fixture.openStored();
        const Outcome refused = admin({"restore", backup, fixture.dataDir()});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err,
                  "sklad-admin: " + fixture.tablePath() + ": Table is open in a running program: close it first\n");
        EXPECT_EQ(fixture.storedGoods().size(), 2u);
    }
    const Outcome restored = admin({"restore", backup, fixture.dataDir()});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(fixture.storedGoods(), std::vector<std::string>{"1:Гвозди"});
    EXPECT_EQ(admin({"check", fixture.dataDir()}).exitCode, 0);
}

// Every stored row: its number and each column's bytes, so that -0.0 differs from 0.0.
std::vector<std::string> storedBits(const engine::Location& location)
{
    auto table = testsupport::testSession().open(location, stock::kTableName);
    std::vector<std::string> rows;
    for (const engine::Row& row :
         table->read(table->indexes().front(), std::nullopt, engine::Direction::Forward, std::nullopt, 1000)) {
        std::string bits = std::to_string(row.number);
        for (const engine::Value& value : row.values) {
            if (const auto* real = std::get_if<double>(&value)) {
                bits.append(reinterpret_cast<const char*>(real), sizeof *real);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                bits += "|" + *text;
            }
        }
        rows.push_back(bits);
    }
    return rows;
}

TEST(SkladAdmin, goodsCopiedToTheServerAndBackKeepEveryBitAndNumber)
{
    testsupport::TableLocation file(engine::Location::kSqlite);
    testsupport::createGoodsTable(file.location(), {{"Кирпич \"М\"", 0.1 + 0.2, -0.0},
                                                    {"удалённый", 1, 1},
                                                    {"Ёлка", DBL_MAX, 5e-324},
                                                    {"zero", 0.0, -DBL_MAX},
                                                    {"треть", 1.0 / 3, 1e22}});
    testsupport::testSession().open(file.location(), stock::kTableName)->remove(2, {});
    testsupport::TableLocation server(engine::Location::kPostgresql);
    testsupport::TableLocation back(engine::Location::kSqlite);

    const Outcome there = admin({"copy", file.directory(), server.location().address});
    EXPECT_EQ(there.exitCode, 0) << there.err;
    EXPECT_EQ(there.out,
              "Copied 4 products from " + file.directory() + "/Sklad.DB to " + server.location().address + "\n");
    EXPECT_EQ(admin({"check", server.location().address}).exitCode, 0);
    const Outcome home = admin({"copy", server.location().address, back.directory()});
    EXPECT_EQ(home.exitCode, 0) << home.err;
    EXPECT_EQ(storedBits(server.location()), storedBits(file.location()));
    EXPECT_EQ(storedBits(back.location()), storedBits(file.location()));
    auto onServer = testsupport::testSession().open(server.location(), stock::kTableName);
    EXPECT_EQ(onServer->insert({{1, std::string("новый")}, {2, 1.0}, {3, 1.0}}), 6)
        << "numbering goes on after the highest number copied";

    const Outcome again = admin({"copy", file.directory(), server.location().address});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "sklad-admin: " + server.location().address + ": The table to copy into is not empty\n");
}

TEST(SkladAdmin, aCopyThatFailsLeavesNoTable)
{
    testsupport::TableLocation file(engine::Location::kSqlite);
    // Not UTF-8: a table file takes it, the server refuses it.
    testsupport::createGoodsTable(file.location(), {{"Гвозди", 1, 2}, {"bad\xFF", 1, 2}});
    testsupport::TableLocation server(engine::Location::kPostgresql);
    const Outcome copy = admin({"copy", file.directory(), server.location().address});
    EXPECT_EQ(copy.exitCode, 1);
    EXPECT_EQ(lines(copy.err), 1u) << copy.err;
    try {
        testsupport::testSession().open(server.location(), stock::kTableName);
        ADD_FAILURE() << "the table made for the copy is still there";
    } catch (const engine::EngineError& error) {
        EXPECT_EQ(error.code(), engine::kTableNotFound);
    }
}

}  // namespace
