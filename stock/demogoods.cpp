#include "demogoods.h"

#include "goodsschema.h"

#include <engine/aliases.h>
#include <engine/engineerror.h>
#include <engine/freshfile.h>
#include <engine/session.h>
#include <engine/userdirectories.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace stock {

namespace {

struct DemoProduct {
    const char* name;
    double kol;
    double cena;
};

constexpr DemoProduct kDemoGoods[] = {
    {"Гвозди", 120.5, 95.0},    {"Шурупы", 48.0, 180.5},     {"Болты М8", 35.25, 210.0}, {"Гайки М8", 30.0, 150.0},
    {"Шайбы", 12.75, 120.0},    {"Цемент", 2500.0, 6.8},     {"Песок", 8000.0, 1.2},     {"Гипс", 640.0, 14.5},
    {"Краска", 75.5, 320.0},    {"Олифа", 40.0, 260.0},      {"Мел", 150.0, 22.0},       {"Известь", 900.0, 9.75},
    {"Клей ПВА", 25.0, 240.0},  {"Проволока", 310.0, 115.0}, {"Ёрш", 3.5, 450.0},        {"Щебень", 12000.0, 0.95},
    {"Электроды", 65.0, 390.0}, {"Скобы", 18.2, 175.0},      {"Дюбели", 22.4, 198.0},    {"Рубероид", 14.0, 530.0},
};

// Where a user's first start is remembered: in the user's configuration folder, not beside the
// table, whose folder going missing (deleted, or a mount point not mounted) is what the note
// must outlive. It names the goods' folder, for a reader of the file.
std::filesystem::path firstStartMarker()
{
    return std::filesystem::path(engine::userConfigDirectory()) / "sklad" / "first-start-done";
}

std::error_code rememberFirstStart(const std::filesystem::path& marker, const std::filesystem::path& directory)
{
    std::error_code error;
    std::filesystem::create_directories(marker.parent_path(), error);
    if (error) {
        return error;
    }
    try {
        engine::FreshFile file(marker.string());
        std::fputs((directory.string() + '\n').c_str(), file.stream());
        file.place(engine::FreshFile::Existing::Replace);
    } catch (const engine::FileWriteError&) {
        return {EIO, std::generic_category()};
    }
    return {};
}

void createDemoTableIn(engine::Session& session, const engine::Location& location)
{
    std::error_code error;
    std::filesystem::create_directories(location.address, error);
    if (error) {
        throw engine::EngineError(engine::kAccessDenied, "Cannot make the folder for the demo goods",
                                  {"Detail: " + error.message(), "Directory: " + location.address});
    }
    createDemoTable(session, location, kTableName);
}

}  // namespace

std::vector<std::vector<engine::Value>> demoGoodsRows()
{
    std::vector<std::vector<engine::Value>> rows;
    for (const DemoProduct& product : kDemoGoods) {
        // The values go by position, in the table's column order, so the blanks at both ends must
        // stay to keep the others in place.
        rows.push_back({{}, std::string(product.name), product.kol, product.cena, {}});
    }
    return rows;
}

void createDemoTable(engine::Session& session, const engine::Location& location, const std::string& tableName)
{
    session.create(location, tableName, goodsColumns(), goodsIndexes());
    // rowsOf keeps only a reference to the vector. The temporary lives until the end of this full
    // expression, so the load must finish within it; a source stored for later would dangle.
    session.open(location, tableName)->insertAll(engine::rowsOf(demoGoodsRows()), engine::Numbering::Assign);
}

void provideDemoGoodsOnFirstStart(engine::Session& session)
{
    const engine::AliasRegistry aliases;
    const std::string definedIn = aliases.definingFile(kDatabaseName);
    if (definedIn.empty() || definedIn == aliases.filePath()) {
        return;
    }
    const engine::Location location = session.locationOf(aliases.addressOf(kDatabaseName));
    const std::filesystem::path directory(location.address);
    const std::filesystem::path marker = firstStartMarker();
    std::error_code error;
    if (!session.keepsFiles(location) || std::filesystem::exists(marker, error)) {
        return;
    }
    if (std::filesystem::exists(directory / kTableName, error)) {
        // A table there already (made before first starts were remembered, or put there): the
        // first start is past. Nothing needs the note to start, so a home that cannot be written
        // (a table shown read-only) starts without it.
        rememberFirstStart(marker, directory);
        return;
    }
    createDemoTableIn(session, location);
    if (const std::error_code failed = rememberFirstStart(marker, directory)) {
        throw engine::EngineError(engine::kWriteFailed, "Cannot note that the demo goods were made",
                                  {"Detail: " + failed.message(), "File: " + marker.string()});
    }
}

}  // namespace stock
