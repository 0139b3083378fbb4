// sklad-admin: the storage engine's administrator. Defines aliases; creates, checks, exports,
// imports, receives deliveries into, backs up and restores goods tables. Exit status 0 on
// success, 1 when the command failed (one line on standard error naming the alias, table or file
// at fault), 2 on a usage error (with the command's usage line when a command was named).
#include "adminargs.h"
#include "admintables.h"
#include "goodscsv.h"
#include "goodsimport.h"
#include "goodsreceive.h"
#include "goodsreport.h"
#include "goodsxlsx.h"
#include "journalcommands.h"
#include "progressbar.h"
#include "tablecopy.h"
#include "terminaltext.h"

#include <dataset/numberformat.h>
#include <dataset/regionalsettings.h>
#include <engine/addresspassword.h>
#include <engine/aliases.h>
#include <engine/engineerror.h>
#include <engine/freshfile.h>
#include <engine/namesearch.h>
#include <engine/session.h>
#include <stock/demogoods.h>
#include <stock/goodsschema.h>

#include <QGuiApplication>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFailed = 1;
constexpr int kUsageError = 2;
// These forms are constants because each is used twice: in the command table below and in the
// usage errors that the command throws itself.
const std::string kExportForm = "export TABLE FILE [--semicolon] [--bom] [--force]";
const std::string kHistoryForm = "history TABLE [--record N] [--since DATE] [--csv FILE [--force]]";
const std::string kPruneForm = "prune TABLE --before DATE";
const std::string kGrantForm = "grant TABLE ROLE RIGHT";
const std::string kReportForm =
    "report TABLE FILE [--order number|name|price] [--names FROM TO | --prices FROM TO] [--force]";

std::string products(std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " product" : " products");
}

// The user's number and currency conventions. The C library goes back to the C locale after
// reading them, so that nothing the tool writes follows the locale by accident.
dataset::RegionalSettings userConventions()
{
    std::setlocale(LC_ALL, "");
    // Has to come before the second setlocale, or it would read the conventions of the C locale
    // instead of the user's.
    const dataset::RegionalSettings conventions = dataset::RegionalSettings::fromLocale();
    std::setlocale(LC_ALL, "C");
    return conventions;
}

// Only the extension decides, in any letter case: "Goods.XLSX" is a workbook, "goods.xlsx.csv" is
// not.
bool isWorkbook(const std::string& file)
{
    std::string extension = fs::path(file).extension().string();
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF, and a signed char holds bytes outside ASCII as negative numbers.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return extension == ".xlsx";
}

// Runs `work` on a table; an engine error names the table, any other the file.
template <class Work>
void onTableAndFile(const TableAt& table, const std::string& file, Work work)
{
    // Handlers are tried in order, so the one for EngineError has to stand first: the general one
    // would also take an engine error derived from std::exception and name the file instead of the
    // table.
    try {
        work();
    } catch (const engine::EngineError& error) {
        throw Failure{table.shown, oneLine(error)};
    } catch (const std::exception& error) {
        throw Failure{file, oneLine(error)};
    }
}

// Writes the file at `path` by `write` through a fresh file that takes the name once whole. A file
// of that name stays unless --force was given; a link there is replaced, never written through.
engine::FreshFile::Existing existingFile(const Arguments& arguments)
{
    // Both the early test in refuseExisting and the final placing ask here, so they follow the
    // same rule.
    return arguments.has("--force") ? engine::FreshFile::Existing::Replace : engine::FreshFile::Existing::Refuse;
}

// Told before any work: the rename into place refuses such a file all the same.
void refuseExisting(const Arguments& arguments, const std::string& path)
{
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as an
    // existing file. The overload with an error code keeps a failed look from throwing.
    if (existingFile(arguments) == engine::FreshFile::Existing::Refuse && fs::exists(fs::symlink_status(path, error))) {
        throw engine::FileWriteError(std::string(engine::kExistsText) + " (--force replaces it)");
    }
}

