/*
 * Makes the goods tables the benchmarks run on: a table file filled with random goods, a copy of
 * it in an older file layout, and a copy on a PostgreSQL server. Each ensure function first looks
 * for a finished table and returns it, and builds one only if there is none. The file versions
 * count as finished once renamed from a partial directory, while the server version is judged by
 * its contents. Both copies start from the file that ensureGoodsTable made, so that has to exist
 * first. The random values come from one seeded engine, so the order of the generator calls
 * decides the data.
 */
#include "goodsdata.h"

#include <engine/engineerror.h>
#include <engine/journal.h>
#include <engine/pg/pgconnection.h>
#include <engine/session.h>
#include <engine/sql/sqltable.h>
#include <engine/sqlite/sqlitecollation.h>
#include <engine/sqlite/sqliteconnection.h>
#include <engine/sqlite/sqlitedriver.h>
#include <engine/sqlite/sqlitelayout.h>
#include <engine/utf8.h>
#include <stock/goodsschema.h>

#include <sqlite3.h>

#include <QProcess>
#include <QStringList>

#include <charconv>
#include <filesystem>
#include <iostream>
#include <vector>

namespace bench {

namespace {

constexpr std::int64_t kRowsPerTransaction = 200000;
// A big page cache while filling: index pages are touched in random order.
constexpr const char* kFillCache = "PRAGMA cache_size = -1000000";

std::string decimal(std::int64_t value)
{
    // The longest 64-bit value takes 20 characters with its sign. to_chars writes no terminating
    // zero, hence the string is built up to the returned end.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

// "goods-1000000-layout2", "alike-goods-1000000-layout2": a table made in another layout is
// never taken for one of today's.
std::string tableDirectory(const std::string& dataDirectory, std::int64_t count, bool halfAlike)
{
    const std::string name = std::string(halfAlike ? "alike-" : "") + "goods-" + decimal(count) + "-layout"
                             + decimal(engine::kFormatVersion);
    return (std::filesystem::path(dataDirectory) / name).string();
}

// A journal line for every record, as if each had been typed in by hand: a record's history then
// reads among as many journal lines as there are goods.
std::string journalLinePerRecord(const std::string& journal, const std::string& goods)
{
    // The same statement runs on SQLite and PostgreSQL. The double quotes matter on the latter,
    // which would otherwise fold the column names to lower case.
    return "INSERT INTO " + journal + " (who, record, kind, field, new_value) SELECT 'bench@generator', \"Number\", '"
           + engine::kJournalInsert + "', 'Name', \"Name\" FROM " + goods;
}

void fill(engine::StoredTable& table, std::int64_t count, GoodsGenerator& generator, bool halfAlike)
{
    std::vector<std::vector<engine::Value>> rows;
    // The step adds the size of the chunk just stored, so rows may be cleared only at the top of
    // the next pass. A million records take five passes; 1,000 take one.
    for (std::int64_t done = 0; done < count; done += static_cast<std::int64_t>(rows.size())) {
        rows.clear();
        const std::int64_t chunk = std::min(kRowsPerTransaction, count - done);
        for (std::int64_t i = 0; i < chunk; ++i) {
            // Even rows are the alike ones, so 1,000 records hold 500 of them. The full chunk size
            // is even, which keeps the alternation going from one chunk to the next.
            if (halfAlike && i % 2 == 0) {
                rows.push_back({{}, std::string(kAlikeName), generator.quantity(), kAlikePrice, {}});
            } else {
                rows.push_back({{}, generator.name(), generator.quantity(), generator.price(), {}});
            }
        }
        table.insertAll(engine::rowsOf(rows), engine::Numbering::Assign);
        if (count > kRowsPerTransaction) {
            std::cerr << "  " << done + chunk << " / " << count << " records\n";
        }
    }
}

}  // namespace

GoodsGenerator::GoodsGenerator(std::uint64_t seed) : m_random(seed)
{}

std::int64_t GoodsGenerator::below(std::int64_t bound)
{
    // The bound must be above zero, since zero would divide by zero. The remainder's bias is
    // negligible for bounds this far below 2^64.
    return static_cast<std::int64_t>(m_random() % static_cast<std::uint64_t>(bound));
}

double GoodsGenerator::trackFraction()
{
    // The added half keeps the result off both ends: 0 gives 0.0005 and 999 gives 0.9995.
    return (0.5 + static_cast<double>(below(1000))) / 1000;
}

// Nine letters in ten are Cyrillic (Ё and ё included), the rest Latin.
std::string GoodsGenerator::letter(bool upper)
{
    std::string text;
    if (below(10) == 0) {
        engine::appendUtf8(text, static_cast<char32_t>((upper ? U'A' : U'a') + below(26)));
        return text;
    }
    // Indexes 0 to 31 count from А to Я, which are contiguous in Unicode. Ё lies outside that
    // block, so index 32 stands for it.
    const std::int64_t index = below(33);
    if (index == 32) {
        engine::appendUtf8(text, upper ? U'Ё' : U'ё');
    } else {
        engine::appendUtf8(text, static_cast<char32_t>((upper ? U'А' : U'а') + index));
    }
    return text;
}

// Mostly capitalised, with a capital inside one letter in five.
std::string GoodsGenerator::name()
{
    // Counts letters, not bytes: a Cyrillic letter takes two bytes in UTF-8, so a name of ten
    // letters can be 20 bytes long.
    const std::int64_t length = 3 + below(8);
    std::string text = letter(below(4) != 0);
    for (std::int64_t i = 1; i < length; ++i) {
        text += letter(below(5) == 0);
    }
    return text;
}

std::string GoodsGenerator::prefix(int letters)
{
    std::string text;
    for (int i = 0; i < letters; ++i) {
        text += letter(i == 0);
    }
    return text;
}

std::string GoodsGenerator::part(int letters)
{
    std::string text;
    for (int i = 0; i < letters; ++i) {
        const std::string next = letter(false);
        text += next == "ё" ? "е" : next;
    }
    return text;
}

double GoodsGenerator::quantity()
{
    // Between 0.001 and 10,000 with three decimals, never zero; price below works the same way
    // with two decimals, up to 100,000.
    return static_cast<double>(1 + below(10000000)) / 1000.0;
}

double GoodsGenerator::price()
{
    return static_cast<double>(1 + below(10000000)) / 100.0;
}

std::string ensureGoodsTable(const std::string& dataDirectory, std::int64_t count, bool halfAlike)
{
    namespace fs = std::filesystem;
    const std::string directory = tableDirectory(dataDirectory, count, halfAlike);
    if (fs::exists(fs::path(directory) / stock::kTableName)) {
        return directory;
    }
    // Filled under another name and renamed at the end, so a broken-off fill is never reused.
    const std::string partial = directory + ".partial";
    fs::remove_all(partial);
    fs::create_directories(partial);
    std::cerr << "Creating " << directory << " (" << count << " records, once)\n";
    engine::SqliteDriver driver;
    const engine::Location location{engine::SqliteDriver::kName, partial};
    driver.create(location, stock::kTableName, stock::goodsColumns(), stock::goodsIndexes());
    {
        // The block closes the table before its directory is renamed.
        auto table = driver.open(location, stock::kTableName);
        engine::sql::SqlConnection& connection = dynamic_cast<engine::sql::SqlTable&>(*table).connection();
        connection.execute(kFillCache);
        // The seed is the record count, so a table of a given size comes out the same whenever it
        // is made again.
        GoodsGenerator generator(static_cast<std::uint64_t>(count));
        fill(*table, count, generator, halfAlike);
        // Has to follow the fill, because it selects the stored records with the numbers they were
        // given.
        connection.execute(journalLinePerRecord(engine::kJournalTable, engine::kRowsTable));
    }
    fs::rename(partial, directory);
    return directory;
}

std::string ensureLayoutOneCopy(const std::string& directory)
{
    namespace fs = std::filesystem;
    // Turns "goods-1000-layout2" into "goods-1000-layout1". Searching from the end skips a
    // "-layout" that may occur earlier in the path.
    const std::string copy = directory.substr(0, directory.rfind("-layout")) + "-layout1";
    if (fs::exists(fs::path(copy) / stock::kTableName)) {
        return copy;
    }
    const std::string partial = copy + ".partial";
    fs::remove_all(partial);
    fs::create_directories(partial);
    std::cerr << "Copying " << directory << " to layout 1 (once)\n";
    const std::string path = (fs::path(partial) / stock::kTableName).string();
    fs::copy_file(fs::path(directory) / stock::kTableName, path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const engine::SqliteHandle handle(db);
    // SQLite knows a custom collation only on the connection that registered it; without this the
    // RUNOCASE indexes below could not be built.
    engine::registerCollation(db);
    engine::execute(db, kFillCache, {});
    // The new indexes hold just the name or the price, so other columns must be looked up in the
    // records. Index changes and version number are committed together. VACUUM comes after COMMIT
    // because SQLite refuses it inside a transaction.
    engine::execute(db,
                    "BEGIN; DROP INDEX \"N\"; DROP INDEX \"C\";"
                    " CREATE INDEX \"C\" ON records (\"Cena\" COLLATE RUNOCASE);"
                    " CREATE INDEX \"N\" ON records (\"Name\" COLLATE RUNOCASE);"
                    " PRAGMA user_version = 1; COMMIT; VACUUM;",
                    {"Table: " + path});
    fs::rename(partial, copy);
    return copy;
}

namespace {

// Whether the table at `location` holds the goods as generated: numbered 1 to `count`, the last
// with its journal line.
bool holdsGoods(const engine::Location& location, std::int64_t count)
{
    try {
        auto table = engine::standardSession().open(location, stock::kTableName);
        // One row read backward is the last record, so added or missing records at the end show up
        // as a different number. Changed quantities are not looked at.
        const auto last =
            table->read(table->indexes().front(), std::nullopt, engine::Direction::Backward, std::nullopt, 1);
        engine::JournalQuery lastLine;
        lastLine.record = count;
        lastLine.limit = 1;
        return !last.empty() && last.front().number == count && !table->readJournal(lastLine).empty();
    } catch (const engine::EngineError&) {
        // A missing schema or table arrives here as an engine error and means the copy has to be
        // made.
        return false;
    }
}

}  // namespace

std::string ensureServerCopy(const std::string& serverUri, const Goods& goods)
{
    const std::string schema = std::string(goods.halfAlike ? "alike_" : "") + "goods_" + decimal(goods.count);
    // The percent-encoded option reads "-c search_path=goods_1000" for 1,000 records, so whoever
    // connects with this URI finds the plain table names in that schema.
    const std::string uri =
        serverUri + (serverUri.find('?') == std::string::npos ? "?" : "&") + "options=-c%20search_path%3D" + schema;
    const engine::Location location = engine::standardSession().locationOf(uri);
    if (holdsGoods(location, goods.count)) {
        return uri;
    }
    engine::PgConnection server(serverUri, {"Server: " + serverUri});
    // Clears whatever an earlier, unfinished copy left, so that the copying starts from an empty
    // schema.
    server.runScript("DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema);
    std::cerr << "Copying " << goods.path << " to the server (" << goods.count << " records, once)\n";
    // Waits for the program to end. Qt returns a negative value if it could not start or crashed,
    // so the one check for nonzero covers these as well as a failed copy.
    const int status =
        QProcess::execute(QStringLiteral(SKLAD_ADMIN),
                          {QStringLiteral("copy"), QString::fromStdString(goods.path), QString::fromStdString(uri)});
    if (status != 0) {
        throw std::runtime_error("sklad-admin copy failed");
    }
    // This connection has no search_path set, so the names carry the schema; "Sklad.DB" is quoted
    // because its dot is part of the name. The journal lines come last, which lets holdsGoods tell
    // a copy that broke off earlier. ANALYZE gives the planner statistics for the freshly loaded
    // tables.
    server.runScript(journalLinePerRecord(schema + ".\"Sklad.DB.journal\"", schema + ".\"Sklad.DB\"") + "; ANALYZE "
                     + schema + ".\"Sklad.DB\"; ANALYZE " + schema + ".\"Sklad.DB.journal\"");
    return uri;
}

}  // namespace bench
