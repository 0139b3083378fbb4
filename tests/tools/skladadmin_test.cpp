// sklad-admin as a command-line tool: its answers, exit codes and streams; goods through CSV
// and back, bit for bit; an import that fails writes nothing; backups taken while another
// program saves are sound; a restore waits for the table to be closed; goods copied to the
// test server and back keep every bit and number, and a copy that fails leaves nothing.
#include "adminrun.h"
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/pg/pgconnection.h>
#include <engine/pg/pgdriver.h>
#include <engine/session.h>
#include <engine/sqlite/sqlitedriver.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include <QString>

namespace {

namespace fs = std::filesystem;

std::size_t lines(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(SkladAdmin, answersAsACommandLineToolDoes)
{
    testsupport::GoodsFixture fixture;
    const std::string missing = fixture.dataDir() + "/missing";
    const std::string tryHelp = "Try 'sklad-admin --help' for more information.\n";
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;  // what standard output begins with ("" for nothing)
        std::string err;  // what standard error is (or begins with, ending in "...")
    };
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Usage: sklad-admin COMMAND", ""},
        {{"-h"}, 0, "Usage: sklad-admin COMMAND", ""},
        {{"--version"}, 0, "sklad-admin 1.", ""},
        {{}, 2, "", "sklad-admin: no command given\n" + tryHelp},
        {{"frobnicate"}, 2, "", "sklad-admin: unknown command 'frobnicate'\n" + tryHelp},
        {{"create"}, 2, "", "sklad-admin: 'create' takes 1 argument\nUsage: sklad-admin create TABLE\n" + tryHelp},
        {{"alias", "DBDEMOS"},
         2,
         "",
         "sklad-admin: 'alias' takes no argument or 2 arguments\nUsage: sklad-admin alias [NAME LOCATION]\n" + tryHelp},
        {{"copy", "a", "b", "c"},
         2,
         "",
         "sklad-admin: 'copy' takes 2 arguments\nUsage: sklad-admin copy TABLE TABLE\n" + tryHelp},
        {{"check", "x", "--bom"},
         2,
         "",
         "sklad-admin: 'check' takes no option --bom\nUsage: sklad-admin check TABLE [--repair]\n" + tryHelp},
        {{"export", "x", "goods.xlsx", "--semicolon"},
         2,
         "",
         "sklad-admin: --semicolon and --bom are for CSV files, not workbooks\n"
         "Usage: sklad-admin export TABLE FILE [--semicolon] [--bom] [--force]\n"
             + tryHelp},
        {{"check", "x", "--frobnicate"}, 2, "", "sklad-admin: unknown option --frobnicate\n" + tryHelp},
        {{"create", missing}, 1, "", "sklad-admin: " + missing + ": Directory does not exist\n"},
        {{"check", missing}, 1, "", "sklad-admin: " + missing + ": Directory does not exist\n"},
        {{"export", missing, "goods.csv"}, 1, "", "sklad-admin: " + missing + ": Directory does not exist\n"},
        {{"check", fixture.dataDir()}, 1, "", "sklad-admin: " + fixture.tablePath() + ": Table does not exist\n"},
        {{"check", fixture.dataDir() + "/Sklad.db"},
         1,
         "",
         "sklad-admin: " + fixture.dataDir() + "/Sklad.db: Table does not exist\n"},
        {{"export", fixture.dataDir(), "goods.csv"},
         1,
         "",
         "sklad-admin: " + fixture.tablePath() + ": Table does not exist\n"},
        {{"check", "NOSUCHALIAS"}, 1, "", "sklad-admin: NOSUCHALIAS: No alias, folder or table file of that name\n"},
        {{"export", "NOSUCHALIAS", "goods.csv"},
         1,
         "",
         "sklad-admin: NOSUCHALIAS: No alias, folder or table file of that name\n"},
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
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(c.out.empty(), outcome.out.empty()) << outcome.out;
    }
    EXPECT_FALSE(fs::exists(missing)) << "create makes no directory";
}