// The count is what `write` returns. An exception from `write` skips place(), so only a file
// written to its end is given the name.
template <class Write>
std::uint64_t writtenFile(const Arguments& arguments, const std::string& path, Write write)
{
    refuseExisting(arguments, path);
    engine::FreshFile file(path);
    const std::uint64_t count = write(file);
    file.place(existingFile(arguments));
    return count;
}

// How import and receive read their file: --semicolon, --sheet.
GoodsFileOptions fileOptions(const Arguments& arguments)
{
    GoodsFileOptions options;
    // Without --semicolon the separator stays unset instead of becoming a comma, so nothing is
    // forced on the reader.
    options.separator = arguments.has("--semicolon") ? std::optional<char>(';') : std::nullopt;
    options.sheet = arguments.value("--sheet");
    return options;
}

// Lists the aliases when no operands are given and defines one when there are two. The command
// table allows only these two counts, so operands[1] exists past the early return.
void runAlias(const Arguments& arguments)
{
    engine::AliasRegistry registry;
    if (arguments.operands.empty()) {
        for (const auto& [name, location] : registry.aliases()) {
            std::cout << terminalText(name) << '=' << terminalText(engine::withoutPassword(location)) << '\n';
        }
        return;
    }
    engine::Location location;
    // An error names the location as its subject, so the password is taken out of that text first;
    // locationOf still gets the location in full.
    about(engine::withoutPassword(arguments.operands[1]),
          [&] { location = engine::standardSession().locationOf(arguments.operands[1]); });
    // A folder is stored as an absolute path, so the alias means the same place whatever directory
    // a program starts in: "../goods" given in /srv/shop becomes /srv/goods. An address that does
    // not keep files is no path and stays as locationOf returned it.
    if (engine::standardSession().keepsFiles(location)) {
        location.address = fs::absolute(location.address).lexically_normal().string();
    }
    about(arguments.operands[0], [&] { registry.define(arguments.operands[0], location); });
    std::cout << arguments.operands[0] << '=' << location.address << '\n';
}

// Serves both `create` and `demo`; the flag chooses between a table made from the bare goods
// columns and indexes and one made by createDemoTable.
void runCreate(const Arguments& arguments, bool withDemoGoods)
{
    const TableAt table = tableAt(engine::standardSession(), arguments.operands[0]);
    // Only the folder has to exist, since the table is about to be made.
    requireFolder(table);
    about(table.shown, [&] {
        engine::Session& session = engine::standardSession();
        if (withDemoGoods) {
            stock::createDemoTable(session, table.location, table.tableName);
        } else {
            session.create(table.location, table.tableName, stock::goodsColumns(), stock::goodsIndexes());
        }
    });
    std::cout << "Created " << table.shown << '\n';
}

// With --repair, a name index found missing or damaged is made again from the rows, and the
// table checked once more.
void runCheck(const Arguments& arguments)
{
    const TableAt table = tableAt(engine::standardSession(), arguments.operands[0]);
    requireTable(table);
    engine::Session& session = engine::standardSession();
    if (arguments.has("--repair")) {
        // This first check only finds out whether a repair is called for: when it passes, nothing
        // is rebuilt. After a repair the check below runs again, and its result is the one
        // reported. A repair that fails ends the command through about.
        try {
            session.check(table.location, table.tableName);
        } catch (const engine::EngineError& failure) {
            std::cout << table.shown << ": " << oneLine(failure) << "; building the name index again\n";
            about(table.shown, [&] { session.repairNameIndex(table.location, table.tableName); });
        }
    }
    try {
        session.check(table.location, table.tableName);
    } catch (const engine::EngineError& error) {
        // The single faults are listed only for a damaged table; main prints them indented under
        // the failure's line. Any other error has its one line and an empty list.
        throw Failure{table.shown, oneLine(error),
                      error.code() == engine::kTableDamaged ? faultLines(error) : std::vector<std::string>()};
    }
    std::cout << table.shown << ": ok\n";
}

