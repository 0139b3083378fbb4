// sklad-admin: the storage engine's administrator. Defines aliases and creates, fills and
// checks goods tables; every failure prints a message and exits with a non-zero code.
#include "demogoods.h"

#include <engine/aliases.h>
#include <engine/engineerror.h>
#include <engine/session.h>
#include <stock/goodsschema.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kUsageError = 2;

int usage()
{
    std::cerr << "Usage:\n"
                 "  sklad-admin alias                 list the defined aliases\n"
                 "  sklad-admin alias NAME DIR        define or replace an alias\n"
                 "  sklad-admin create DIR            create an empty goods table in DIR\n"
                 "  sklad-admin demo DIR              create a goods table in DIR filled with demo goods\n"
                 "  sklad-admin check FILE            verify a table file\n";
    return kUsageError;
}

std::string tablePathIn(const std::string& directory)
{
    return (std::filesystem::path(directory) / stock::kTableName).string();
}

void createGoodsTable(const std::string& directory, bool withDemoGoods)
{
    std::filesystem::create_directories(directory);
    const engine::Location location = engine::Location::parse(directory);
    engine::Session& session = engine::standardSession();
    session.create(location, stock::kTableName, stock::goodsColumns(), stock::goodsIndexes());
    if (withDemoGoods) {
        session.open(location, stock::kTableName)->insertAll(demoGoodsRows());
    }
    std::cout << "Created " << tablePathIn(directory) << '\n';
}

int runAlias(const std::vector<std::string>& args)
{
    engine::AliasRegistry registry;
    if (args.empty()) {
        for (const auto& [name, directory] : registry.aliases()) {
            std::cout << name << '=' << directory << '\n';
        }
        return 0;
    }
    if (args.size() != 2) {
        return usage();
    }
    const std::string directory = std::filesystem::absolute(args[1]).lexically_normal().string();
    registry.define(args[0], engine::Location::parse(directory));
    std::cout << args[0] << '=' << directory << '\n';
    return 0;
}

int run(const std::string& command, const std::vector<std::string>& args)
{
    if (command == "alias") {
        return runAlias(args);
    }
    if (args.size() != 1) {
        return usage();
    }
    if (command == "create" || command == "demo") {
        createGoodsTable(args[0], command == "demo");
        return 0;
    }
    if (command == "check") {
        const std::filesystem::path file = std::filesystem::absolute(args[0]);
        engine::standardSession().check(engine::Location::parse(file.parent_path().string()), file.filename().string());
        std::cout << args[0] << ": ok\n";
        return 0;
    }
    return usage();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return usage();
    }
    try {
        return run(argv[1], std::vector<std::string>(argv + 2, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "sklad-admin: " << error.what() << '\n';
        return 1;
    }
}
