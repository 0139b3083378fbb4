// sklad-admin: the storage engine's administrator. Defines aliases; creates, checks, exports,
// imports, backs up and restores goods tables. Exit status 0 on success, 1 when the command
// failed (one line on standard error naming the file), 2 on a usage error.
#include "goodscsv.h"
#include "tablecopy.h"

#include <engine/aliases.h>
#include <engine/engineerror.h>
#include <engine/session.h>
#include <stock/demogoods.h>
#include <stock/goodsschema.h>

#include <strings.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

const char* const kHelp =
    "Usage: sklad-admin COMMAND [ARGUMENT...] [OPTION...]\n"
    "\n"
    "Commands:\n"
    "  alias                    list the defined aliases\n"
    "  alias NAME LOCATION      define or replace an alias: a directory of table files, or a\n"
    "                           database on a PostgreSQL server (postgresql://host:port/dbname)\n"
    "  create TABLE             create an empty goods table (its directory must exist)\n"
    "  demo TABLE               create a goods table holding about twenty demo goods\n"
    "  check TABLE              check a table through and through\n"
    "  export TABLE FILE.csv    write every product to a CSV file\n"
    "  import FILE.csv TABLE    add the products of a CSV file: all of them, or none\n"
    "  backup TABLE FILE        copy the table into a new file, also while programs use it\n"
    "  restore FILE TABLE       put a backup in place of the table, unless a program has it open\n"
    "  copy TABLE TABLE         copy every product with its number into another table, made when\n"
    "                           missing and otherwise empty: all of them, or none\n"
    "\n"
    "TABLE is an alias name, a directory holding Sklad.DB, the path of a table file, or a server\n"
    "address (postgresql://host:port/dbname). Server passwords go in ~/.pgpass or PGPASSWORD.\n"
    "\n"
    "Options:\n"
    "  --semicolon   with export and import: ';' between fields and ',' before fractions\n"
    "  --bom         with export: begin the file with a UTF-8 byte-order mark\n"
    "  -h, --help    show this help and exit\n"
    "  --version     show the version and exit\n";

// A command line that cannot be carried out as written.
struct UsageError {
    std::string what;
};

// A command that failed: the file it concerns and what went wrong, on one line.
struct Failure {
    std::string subject;
    std::string what;
};

struct Arguments {
    std::string command;
    std::vector<std::string> operands;
    std::map<std::string, bool> options;

    bool has(const std::string& option) const { return options.count(option) != 0; }
};

Arguments parse(const std::vector<std::string>& words)
{
    static const char* const kKnown[] = {"--semicolon", "--bom", "--help", "-h", "--version"};
    Arguments arguments;
    for (const std::string& word : words) {
        if (word.size() > 1 && word[0] == '-') {
            if (std::find(std::begin(kKnown), std::end(kKnown), word) == std::end(kKnown)) {
                throw UsageError{"unknown option " + word};
            }
            arguments.options[word == "-h" ? "--help" : word] = true;
        } else if (arguments.command.empty()) {
            arguments.command = word;
        } else {
            arguments.operands.push_back(word);
        }
    }
    return arguments;
}

// A table as the user names it.
struct TableAt {
    engine::Location location;
    std::string tableName;
    std::string shown;  // how failures name it
};

TableAt tableAt(const std::string& name)
{
    for (const auto& [alias, location] : engine::AliasRegistry().aliases()) {
        if (strcasecmp(alias.c_str(), name.c_str()) == 0) {
            const engine::Location at = engine::Location::parse(location);
            const std::string shown = at.driver == engine::Location::kSqlite
                                          ? (fs::path(at.address) / stock::kTableName).string()
                                          : at.text();
            return {at, stock::kTableName, shown};
        }
    }
    const engine::Location server = engine::Location::parse(name);
    if (server.driver == engine::Location::kPostgresql) {
        return {server, stock::kTableName, server.text()};
    }
    const fs::path path = fs::absolute(name).lexically_normal();
    std::error_code error;
    if (fs::is_regular_file(path, error)) {
        return {{engine::Location::kSqlite, path.parent_path().string()}, path.filename().string(), path.string()};
    }
    return {{engine::Location::kSqlite, path.string()}, stock::kTableName, (path / stock::kTableName).string()};
}

// The error's first line, with the storage's detail when it gives one; the other context lines
// name what the failure line names already.
std::string oneLine(const std::exception& error)
{
    const std::string text = error.what();
    std::string line = text.substr(0, text.find('\n'));
    const auto detail = text.find("\nDetail: ");
    if (detail != std::string::npos) {
        const auto start = detail + 9;
        line += " (" + text.substr(start, text.find('\n', start) - start) + ")";
    }
    return line;
}

// Runs `work`, turning an error into a failure about `subject`.
template <class Work>
void about(const std::string& subject, Work work)
{
    try {
        work();
    } catch (const std::exception& error) {
        throw Failure{subject, oneLine(error)};
    }
}

void expectOperands(const Arguments& arguments, std::size_t count)
{
    if (arguments.operands.size() != count) {
        throw UsageError{"'" + arguments.command + "' takes " + std::to_string(count) + " argument"
                         + (count == 1 ? "" : "s")};
    }
}