// Opens a table for the commands that work on its rows or journal, after making sure that it
// exists. The caller owns the result and must keep it while using references to its columns or
// indexes.
std::unique_ptr<engine::StoredTable> opened(const TableAt& table)
{
    requireTable(table);
    std::unique_ptr<engine::StoredTable> stored;
    about(table.shown, [&] { stored = engine::standardSession().open(table.location, table.tableName); });
    return stored;
}

// Every product whose name holds the text (as the program's "Найти…" finds them), in article
// order: its number and name a line.
void runFind(const Arguments& arguments)
{
    const TableAt table = tableAt(engine::standardSession(), arguments.operands[0]);
    // When no search can be made of the text, the command prints nothing and still succeeds. The
    // table is opened all the same, so a missing one is reported in either case.
    const std::optional<engine::NameSearch> search = engine::nameSearchOf(arguments.operands[1]);
    const auto stored = opened(table);
    engine::NameMatches matches;
    if (search) {
        // The largest int, 2147483647 where int has 32 bits, serves as "no limit" for both numbers
        // passed to findNames.
        constexpr std::int64_t kAll = std::numeric_limits<int>::max();
        about(table.shown, [&] { matches = stored->findNames(stored->indexes().front(), *search, kAll, kAll); });
    }
    const engine::ColumnDef* name = engine::searchColumnOf(stored->columns());
    // searchColumnOf gives a pointer into the array of columns, so its distance from the start is
    // the column's position, which is also the position of its value in a row: a pointer to the
    // second column gives 1. Both calls to columns() must refer to the same array for this to
    // hold.
    const auto at = static_cast<std::size_t>(name - stored->columns().data());
    for (const engine::Row& row : matches.rows) {
        // get_if gives null for a value that is not text; such a row is printed with an empty
        // name.
        const auto* text = std::get_if<std::string>(&row.values.at(at));
        std::cout << row.number << '\t' << (text != nullptr ? *text : std::string()) << '\n';
    }
}

void runExport(const Arguments& arguments)
{
    const std::string& file = arguments.operands[1];
    // Tested before the table is looked for, so a wrong mix of options ends with the usage error
    // even when the table is missing too.
    if (isWorkbook(file) && (arguments.has("--semicolon") || arguments.has("--bom"))) {
        throw UsageError{"--semicolon and --bom are for CSV files, not workbooks", "sklad-admin " + kExportForm};
    }
    const TableAt table = tableAt(engine::standardSession(), arguments.operands[0]);
    const auto stored = opened(table);
    std::uint64_t count = 0;
    onTableAndFile(table, file, [&] {
        // The return type of this lambda is deduced, so exportWorkbook and exportGoods must return
        // the same type. Whichever count it returns comes back through writtenFile.
        count = writtenFile(arguments, file, [&](engine::FreshFile& to) {
            if (isWorkbook(file)) {
                return exportWorkbook(*stored, to, userConventions());
            }
            CsvDialect dialect = arguments.has("--semicolon") ? CsvDialect::semicolons() : CsvDialect{};
            dialect.byteOrderMark = arguments.has("--bom");
            return exportGoods(*stored, to, dialect);
        });
    });
    std::cout << "Exported " << products(count) << " to " << file << '\n';
}

void runImport(const Arguments& arguments)
{
    // import and receive take FILE before TABLE, the other way round from export.
    const std::string& file = arguments.operands[0];
    const TableAt table = tableAt(engine::standardSession(), arguments.operands[1]);
    const auto stored = opened(table);
    std::uint64_t count = 0;
    onTableAndFile(table, file, [&] {
        // The bar lives inside the lambda so that its destructor ends the drawn line before the
        // result or an error is printed: leaving the lambda by an exception destroys it too. It
        // also outlives the callback's use in the import.
        ProgressBar bar;
        count = importGoods(file, *stored, fileOptions(arguments), userConventions(), bar.report());
    });
    std::cout << "Imported " << products(count) << " into " << table.shown << '\n';
}