TEST(SkladAdmin, helpFitsEightyColumns)
{
    std::istringstream help(admin({"--help"}).out);
    for (std::string line; std::getline(help, line);) {
        // QString counts UTF-16 units, so a Cyrillic letter or a dash is one column where its
        // UTF-8 bytes would count two or three.
        EXPECT_LE(QString::fromStdString(line).size(), 80) << line;
    }
}

// A restore names the backup when the backup is at fault, and the table when the table is.
TEST(SkladAdmin, aRestoreBlamesWhatIsAtFault)
{
    testsupport::GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    const std::string junk = fixture.dataDir() + "/junk.DB";
    // The unnamed stream is closed at the end of the statement, so the text is in the file before
    // sklad-admin looks at it.
    std::ofstream(junk) << "not a table";
    const std::string nothing = fixture.dataDir() + "/nothing.DB";
    // In turn: a backup that is not there, one that is no database, and the table given as its own
    // backup. The path in front of each message shows which file is blamed.
    const std::pair<std::string, std::string> cases[] = {
        {nothing, nothing + ": No such file"},
        {junk, junk + ": File is not a table of this engine (file is not a database)"},
        {fixture.tablePath(),
         fixture.tablePath() + ": This is the table itself: a table is restored from a backup of it"},
    };
    for (const auto& [backup, error] : cases) {
        const Outcome outcome = admin({"restore", backup, fixture.dataDir()});
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.err, "sklad-admin: " + error + "\n");
    }
    EXPECT_EQ(fixture.storedGoods(), std::vector<std::string>{"1:Гвозди"});
}

// Every product's stored columns, for comparing two tables bit for bit.
std::vector<std::vector<engine::Value>> storedRows(const testsupport::GoodsFixture& fixture)
{
    auto table = fixture.openStored();
    std::vector<std::vector<engine::Value>> rows;
    for (engine::Row& row : testsupport::allRows(*table)) {
        rows.push_back({row.values[1], row.values[2], row.values[3]});
    }
    return rows;
}

// Values that a careless conversion would change. 0.1 + 0.2 is 0.30000000000000004 and needs 17
// digits, 5e-324 is the smallest double above zero, and DBL_MAX the largest. The names hold
// separators, quotes, a line break and outer spaces; Саморезы12 has exactly the 10 characters a
// name may have.
const std::vector<testsupport::Product> kAwkward = {
    {"Кирпич \"М\"", 0.1 + 0.2, 1e-300},
    {"a,b;c", DBL_MAX, -DBL_MAX},
    {"две\nстроки", 5e-324, 123456789.123456789},
    {"Ёлка ёж", -0.5, 2.675},
    {"Саморезы12", 1.0 / 3, 1e22},
    {" пробел ", 0, 100},
    {"\"\"", 1, 2},
    // What a spreadsheet would take for a formula or a number.
    {"=1+1", 1, 2},
    {"-7", 1, 2},
    {"+x", 1, 2},
    {"@СУММ", 1, 2},
    {"'=x", 1, 2},
    {"'", 1, 2},
    {"0125", 1, 2},
    {"TRUE", 1, 2},
};

TEST(SkladAdmin, goodsGoOutToCsvAndBackBitForBit)
{
    // The second round changes two things at once: semicolons as separators and a byte order mark
    // at the start.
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
            // The import gets no option for the byte order mark and has to cope with it unasked.
            in.push_back("--semicolon");
        }
        EXPECT_EQ(admin(out).exitCode, 0);
        const Outcome imported = admin(in);
        EXPECT_EQ(imported.exitCode, 0) << imported.err;
        // Order counts too: rows are exported and numbered again on import in the same sequence,
        // so a shuffled file would fail here.
        EXPECT_EQ(storedRows(target), storedRows(source));
    }
}