std::string products(std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " product" : " products");
}

CsvDialect dialectOf(const Arguments& arguments)
{
    CsvDialect dialect = arguments.has("--semicolon") ? CsvDialect::semicolons() : CsvDialect{};
    dialect.byteOrderMark = arguments.has("--bom");
    return dialect;
}

void runAlias(const Arguments& arguments)
{
    engine::AliasRegistry registry;
    if (arguments.operands.empty()) {
        for (const auto& [name, location] : registry.aliases()) {
            std::cout << name << '=' << location << '\n';
        }
        return;
    }
    expectOperands(arguments, 2);
    engine::Location location = engine::Location::parse(arguments.operands[1]);
    if (location.driver == engine::Location::kSqlite) {
        location.address = fs::absolute(location.address).lexically_normal().string();
    }
    about(registry.filePath(), [&] { registry.define(arguments.operands[0], location); });
    std::cout << arguments.operands[0] << '=' << location.text() << '\n';
}

void runCreate(const Arguments& arguments, bool withDemoGoods)
{
    expectOperands(arguments, 1);
    const TableAt table = tableAt(arguments.operands[0]);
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

void runCheck(const Arguments& arguments)
{
    expectOperands(arguments, 1);
    const TableAt table = tableAt(arguments.operands[0]);
    about(table.shown, [&] { engine::standardSession().check(table.location, table.tableName); });
    std::cout << table.shown << ": ok\n";
}

void runExport(const Arguments& arguments)
{
    expectOperands(arguments, 2);
    const TableAt table = tableAt(arguments.operands[0]);
    const std::string& file = arguments.operands[1];
    std::unique_ptr<engine::StoredTable> stored;
    about(table.shown, [&] { stored = engine::standardSession().open(table.location, table.tableName); });
    std::uint64_t count = 0;
    about(file, [&] { count = exportGoods(*stored, file, dialectOf(arguments)); });
    std::cout << "Exported " << products(count) << " to " << file << '\n';
}

void runImport(const Arguments& arguments)
{
    expectOperands(arguments, 2);
    const std::string& file = arguments.operands[0];
    const TableAt table = tableAt(arguments.operands[1]);
    std::unique_ptr<engine::StoredTable> stored;
    about(table.shown, [&] { stored = engine::standardSession().open(table.location, table.tableName); });
    std::uint64_t count = 0;
    try {
        count = importGoods(file, *stored, dialectOf(arguments));
    } catch (const CsvError& error) {
        throw Failure{file, error.what()};
    } catch (const std::exception& error) {
        throw Failure{table.shown, oneLine(error)};
    }
    std::cout << "Imported " << products(count) << " into " << table.shown << '\n';
}

void runBackup(const Arguments& arguments)
{
    expectOperands(arguments, 2);
    const TableAt table = tableAt(arguments.operands[0]);
    const std::string file = fs::absolute(arguments.operands[1]).string();
    about(file, [&] { engine::standardSession().backup(table.location, table.tableName, file); });
    std::cout << "Backed up " << table.shown << " to " << file << '\n';
}

void runRestore(const Arguments& arguments)
{
    expectOperands(arguments, 2);
    const std::string file = fs::absolute(arguments.operands[0]).string();
    const TableAt table = tableAt(arguments.operands[1]);
    about(table.shown, [&] { engine::standardSession().restore(file, table.location, table.tableName); });
    std::cout << "Restored " << table.shown << " from " << file << '\n';
}

void runCopy(const Arguments& arguments)
{
    expectOperands(arguments, 2);
    const TableAt from = tableAt(arguments.operands[0]);
    const TableAt to = tableAt(arguments.operands[1]);
    engine::Session& session = engine::standardSession();
    std::unique_ptr<engine::StoredTable> source;
    about(from.shown, [&] { source = session.open(from.location, from.tableName); });
    std::uint64_t count = 0;
    about(to.shown, [&] { count = copyTable(session, *source, {to.location, to.tableName}); });
    std::cout << "Copied " << products(count) << " from " << from.shown << " to " << to.shown << '\n';
}

void run(const Arguments& arguments)
{
    static const std::map<std::string, std::function<void(const Arguments&)>> kCommands = {
        {"alias", runAlias},
        {"create", [](const Arguments& a) { runCreate(a, false); }},
        {"demo", [](const Arguments& a) { runCreate(a, true); }},
        {"check", runCheck},
        {"export", runExport},
        {"import", runImport},
        {"backup", runBackup},
        {"restore", runRestore},
        {"copy", runCopy},
    };
    if (arguments.command.empty()) {
        throw UsageError{"no command given"};
    }
    const auto command = kCommands.find(arguments.command);
    if (command == kCommands.end()) {
        throw UsageError{"unknown command '" + arguments.command + "'"};
    }
    command->second(arguments);
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const Arguments arguments = parse(std::vector<std::string>(argv + 1, argv + argc));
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
        std::cerr << "sklad-admin: " << error.what << "\nTry 'sklad-admin --help' for more information.\n";
        return kUsageError;
    } catch (const Failure& failure) {
        std::cerr << "sklad-admin: " << failure.subject << ": " << failure.what << '\n';
        return kFailed;
    }
}