// A delivery's rows are all checked before any is booked.
void runReceive(const Arguments& arguments)
{
    const std::string& file = arguments.operands[0];
    const TableAt table = tableAt(engine::standardSession(), arguments.operands[1]);
    const auto stored = opened(table);
    Delivery delivery;
    onTableAndFile(table, file, [&] {
        // Inside the lambda for the same reason as in runImport: the bar's line is ended before
        // anything else is printed.
        ProgressBar bar;
        delivery = receiveGoods(file, *stored, fileOptions(arguments), userConventions(), bar.report());
    });
    std::cout << "Received " << products(delivery.products) << " (" << delivery.added << " new) into " << table.shown
              << '\n';
}

void runBackup(const Arguments& arguments)
{
    const TableAt table = tableAt(engine::standardSession(), arguments.operands[0]);
    const std::string file = fs::absolute(arguments.operands[1]).string();
    requireTable(table);
    // Here about names the backup file, so an error in reading the table is also told under the
    // file's name.
    about(file, [&] {
        // Stops before any copying and adds the hint about --force. backup() is given the same
        // rule, which covers a file that appears in the meantime.
        refuseExisting(arguments, file);
        engine::standardSession().backup(table.location, table.tableName, file, existingFile(arguments));
    });
    std::cout << "Backed up " << table.shown << " to " << file << '\n';
}

// The backup is checked through first: a damaged one never replaces the table.
void runRestore(const Arguments& arguments)
{
    const std::string file = fs::absolute(arguments.operands[0]).lexically_normal().string();
    const TableAt table = tableAt(engine::standardSession(), arguments.operands[1]);
    // The table itself need not exist, so a lost one can be brought back from its backup.
    requireFolder(table);
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        throw Failure{file, "No such file"};
    }
    // equivalent compares the files themselves and not their paths, so the table is recognised
    // through another link or spelling as well. It gives false when the table does not exist yet.
    // isFile() is asked first, so path() is used only for a table kept in a file.
    if (table.isFile() && fs::equivalent(file, table.path(), error)) {
        throw Failure{file, "This is the table itself: a table is restored from a backup of it"};
    }
    about(file, [&] {
        engine::Session& session = engine::standardSession();
        // The backup is checked as a table in its own right, with its folder as the location and
        // its file name as the table: "/bak/goods.db" is split into "/bak" and "goods.db". An
        // error here names the backup, while one in the restore below names the table.
        session.check(session.locationOf(fs::absolute(file).parent_path().string()),
                      fs::path(file).filename().string());
    });
    about(table.shown, [&] { engine::standardSession().restore(file, table.location, table.tableName); });
    std::cout << "Restored " << table.shown << " from " << file << '\n';
}

void runCopy(const Arguments& arguments)
{
    const TableAt from = tableAt(engine::standardSession(), arguments.operands[0]);
    const TableAt to = tableAt(engine::standardSession(), arguments.operands[1]);
    const auto source = opened(from);
    // The source has to exist and is already open at this point; for the target a folder is
    // enough.
    requireFolder(to);
    std::uint64_t count = 0;
    // Errors during the copy are told under the target's name, those in opening the source under
    // its own.
    about(to.shown, [&] { count = copyTable(engine::standardSession(), *source, {to.location, to.tableName}); });
    std::cout << "Copied " << products(count) << " from " << from.shown << " to " << to.shown << '\n';
}

// A time given with --since or --before; a usage error for anything else.
std::string journalTime(const Arguments& arguments, const std::string& option, const std::string& usage)
{
    const std::string time = arguments.value(option);
    // "2026-12-01" passes; "01.12.2026" ends the command with the usage line of the caller, which
    // hands it in because history and prune share this function.
    if (!isJournalTime(time)) {
        throw UsageError{option + " takes a date in UTC, YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ", usage};
    }
    return time;
}