// What export writes to a workbook, import reads back exactly; a workbook named .csv is still
// read as one, and a sheet is chosen by its name.
TEST(SkladAdmin, goodsGoOutToAWorkbookAndBackBitForBit)
{
    testsupport::GoodsFixture source;
    source.createTable(kAwkward);
    testsupport::GoodsFixture target;
    target.createTable();
    const std::string workbook = target.dataDir() + "/goods.xlsx";
    const std::string misnamed = target.dataDir() + "/goods.csv";
    ASSERT_EQ(admin({"export", source.dataDir(), workbook}).exitCode, 0);
    fs::copy_file(workbook, misnamed);
    const Outcome imported = admin({"import", misnamed, target.dataDir(), "--sheet", "Товары"});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out,
              "Imported " + std::to_string(kAwkward.size()) + " products into " + target.dataDir() + "/Sklad.DB\n");
    EXPECT_EQ(storedRows(target), storedRows(source));
    const Outcome unknown = admin({"import", workbook, target.dataDir(), "--sheet", "Лист2"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "sklad-admin: " + workbook + ": the workbook has no sheet named 'Лист2'\n");
}

// A delivery is booked, told, and shown in the history as receipts; a bad one books nothing.
TEST(SkladAdmin, aDeliveryIsReceivedAndItsHistoryShown)
{
    testsupport::GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    const std::string csv = fixture.dataDir() + "/delivery.csv";
    std::ofstream(csv) << "Name,Kol,Cena\nГвозди,2,\nСкобы,3,4\n";
    const Outcome received = admin({"receive", csv, fixture.dataDir()});
    EXPECT_EQ(received.exitCode, 0) << received.err;
    EXPECT_EQ(received.out, "Received 2 products (1 new) into " + fixture.dataDir() + "/Sklad.DB\n");
    EXPECT_EQ(fixture.storedGoods(testsupport::GoodsFixture::Detail::WithQuantity),
              (std::vector<std::string>{"1:Гвозди:3", "2:Скобы:3"}));
    const Outcome history = admin({"history", fixture.dataDir(), "--record", "1"});
    EXPECT_NE(history.out.find("receipt\tKol\t1\t3"), std::string::npos) << history.out;
    EXPECT_NE(history.out.find("\t2\tdelivery.csv"), std::string::npos) << history.out;
    std::ofstream(csv, std::ios::trunc) << "Name,Kol\nГвозди,2\nБолты,1\n";
    const Outcome refused = admin({"receive", csv, fixture.dataDir()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "sklad-admin: " + csv
                               + ": line 3, column Name: no product is named 'Болты', and the row has no price to "
                                 "make it a new one\n");
    EXPECT_EQ(fixture.storedGoods(testsupport::GoodsFixture::Detail::WithQuantity),
              (std::vector<std::string>{"1:Гвозди:3", "2:Скобы:3"}));
}

// A workbook holds every name as text and every number as stored, read back by a spreadsheet
// library against the CSV export of the same goods: also the doubles that 16 significant digits
// would round to another (0.30000000000000004 is not 0.3).
TEST(SkladAdmin, goodsGoOutToAWorkbookAsStored)
{
    testsupport::GoodsFixture fixture;
    fixture.createTable({{"0125", 120.5, 95},
                         {"1e3", 0.1, 0.3},
                         {"-7", -0.5, 2.675},
                         {"3/4", 1e22, 123456789.125},
                         {"TRUE", 0, 1e-300},
                         {"=1+1", 1234567.25, 180.5},
                         {"@СУММ", 3, 4},
                         {"a,b;c", 5, 6},
                         {"две\nстроки", 7, 8},
                         {" пробел ", 9, 10},
                         {"Ёрш", 3.5, 450},
                         {"Точно", 0.30000000000000004, 1234567890123456.7},
                         {"Мало", 5e-324, 2.2250738585072014e-308}});
    const std::string workbook = fixture.dataDir() + "/goods.XLSX";
    const std::string csv = fixture.dataDir() + "/goods.csv";
    const Outcome exported = admin({"export", fixture.dataDir(), workbook});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.out, "Exported 13 products to " + workbook + "\n");
    ASSERT_EQ(admin({"export", fixture.dataDir(), csv}).exitCode, 0);
    const int status =
        std::system(("/usr/bin/python3 " TOOLS_TESTS "/workbook_check.py '" + workbook + "' '" + csv + "'").c_str());
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no python3-openpyxl";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SkladAdmin, anImportWithOneBadLineWritesNothing)
{
    testsupport::GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    // With 13 bytes in front and the x behind, this makes a line of 60014 bytes: under the limit
    // of 65536, so the complaint is about the number and not about the length.
    const std::string wide(60000, '9');
    std::string openQuoteLines;
    for (int i = 0; i < 20000; ++i) {
        // 20000 lines of 100 bytes make 2000000, past the limit of 1048576 for a record, while no
        // single line comes near its own limit.
        openQuoteLines += std::string(99, 'x') + "\n";
    }
    const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> files = {
        {"Name,Kol,Cena\nБолты,1,2\nВинты,1.5.0,2\nГайки,1,2\n", {}, "line 3, column Kol: '1.5.0' is not a number"},
        {"Name,Kol,Cena\nБолты,1,2\n,1,2\n", {}, "line 3, column Name: a value is required"},
        {"Name,Cena,Kol\n\"Болты\nМ8\",1,\n", {}, "line 2, column Kol: a value is required"},
        {"Name,Kol,Cena\nСаморезы123,1,2\n", {}, "line 2, column Name: 'Саморезы123' is longer than 10 characters"},
        {"Name,Kol\nБолты,1\n", {}, "line 1: the header has no column Cena (nor Цена, руб)"},
        {"Number,Name,Kol,Cena\n1,\"a\",1,5,2\n", {}, "line 2: 5 fields where the header has 4"},
        {"Name,Kol,Cena\nБолты,1\n", {}, "line 2: 2 fields where the header has 3"},
        {"Name,Kol,Cena\nБолты,+-1,2\n", {}, "line 2, column Kol: '+-1' is not a number"},
        {"Name,Kol,Cena\n\nБолты,1,2\n\n\nВинты,x,2\n", {}, "line 6, column Kol: 'x' is not a number"},
        {"Name,Kol,Cena\nБолты,1," + wide + "x\n",
         {},
         "line 2, column Cena: '" + wide.substr(0, 40) + "…' is not a number"},
        {"Name,Kol,Cena\nБолты,1," + std::string(5 << 20, '1'), {}, "line 2: longer than 65536 bytes"},
        {"Name,Kol,Cena\n\"Болты,1,2\n" + openQuoteLines,
         {},
         "line 2: a record longer than 1048576 bytes (is a quote left open?)"},
        {"Name,Kol,Cena\nБолты,1,2\n",
         {"--semicolon"},
         "line 1: the header has no column Name (nor Наименование); its fields are separated by ','"},
        {"", {}, "line 1: the header is missing"},
    };
    for (const auto& [contents, options, error] : files) {
        SCOPED_TRACE(error.substr(0, 100));
        const std::string csv = fixture.dataDir() + "/bad.csv";
        std::ofstream(csv, std::ios::trunc) << contents;
        std::vector<std::string> arguments = {"import", csv, fixture.dataDir()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const Outcome outcome = admin(arguments);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.err, "sklad-admin: " + csv + ": " + error + "\n");
        // Goods read before the bad line must not be stored either: Болты in the first file would
        // show up here if lines were written as they came.
        EXPECT_EQ(fixture.storedGoods(), std::vector<std::string>{"1:Гвозди"});
    }
}

// The stored goods, one "name|kol|cena" each.
std::vector<std::string> namesAndNumbers(const testsupport::GoodsFixture& fixture)
{
    std::vector<std::string> goods;
    for (const auto& row : storedRows(fixture)) {
        const auto number = [](const engine::Value& value) {
            std::ostringstream text;
            // 17 significant digits tell any two doubles apart. That is why 6.8 is expected below
            // as 6.7999999999999998, while 120.5, which is exact in binary, stays short.
            text.precision(17);
            text << std::get<double>(value);
            return text.str();
        };
        goods.push_back(std::get<std::string>(row[0]) + "|" + number(row[1]) + "|" + number(row[2]));
    }
    return goods;
}

// What spreadsheets in Russian save with their default options: LibreOffice's CSV (commas, UTF-8,
// the grid's titles, numbers and money as shown), and a semicolon file in Windows-1251 with a
// decimal comma or point. Each imports as it is, in a Russian locale, without an option.
TEST(SkladAdmin, spreadsheetFilesInRussianImportWithoutAnOption)
{
    const std::vector<std::pair<std::string, std::string>> russian = {{"LC_ALL", "ru_RU.UTF-8"}};
    {
        testsupport::GoodsFixture fixture;
        fixture.createTable();
        const Outcome imported = admin({"import", SPREADSHEET_FILES "/libreoffice-ru.csv", fixture.dataDir()}, russian);
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        std::vector<std::string> expected = {
            "Гвозди|120.5|95",
            "Шурупы|48|180.5",
            "Болты М8|35.25|210",
            "Гайки М8|30|150",
            "Шайбы|12.75|120",
            "Цемент|2500|6.7999999999999998",
            "Песок|8000|1.2",
            "Гипс|640|14.5",
            "Краска|75.5|320",
            "Олифа|40|260",
            "Мел|150|22",
            "Известь|900|9.75",
            "Клей ПВА|25|240",
            "Проволока|310|115",
            "Ёрш|3.5|450",
            "Щебень|12000|0.94999999999999996",
            "Электроды|65|390",
            "Скобы|18.199999999999999|175",
            "Дюбели|22.399999999999999|198",
            "Рубероид|14|530",
            "0125|1|2",
            "1e3|0.10000000000000001|95.5",
            "-7|3|4",
            "3/4|5|6",
            "TRUE|7|8",
            "=1+1|9|10",
            "+x|11|12",
            "@a|13|14",
            "'q|15|16",
            "Гвозди|120.5|95",
            "12.10|1234567.25|0.29999999999999999",
        };
        EXPECT_EQ(namesAndNumbers(fixture), expected);
    }
    testsupport::GoodsFixture fixture;
    fixture.createTable();
    const std::string csv = fixture.dataDir() + "/excel.csv";
    // "Наименование;Количество, кг;Цена, руб" and "Гвозди", "Болты" in Windows-1251.
    std::ofstream(csv) << "\xCD\xE0\xE8\xEC\xE5\xED\xEE\xE2\xE0\xED\xE8\xE5;\xCA\xEE\xEB\xE8\xF7\xE5\xF1\xF2\xE2\xEE, "
                          "\xEA\xE3;\xD6\xE5\xED\xE0, \xF0\xF3\xE1\r\n"
                          "\xC3\xE2\xEE\xE7\xE4\xE8;120,5;95,00 \xE2\x82\xBD\r\n"
                          "\xC1\xEE\xEB\xF2\xFB;1.5;1 234,50\r\n"
                          // "₽" as Windows-1251 cannot hold it: "?", "р.", "руб."
                          "\xCC\xE5\xEB;2;22,00 ?\r\n"
                          "\xCA\xEB\xE5\xE9;3;240,00 \xF0.\r\n"
                          "\xC3\xE8\xEF\xF1;4;14,50 \xF0\xF3\xE1.\r\n";
    const Outcome imported = admin({"import", csv, fixture.dataDir()}, russian);
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(namesAndNumbers(fixture), (std::vector<std::string>{"Гвозди|120.5|95", "Болты|1.5|1234.5", "Мел|2|22",
                                                                  "Клей|3|240", "Гипс|4|14.5"}));
}

// A file separated by commas whose header is in Russian holds its decimal commas in quoted
// fields: they are read so under any locale, the C locale of a login without LANG too.
TEST(SkladAdmin, aRussianFileSeparatedByCommasImportsUnderAnyLocale)
{
    for (const char* locale : {"C", "en_US.UTF-8", "ru_RU.UTF-8"}) {
        SCOPED_TRACE(locale);
        testsupport::GoodsFixture fixture;
        fixture.createTable();
        const std::string csv = fixture.dataDir() + "/goods.csv";
        std::ofstream(csv) << "Наименование,\"Количество, кг\",\"Цена, руб\"\r\n"
                              "Гвозди,\"120,5\",95\r\n"
                              "Болты,\"1 234,25\",\"0,5\"\r\n";
        const Outcome imported = admin({"import", csv, fixture.dataDir()}, {{"LC_ALL", locale}});
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        EXPECT_EQ(namesAndNumbers(fixture), (std::vector<std::string>{"Гвозди|120.5|95", "Болты|1234.25|0.5"}));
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
        auto table = testsupport::testSession().open({engine::SqliteDriver::kName, fs::path(backup).parent_path()},
                                                     fs::path(backup).filename());
        const auto rows = testsupport::allRows(*table);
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
    // Stored after the backup, so a restore must make it disappear.
    fixture.insertElsewhere({"Болты", 3, 4});
    {
        // This connection belongs to the test program, which is the running program the message
        // speaks of. The block ends it before the second attempt.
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
    for (const engine::Row& row : testsupport::allRows(*table)) {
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
    testsupport::TableLocation file(engine::SqliteDriver::kName);
    testsupport::createGoodsTable(file.location(), {{"Кирпич \"М\"", 0.1 + 0.2, -0.0},
                                                    {"удалённый", 1, 1},
                                                    {"Ёлка", DBL_MAX, 5e-324},
                                                    {"zero", 0.0, -DBL_MAX},
                                                    {"треть", 1.0 / 3, 1e22}});
    testsupport::testSession().open(file.location(), stock::kTableName)->remove(2, {});
    testsupport::TableLocation server(engine::PgDriver::kName);
    testsupport::TableLocation back(engine::SqliteDriver::kName);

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
    testsupport::TableLocation file(engine::SqliteDriver::kName);
    // Not UTF-8: a table file takes it, the server refuses it.
    testsupport::createGoodsTable(file.location(), {{"Гвозди", 1, 2}, {"bad\xFF", 1, 2}});
    testsupport::TableLocation server(engine::PgDriver::kName);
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

namespace {

// The journal through sklad-admin: every line, one record's, from a date on, to CSV; pruned
// lines go and the pruning says so; a date that is none is a usage error.
TEST(SkladAdmin, historyShowsTheJournalAndPruneTakesOldLinesAway)
{
    testsupport::TableLocation file(engine::SqliteDriver::kName);
    testsupport::createGoodsTable(file.location(), {{"Гвозди", 2.5, 10}, {"Болты", 4, 3}});
    auto table = testsupport::testSession().open(file.location(), stock::kTableName);
    table->update(2, {{2, 4.0}}, {{2, 6.0}});
    table->update(1, {{3, 10.0}}, {{3, 12.5}});
    table.reset();
    const std::string dir = file.directory();
    const auto fields = [](const std::string& line) {
        std::vector<std::string> cells;
        std::istringstream split(line);
        for (std::string cell; std::getline(split, cell, '\t');) {
            cells.push_back(cell);
        }
        return cells;
    };
    const auto lines = [](const std::string& text) {
        std::vector<std::string> all;
        std::istringstream split(text);
        for (std::string line; std::getline(split, line);) {
            all.push_back(line);
        }
        return all;
    };

    const Outcome all = admin({"history", dir});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    const std::vector<std::string> printed = lines(all.out);
    ASSERT_EQ(printed.size(), 3u) << all.out;
    const std::vector<std::string> kol = fields(printed[1]);
    ASSERT_EQ(kol.size(), 8u) << printed[1];
    EXPECT_EQ(std::vector<std::string>(kol.begin() + 3, kol.end()),
              (std::vector<std::string>{"2", "update", "Kol", "4", "6"}));
    EXPECT_NE(kol[2].find('@'), std::string::npos) << "who: " << kol[2];

    const Outcome one = admin({"history", dir, "--record", "1"});
    EXPECT_EQ(lines(one.out).size(), 1u) << one.out;
    EXPECT_EQ(fields(lines(one.out).at(0)).at(5), "Cena");
    EXPECT_EQ(lines(admin({"history", dir, "--since", "2999-01-01"}).out).size(), 0u);

    const std::string csv = dir + "/journal.csv";
    EXPECT_EQ(admin({"history", dir, "--csv", csv}).out, "Exported 3 journal lines to " + csv + "\n");
    std::ifstream written(csv);
    std::string header;
    std::getline(written, header);
    EXPECT_EQ(header, "entry,at,who,record,kind,field,old_value,new_value\r");

    const Outcome pruned = admin({"prune", dir, "--before", "2999-01-01"});
    EXPECT_EQ(pruned.out, "Pruned 3 journal lines from before 2999-01-01 in " + dir + "/Sklad.DB\n") << pruned.err;
    const std::vector<std::string> left = lines(admin({"history", dir}).out);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(fields(left[0]).at(4), "prune");

    const Outcome wrong = admin({"prune", dir, "--before", "yesterday"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.err.rfind("sklad-admin: --before takes a date in UTC, YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ\n"
                              "Usage: sklad-admin prune TABLE --before DATE\n",
                              0),
              0u)
        << wrong.err;
}

// Rights through sklad-admin: granted to a login alone (a second grant replaces the first), listed
// beside the administrator who made the table, revoked; a right of no such name is a usage error,
// and a table file, which follows its file's permissions, has none to grant.
TEST(SkladAdmin, rightsAreGrantedListedAndRevokedOnAServer)
{
    testsupport::TableLocation server(engine::PgDriver::kName);
    const std::string table = server.location().address;
    ASSERT_EQ(admin({"demo", table}).exitCode, 0);
    const std::string clerk = "admin_clerk_" + std::to_string(::getpid());
    engine::PgConnection(testsupport::testServerUri(), {}).runScript("CREATE ROLE " + clerk + " LOGIN");

    EXPECT_EQ(admin({"grant", table, clerk, "количество"}).out,
              "Granted " + clerk + " the right количество on " + table + "\n");
    EXPECT_EQ(admin({"rights", table}).out, clerk + " количество\nsklad администратор\n");
    admin({"grant", table, clerk, "товары"});
    EXPECT_EQ(admin({"rights", table}).out, clerk + " товары\nsklad администратор\n");
    EXPECT_EQ(admin({"revoke", table, clerk}).out, "Revoked every right of " + clerk + " on " + table + "\n");
    EXPECT_EQ(admin({"rights", table}).out, "sklad администратор\n");

    const Outcome unknown = admin({"grant", table, clerk, "всё"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err.rfind("sklad-admin: RIGHT is one of просмотр, количество, товары, администратор\n", 0), 0u)
        << unknown.err;
    testsupport::TableLocation file(engine::SqliteDriver::kName);
    testsupport::createGoodsTable(file.location(), {});
    const Outcome onFile = admin({"grant", file.directory(), clerk, "просмотр"});
    EXPECT_EQ(onFile.exitCode, 1);
    EXPECT_NE(onFile.err.find("a table file follows its file's permissions"), std::string::npos) << onFile.err;
    engine::PgConnection(testsupport::testServerUri(), {}).runScript("DROP ROLE " + clerk);
}

// find prints the matches as the window lists them; check tells a damaged name index, and
// check --repair builds it again and says so.
TEST(SkladAdmin, findPrintsMatchesAndCheckRepairsTheNameIndex)
{
    testsupport::TableLocation file(engine::SqliteDriver::kName);
    testsupport::createGoodsTable(file.location(), {{"Болты М8", 1, 2}, {"Гвозди", 3, 4}, {"Шайбы м8", 5, 6}});
    const std::string dir = file.directory();
    EXPECT_EQ(admin({"find", dir, "М8"}).out, "1\tБолты М8\n3\tШайбы м8\n");
    EXPECT_EQ(admin({"find", dir, "возд"}).out, "2\tГвозди\n");
    EXPECT_EQ(admin({"find", dir, "8"}).out, "");

    const std::string sql = "DROP TABLE \"records.starts\"";
    ASSERT_EQ(std::system(("sqlite3 " + dir + "/Sklad.DB '" + sql + "'").c_str()), 0);
    const Outcome damaged = admin({"check", dir});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.err.find("records.starts is missing"), std::string::npos) << damaged.err;
    const Outcome repaired = admin({"check", dir, "--repair"});
    EXPECT_EQ(repaired.exitCode, 0) << repaired.err;
    EXPECT_NE(repaired.out.find("building the name index again"), std::string::npos) << repaired.out;
    EXPECT_EQ(admin({"check", dir}).exitCode, 0);
    EXPECT_EQ(admin({"find", dir, "м"}).out, "1\tБолты М8\n3\tШайбы м8\n");
}

}  // namespace