void runHistory(const Arguments& arguments)
{
    const std::string usage = "sklad-admin " + kHistoryForm;
    engine::JournalQuery query;
    if (arguments.has("--record")) {
        const std::string record = arguments.value("--record");
        // stoll would also accept a sign or leading spaces, so anything but digits is refused
        // first. With at most 18 digits the number fits in 64 bits, whose signed maximum
        // 9223372036854775807 has 19, so the conversion cannot overflow.
        if (record.empty() || record.find_first_not_of("0123456789") != std::string::npos || record.size() > 18) {
            throw UsageError{"--record takes an article number", usage};
        }
        query.record = std::stoll(record);
    }
    if (arguments.has("--since")) {
        query.since = journalTime(arguments, "--since", usage);
    }
    const TableAt table = tableAt(engine::standardSession(), arguments.operands[0]);
    const auto stored = opened(table);
    // Asked before either kind of output, so no CSV file is begun for a table without a journal.
    if (!stored->hasJournal()) {
        throw Failure{table.shown, "The table has no journal (a table file gets one when a program opens it to write)"};
    }
    if (!arguments.has("--csv")) {
        about(table.shown, [&] { printHistory(*stored, query, std::cout); });
        return;
    }
    const std::string file = arguments.value("--csv");
    std::uint64_t count = 0;
    onTableAndFile(table, file, [&] {
        count = writtenFile(arguments, file, [&](engine::FreshFile& to) { return exportHistory(*stored, query, to); });
    });
    std::cout << "Exported " << count << " journal lines to " << file << '\n';
}

void runPrune(const Arguments& arguments)
{
    // Checked before the table is opened, so a mistyped time prunes nothing.
    const std::string before = journalTime(arguments, "--before", "sklad-admin " + kPruneForm);
    const TableAt table = tableAt(engine::standardSession(), arguments.operands[0]);
    const auto stored = opened(table);
    std::int64_t pruned = 0;
    about(table.shown, [&] { pruned = stored->pruneJournal(before); });
    std::cout << "Pruned " << pruned << " journal lines from before " << before << " in " << table.shown << '\n';
}

// A right as the command line names it; a usage error for any other word.
engine::Right rightOf(const std::string& word)
{
    const std::optional<engine::Right> right = engine::rightNamed(word);
    if (!right) {
        // The words listed here have to be kept in step with those that rightNamed accepts.
        throw UsageError{"RIGHT is one of просмотр, количество, товары, администратор", "sklad-admin " + kGrantForm};
    }
    return *right;
}

// grant, revoke and rights go through the session and do not open the table or call requireTable.
// An error the session throws is tied to the table's name by about.
void runGrant(const Arguments& arguments)
{
    // Read first, so an unknown word is a usage error whatever the state of the table.
    const engine::Right right = rightOf(arguments.operands[2]);
    const TableAt table = tableAt(engine::standardSession(), arguments.operands[0]);
    const std::string& login = arguments.operands[1];
    about(table.shown, [&] { engine::standardSession().grant(table.location, table.tableName, login, right); });
    std::cout << "Granted " << login << " the right " << engine::rightName(right) << " on " << table.shown << '\n';
}

void runRevoke(const Arguments& arguments)
{
    const TableAt table = tableAt(engine::standardSession(), arguments.operands[0]);
    const std::string& login = arguments.operands[1];
    about(table.shown, [&] { engine::standardSession().revoke(table.location, table.tableName, login); });
    std::cout << "Revoked every right of " << login << " on " << table.shown << '\n';
}

void runRights(const Arguments& arguments)
{
    const TableAt table = tableAt(engine::standardSession(), arguments.operands[0]);
    // The loop stands inside about because the call that may throw is its range.
    about(table.shown, [&] {
        for (const auto& [role, right] : engine::standardSession().rights(table.location, table.tableName)) {
            std::cout << role << ' ' << engine::rightName(right) << '\n';
        }
    });
}

// The ordering and range given to report; a usage error for a choice it does not know.
ReportRequest reportRequest(const Arguments& arguments)
{
    const std::string usage = "sklad-admin " + kReportForm;
    // Turns the words of the command line into the field names that reportGoods looks up an index
    // by: "price" becomes "Cena". Without --order or a range the request keeps its default,
    // "Number".
    static const std::map<std::string, std::string> kOrderFields = {
        {"number", "Number"}, {"name", "Name"}, {"price", "Cena"}};
    ReportRequest request;
    if (arguments.has("--order")) {
        const auto field = kOrderFields.find(arguments.value("--order"));
        if (field == kOrderFields.end()) {
            throw UsageError{"--order takes number, name or price", usage};
        }
        request.orderField = field->second;
    }
    if (arguments.has("--names") && arguments.has("--prices")) {
        throw UsageError{"--names and --prices cannot be given together", usage};
    }
    // At most one of the two options is present here, as both together have been refused above. A
    // range brings its own order: --prices 10 20 gives the bounds "10" and "20" and the field
    // Cena. Adding --order price changes nothing, while --order name is refused.
    for (const auto& [option, field] : {std::pair{"--names", "Name"}, std::pair{"--prices", "Cena"}}) {
        if (arguments.has(option)) {
            const auto bounds = arguments.values(option);
            const bool prices = std::string(option) == "--prices";
            for (const std::string& bound : bounds) {
                // Tested here so that a bad price is a usage error before the table is opened.
                // boundOf reads the same text again later, by the same system() settings, so the
                // two agree on what a price is. Names are taken as they are.
                if (prices
                    && !dataset::parseCurrency(QString::fromStdString(bound), dataset::RegionalSettings::system())) {
                    throw UsageError{"'" + bound + "' is not a price", usage};
                }
            }
            if (arguments.has("--order") && request.orderField != field) {
                throw UsageError{std::string(option) + " lists in the order of its field: --order cannot say otherwise",
                                 usage};
            }
            request.range = {bounds.at(0), bounds.at(1)};
            request.orderField = field;
        }
    }
    return request;
}

// Drawing text needs a GUI application: one on the offscreen platform, which needs no display.
// It sets the C library's locale to the user's, which the tool keeps at C. Qt's own notes on
// its setting up (such as a missing XDG_RUNTIME_DIR) are none of the tool's output.
std::unique_ptr<QGuiApplication> offscreenApplication()
{
    // The handler stays in place for the rest of the run, so Qt's messages while the PDF is drawn
    // are dropped too.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static and outlast this function. The closing null pointer is not counted in argc, just as
    // in the arguments of main.
    static int argc = 3;
    static char* argv[] = {const_cast<char*>("sklad-admin"), const_cast<char*>("-platform"),
                           const_cast<char*>("offscreen"), nullptr};
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    // Has to follow the constructor, which would otherwise undo it.
    std::setlocale(LC_ALL, "C");
    return application;
}

void runReport(const Arguments& arguments)
{
    // Has to come before reportRequest, which reads price bounds by RegionalSettings::system(), as
    // boundOf does later. Otherwise the bounds would not be read by the conventions just taken
    // from the user.
    dataset::RegionalSettings::setSystem(userConventions());
    const ReportRequest request = reportRequest(arguments);
    const std::string& file = arguments.operands[1];
    const TableAt table = tableAt(engine::standardSession(), arguments.operands[0]);
    const auto stored = opened(table);
    // Made only after the options and the table have passed, and held to the end of the function
    // because reportGoods needs a QGuiApplication while it draws.
    const auto application = offscreenApplication();
    std::uint64_t count = 0;
    onTableAndFile(table, file, [&] {
        count = writtenFile(arguments, file,
                            [&](engine::FreshFile& to) { return reportGoods(*stored, request, to, table.shown); });
    });
    std::cout << "Listed " << products(count) << " in " << file << '\n';
}

// An entry of the command table: the form that the arguments are tested against, and the function
// that then runs.
struct Command {
    CommandForm form;
    std::function<void(const Arguments&)> run;
};

void run(const Arguments& arguments)
{
    // A form holds the usage line, the operand counts allowed and the options allowed: {"alias
    // [NAME LOCATION]", {0, 2}, {}} takes none or two operands and no option. The functions index
    // their operands without testing how many there are, so a count changed here has to be matched
    // there.
    static const std::map<std::string, Command> kCommands = {
        {"alias", {{"alias [NAME LOCATION]", {0, 2}, {}}, runAlias}},
        {"create", {{"create TABLE", {1}, {}}, [](const Arguments& a) { runCreate(a, false); }}},
        {"demo", {{"demo TABLE", {1}, {}}, [](const Arguments& a) { runCreate(a, true); }}},
        {"check", {{"check TABLE [--repair]", {1}, {"--repair"}}, runCheck}},
        {"find", {{"find TABLE TEXT", {2}, {}}, runFind}},
        {"export", {{kExportForm, {2}, {"--semicolon", "--bom", "--force"}}, runExport}},
        {"import", {{"import FILE TABLE [--semicolon] [--sheet NAME]", {2}, {"--semicolon", "--sheet"}}, runImport}},
        {"receive", {{"receive FILE TABLE [--semicolon] [--sheet NAME]", {2}, {"--semicolon", "--sheet"}}, runReceive}},
        {"backup", {{"backup TABLE FILE [--force]", {2}, {"--force"}}, runBackup}},
        {"restore", {{"restore FILE TABLE", {2}, {}}, runRestore}},
        {"copy", {{"copy TABLE TABLE", {2}, {}}, runCopy}},
        {"history", {{kHistoryForm, {1}, {"--record", "--since", "--csv", "--force"}}, runHistory}},
        {"prune", {{kPruneForm, {1}, {"--before"}}, runPrune}},
        {"grant", {{kGrantForm, {3}, {}}, runGrant}},
        {"revoke", {{"revoke TABLE ROLE", {2}, {}}, runRevoke}},
        {"rights", {{"rights TABLE", {1}, {}}, runRights}},
        {"report", {{kReportForm, {2}, {"--order", "--names", "--prices", "--force"}}, runReport}},
    };
    if (arguments.command.empty()) {
        // With no known command there is no usage line to show, so it is left empty and main
        // prints only the message and the hint about --help.
        throw UsageError{"no command given", {}};
    }
    const auto command = kCommands.find(arguments.command);
    if (command == kCommands.end()) {
        throw UsageError{"unknown command '" + arguments.command + "'", {}};
    }
    // Must come before the command runs, since the functions rely on the operand counts it has
    // tested.
    checkForm(arguments, command->second.form);
    command->second.run(arguments);
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        // argv[0], the program's name, is left out. Parsing stands inside the try, so a usage
        // error thrown there is reported like one from a command.
        const Arguments arguments = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
        // Both options are answered before run(), so they need no command and nothing tests the
        // operands beside them.
        if (arguments.has("--help")) {
            std::cout << kHelp;
            return 0;
        }
        if (arguments.has("--version")) {
            std::cout << "sklad-admin " << SKLAD_VERSION << '\n';
            return 0;
        }
        run(arguments);
        return 0;
    } catch (const UsageError& error) {
        std::cerr << "sklad-admin: " << error.what << '\n';
        if (!error.usage.empty()) {
            std::cerr << "Usage: " << error.usage << '\n';
        }
        std::cerr << "Try 'sklad-admin --help' for more information.\n";
        return kUsageError;
    } catch (const Failure& failure) {
        // The subject and the details can hold names taken from the command line or from a table,
        // so they pass through terminalText before they reach the terminal.
        std::cerr << "sklad-admin: " << terminalText(failure.subject) << ": " << terminalText(failure.what) << '\n';
        for (const std::string& detail : failure.details) {
            std::cerr << "  " << terminalText(detail) << '\n';
        }
        return kFailed;
    }
}
