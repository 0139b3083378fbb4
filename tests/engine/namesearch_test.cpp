// A find by part of a name: what each driver's name index gives equals a plain scan of the names
// with the rule spelled out (nameMatches), in every ordering, after every kind of write, after a
// crash; a missing or damaged index is told by check and made again by repairNameIndex.
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/namesearch.h>
#include <engine/pg/pgconnection.h>
#include <engine/session.h>
#include <engine/sqlite/sqlitecollation.h>
#include <engine/sqlite/sqlitedriver.h>
#include <engine/sqlite/sqlitewordstarts.h>
#include <engine/storedtable.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

using engine::NameSearch;
using engine::StoredTable;
using testsupport::GoodsFixture;

// Position of the name both in Row::values, where 0 holds the record's number, and in the column
// pairs given to insert and update.
constexpr int kName = 1;

// The cases turn on the length of the folded and trimmed text. Three characters or more match
// anywhere, so "abc" is found in "xAbCx" and "ы м8" across the space of "Болты М8". One or two
// must begin a word: "м" matches "Шайбы-М8" because the hyphen ends a word, but "8" does not,
// since it follows a letter. "ка " is trimmed to two letters, so the end of "Гайка " does not
// match it.
TEST(NameSearchRule, textsAreFoldedAndShortOnesMatchWordStarts)
{
    struct Case {
        const char* text;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"м8", "Болты М8", true}, {"М8", "болты м8", true}, {"м8", "х2м8", false},   {"8", "Шайбы-М8", false},
        {"м", "Шайбы-М8", true},  {"елк", "ЁЛКА", true},    {"Ёлк", "елка", true},   {"ы м8", "Болты М8", true},
        {" бол ", "Болты", true}, {"NUT", "walnut", true},  {"nu", "walnut", false}, {"ка ", "Гайка ", false},
        {"abc", "xAbCx", true},   {"10", "М10", false},     {"10", "М 10", true},    {"ольт", "Болты М8", false},
    };
    for (const Case& c : cases) {
        const std::optional<NameSearch> search = engine::nameSearchOf(c.text);
        ASSERT_TRUE(search.has_value()) << c.text;
        EXPECT_EQ(engine::nameMatches(*search, c.name), c.matches) << c.text << " in " << c.name;
    }
    // A short text with punctuation in it, such as "м-", gives no search at all, while the longer
    // "ы-м" in kTexts does. A caller has to test the optional before using it.
    for (const char* nothing : {"", "   ", "-", "м-", "8."}) {
        EXPECT_FALSE(engine::nameSearchOf(nothing).has_value()) << '"' << nothing << '"';
    }
}

// Names made of words, letters, digits and spaces (at the ends too), ten characters at most.
std::vector<testsupport::Product> generatedGoods(int count)
{
    // Both letter cases, ё beside е, Cyrillic beside Latin, and digits inside words. No piece
    // holds a Latin z, and the tests rely on that: "zzz" finds nothing, and a word start "zz"
    // belongs to no row.
    const char* const pieces[] = {"Болты", "гайки", "ШАЙБЫ", "ёлка", "Ёрш", "елка", "bolt", "NUT", "м8", "М10",
                                  "x20",   "3x5",   "Винт",  "а",    "ж",   "Q",    "7",    " ",   "-",  "зё"};
    std::vector<testsupport::Product> goods;
    unsigned state = 12345;
    // A linear congruential generator with a fixed seed, so a failure comes back on the next run.
    // Unsigned overflow wraps by definition, and the upper bits are taken because the low bits of
    // such a generator repeat after short periods. The first step yields 54236, so next(3) gives 2
    // and the first name is made of three pieces.
    const auto next = [&state](unsigned below) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % below;
    };
    for (int i = 0; i < count; ++i) {
        QString name;
        for (unsigned words = 1 + next(3); words > 0; --words) {
            name += QString::fromUtf8(pieces[next(std::size(pieces))]) + (next(2) == 0 ? QStringLiteral(" ") : "");
        }
        // The cut is made on the QString, before UTF-8, so it counts letters and cannot split a
        // Cyrillic one between its two bytes. It may leave half a word or a space at the end.
        // Prices take just eleven values, 0 to 10, so an ordering by price is full of ties, and a
        // find must break them as the full read does.
        goods.push_back({name.left(10).toStdString(), double(i % 7), double(i % 11)});
    }
    return goods;
}

// Each text here must give a search, because expectFindsAsAScan dereferences the result of
// nameSearchOf without a test. Keep texts of one, two and more characters when changing the list,
// as short ones are found by word starts and longer ones anywhere in the name.
const char* const kTexts[] = {"м8", "М",  "ё",   "е",  "а",   "ж",   "бол", "БОЛТ", "ёлк", "елк", "ы м", "ка ",
                              "b",  "nu", "NUT", "x2", "3x5", "zzz", "10",  "1",    "ы-м", "q",   "ш",   "т м"};

// Record numbers in the order of the rows, so that comparing two such texts checks both which rows
// were found and their order. The other values are not compared.
std::string shown(const std::vector<engine::Row>& rows)
{
    std::string text;
    for (const engine::Row& row : rows) {
        text += std::to_string(row.number) + " ";
    }
    return text;
}

// Every text, in every ordering, with a count bound far and near: the index's first rows and
// count against the scan's.
void expectFindsAsAScan(StoredTable& table)
{
    for (const engine::IndexDef& index : table.indexes()) {
        // The full read is already in this index's order, and filtering keeps it, so the filtered
        // rows are the expected answer without any sorting here.
        std::vector<engine::Row> all = testsupport::allRows(table, &index);
        for (const char* text : kTexts) {
            const NameSearch search = *engine::nameSearchOf(text);
            std::vector<engine::Row> scanned;
            std::copy_if(all.begin(), all.end(), std::back_inserter(scanned), [&](const engine::Row& row) {
                // A record whose name is null matches no text.
                const auto* name = std::get_if<std::string>(&row.values.at(kName));
                return name != nullptr && engine::nameMatches(search, *name);
            });
            // The count stops one past its bound, which tells "more than that many" from an exact
            // number. With 57 matches, a bound of 10000 gives 57 and a bound of 40 gives 41.
            for (const std::int64_t countUpTo : {std::int64_t{10000}, std::int64_t{40}}) {
                const engine::NameMatches found = table.findNames(index, search, 100, countUpTo);
                const auto expectedCount = std::min<std::int64_t>(std::int64_t(scanned.size()), countUpTo + 1);
                // The limit of 100 rows is separate from the count's bound: with a bound of 40 and
                // 57 matches, all 57 rows are still expected.
                const std::vector<engine::Row> first(scanned.begin(),
                                                     scanned.begin() + std::min<std::size_t>(100, scanned.size()));
                EXPECT_EQ(found.count, expectedCount) << text << " by " << index.name << " up to " << countUpTo;
                EXPECT_EQ(shown(found.rows), shown(first)) << text << " by " << index.name;
            }
        }
    }
}

// The stored values without the number, in the form update, remove and undo take for what a record
// holds or held.
engine::ColumnValues valuesOf(const engine::Row& row)
{
    return {{1, row.values.at(1)}, {2, row.values.at(2)}, {3, row.values.at(3)}};
}

// Rows as insertAll takes them, the number first, counting up from `firstNumber`. With
// Numbering::Keep these numbers are the ones stored, so they must not meet those of existing
// records.
std::vector<std::vector<engine::Value>> wholeRows(const std::vector<testsupport::Product>& goods, int firstNumber)
{
    std::vector<std::vector<engine::Value>> rows;
    for (const testsupport::Product& product : goods) {
        rows.push_back({std::int64_t{firstNumber++}, product.name, product.kol, product.cena});
    }
    return rows;
}

// Enough goods that the common texts match more than the index's matches are sorted for.
TEST(NameSearch, findsAsAScanAfterEveryKindOfWrite)
{
    GoodsFixture fixture;
    fixture.createTable(generatedGoods(2600));
    auto table = fixture.openStored();
    expectFindsAsAScan(*table);

    const std::int64_t added = table->insert({{1, std::string("Шайбы М8")}, {2, 1.0}, {3, 2.0}});
    // Read once, before the changes below. Each of rows 3 to 6 then goes through a change of its
    // own, so the values read here are still the stored ones when they are passed as the old
    // values.
    const std::vector<engine::Row> rows = testsupport::allRows(*table);
    table->update(rows[3].number, valuesOf(rows[3]), {{1, std::string(" Ёлка М8 ")}});
    // A change that leaves the name alone: the record's index entries must still find it, and in
    // its right place.
    table->update(rows[4].number, valuesOf(rows[4]), {{2, 9.0}});
    table->remove(rows[5].number, valuesOf(rows[5]));
    table->remove(rows[6].number, valuesOf(rows[6]));
    // The undone deletion has to bring back the index entries along with the record, and the
    // undone insertion below has to take them away again.
    table->undo(StoredTable::Undone::Delete, rows[6].number, {}, valuesOf(rows[6]));
    const std::int64_t undone = table->insert({{1, std::string("Ёрш м8")}, {2, 1.0}, {3, 2.0}});
    table->undo(StoredTable::Undone::Insert, undone, {{1, std::string("Ёрш м8")}, {2, 1.0}, {3, 2.0}}, {});
    const std::vector<std::vector<engine::Value>> imported = wholeRows(generatedGoods(30), 0);
    table->insertAll(engine::rowsOf(imported), engine::Numbering::Assign);
    // Kept numbers begin 1000 above the first insert, which leaves room for the second insert and
    // the 30 imported rows that were numbered after it.
    const std::vector<std::vector<engine::Value>> copied = wholeRows(generatedGoods(20), int(added) + 1000);
    table->insertAll(engine::rowsOf(copied), engine::Numbering::Keep);
    expectFindsAsAScan(*table);
    testsupport::testSession().check(fixture.location(), stock::kTableName);
}

TEST(NameSearch, aLargeLoadKeepsTheIndex)
{
    GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    auto table = fixture.openStored();
    const std::vector<std::vector<engine::Value>> loaded = wholeRows(generatedGoods(12000), 10);
    table->insertAll(engine::rowsOf(loaded), engine::Numbering::Keep);
    // Five rows show only that the index answers after the load; the check that follows compares
    // it with the goods as a whole.
    const engine::NameMatches found = table->findNames(table->indexes().front(), *engine::nameSearchOf("м8"), 5, 10000);
    EXPECT_EQ(found.rows.size(), 5u);
    testsupport::testSession().check(fixture.location(), stock::kTableName);
}

// A program killed in the middle of a load: neither its rows nor their index entries stay.
TEST(NameSearchOnFiles, aCrashInTheMiddleOfALoadLeavesIndexAndRowsAlike)
{
    GoodsFixture fixture;
    fixture.createTable(generatedGoods(300));
    // No table is open in this process at the fork, since an SQLite connection must not be carried
    // into a child. Child and parent each open their own.
    const pid_t child = fork();
    if (child == 0) {
        auto table = fixture.openStored();
        // Saved before the load begins, so it must outlive the crash: 300 goods and this one make
        // the 301 expected below.
        table->insert({{1, std::string("Шайбы М8")}, {2, 1.0}, {3, 2.0}});
        int given = 0;
        table->insertAll(
            [&given](std::vector<engine::Value>& row) {
                // The source ends the process when asked for the 500th row, with 499 already
                // given. _exit runs no destructors, so nothing rolls the load back or closes the
                // file, and the next open has to recover it. Status 0 therefore means the crash
                // took place, and the 1 below that insertAll returned instead.
                if (++given == 500) {
                    _exit(0);
                }
                row = {std::int64_t{0}, std::string("Болт ") + std::to_string(given), 1.0, 1.0};
                return true;
            },
            engine::Numbering::Assign);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto table = fixture.openStored();
    EXPECT_EQ(testsupport::allRows(*table).size(), 301u);
    expectFindsAsAScan(*table);
    testsupport::testSession().check(fixture.location(), stock::kTableName);
}

void runOnFile(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // The file's indexes and triggers call the engine's collation and word-start functions. A
    // plain connection lacks them, and statements that touch the names would fail without these
    // two calls.
    engine::registerCollation(db);
    engine::registerWordStarts(db);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // Copied before sqlite3_free releases it; the pointer stays null when the statements succeed.
    const std::string failure = message != nullptr ? message : "";
    sqlite3_free(message);
    sqlite3_close_v2(db);
    ASSERT_EQ(rc, SQLITE_OK) << failure;
}

// The CREATE statement SQLite keeps for `name`, without a closing semicolon, or an empty string
// when the file has nothing of that name.
std::string storedSql(const std::string& path, const std::string& name)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name = ?1", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    std::string sql;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        sql = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return sql;
}

// The code of the EngineError the check throws, or 0 when it passes.
int checkCode(const GoodsFixture& fixture)
{
    try {
        testsupport::testSession().check(fixture.location(), stock::kTableName);
    } catch (const engine::EngineError& error) {
        return error.code();
    }
    return 0;
}

// Each damage as another program could leave it: the check tells it, the repair makes the index
// again, and the finds are a scan's once more.
TEST(NameSearchOnFiles, aMissingOrDamagedIndexIsToldAndRepaired)
{
    struct Damage {
        const char* what;
        std::string sql;
    };
    // Serves only to read trigger texts from; they fit the table of each fixture below because all
    // are made by the same createTable.
    GoodsFixture probe;
    probe.createTable();
    // The change `sql` made with the trigger `name` dropped meanwhile.
    const auto behind = [&probe](const std::string& name, const std::string& sql) {
        // The trigger is put back exactly as it was, so the schema looks whole and only comparing
        // contents can tell the damage. `sql` must end with a semicolon, because the trigger's
        // text follows it directly; that text has none of its own, so one is added.
        const std::string trigger = storedSql(probe.tablePath(), name);
        EXPECT_FALSE(trigger.empty()) << name;
        return "DROP TRIGGER \"" + name + "\";" + sql + trigger + ";";
    };
    const std::string rename = "UPDATE records SET Name = 'Шайбы М8' WHERE Number = 2;";
    const Damage damages[] = {
        {"a trigger dropped", "DROP TRIGGER \"records.names.update\";"},
        {"names changed behind the index", behind("records.names.update", rename)},
        {"the index dropped", "DROP TABLE \"records.names\";"},
        {"index entries deleted", "DELETE FROM \"records.names_data\" WHERE id > 10;"},
        {"the word starts dropped", "DROP TABLE \"records.starts\";"},
        {"a word-start index dropped", "DROP INDEX \"records.starts.N\";"},
        {"a word-start trigger dropped", "DROP TRIGGER \"records.starts.insert\";"},
        {"names changed behind the word starts", behind("records.starts.update", rename)},
        {"prices changed behind the word starts",
         behind("records.starts.update", "UPDATE records SET Cena = Cena + 1 WHERE Number = 3;")},
        {"word starts deleted", "DELETE FROM \"records.starts\" WHERE start = 'м8';"},
        {"an entry no row gives",
         "INSERT INTO \"records.starts\" (start, Number, Cena, Name) SELECT 'zz', Number, Cena, Name FROM records"
         " WHERE Number = 4;"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        // A fresh table for each damage, checked once before it, so the error that follows can
        // come only from that damage.
        GoodsFixture fixture;
        fixture.createTable(generatedGoods(200));
        ASSERT_EQ(checkCode(fixture), 0);
        runOnFile(fixture.tablePath(), damage.sql);
        EXPECT_EQ(checkCode(fixture), engine::kTableDamaged);
        testsupport::testSession().repairNameIndex(fixture.location(), stock::kTableName);
        EXPECT_EQ(checkCode(fixture), 0);
        auto table = fixture.openStored();
        expectFindsAsAScan(*table);
    }
}

// A clerk who may only read the file checks it as well: the name index is compared with the rows
// where the file can be written, and otherwise not held against it. Checked by a child process
// that cannot write the file (root drops to nobody, whom the file's permissions bind).
TEST(NameSearchOnFiles, aFileThatCannotBeWrittenPassesItsCheck)
{
    GoodsFixture fixture;
    fixture.createTable(generatedGoods(50));
    ASSERT_EQ(chmod(fixture.tablePath().c_str(), 0444), 0);
    // The directory is left writable: SQLite may have to create the -wal and -shm files beside a
    // database in write-ahead mode even to read it. What the child is refused is the goods' file
    // itself.
    ASSERT_EQ(chmod(fixture.dataDir().c_str(), 0777), 0);
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first, as a process that has given up root may no longer change it.
        // Setting the real, effective and saved ids together leaves no way back to root. Status 3
        // tells a failure here from a failed check, which gives 1.
        if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) {
            _exit(3);
        }
        try {
            engine::SqliteDriver().check(fixture.location(), stock::kTableName);
        } catch (const engine::EngineError& failure) {
            // An expectation failing in the child would not reach the parent's results, so the
            // reason goes to stderr and the outcome into the exit status.
            std::fprintf(stderr, "%s\n", failure.what());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Permissions are restored before the result is judged, so the fixture's files can be written
    // and removed again either way.
    chmod(fixture.tablePath().c_str(), 0644);
    chmod(fixture.dataDir().c_str(), 0700);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(NameSearchOnServer, aMissingOrDamagedIndexIsToldAndRepaired)
{
    // Ends with a semicolon, while kBack begins with one, so an UPDATE written without either fits
    // between them. Used alone, `behind` leaves the trigger present but disabled, which is a
    // damage in itself. With kBack the trigger works again, and only the stale copies of price or
    // name remain to be told.
    const std::string behind = "ALTER TABLE \"Sklad.DB\" DISABLE TRIGGER \"Sklad.DB.starts.update\";";
    const char* const kBack = "; ALTER TABLE \"Sklad.DB\" ENABLE TRIGGER \"Sklad.DB.starts.update\"";
    const std::string damages[] = {
        "DROP INDEX \"Sklad.DB.names\"",
        "DROP TABLE \"Sklad.DB.starts\"",
        "DROP INDEX \"Sklad.DB.starts.N\"",
        "DROP TRIGGER \"Sklad.DB.starts.insert\" ON \"Sklad.DB\"",
        behind,
        behind + "UPDATE \"Sklad.DB\" SET \"Cena\" = \"Cena\" + 1 WHERE \"Number\" = 3" + kBack,
        behind + "UPDATE \"Sklad.DB\" SET \"Name\" = 'Шайбы М8' WHERE \"Number\" = 2" + kBack,
        "DELETE FROM \"Sklad.DB.starts\" WHERE start = 'м8'",
        "INSERT INTO \"Sklad.DB.starts\" SELECT 'zz', \"Number\", \"Cena\", \"Name\" FROM \"Sklad.DB\""
        " WHERE \"Number\" = 4",
    };
    for (const std::string& damage : damages) {
        SCOPED_TRACE(damage);
        GoodsFixture fixture;
        fixture.createTable(generatedGoods(200));
        ASSERT_EQ(checkCode(fixture), 0);
        // A connection apart from the engine's, gone at the end of this statement, before the
        // check starts.
        engine::PgConnection(fixture.location().address, {}).runScript(damage);
        EXPECT_EQ(checkCode(fixture), engine::kTableDamaged);
        testsupport::testSession().repairNameIndex(fixture.location(), stock::kTableName);
        EXPECT_EQ(checkCode(fixture), 0);
        auto table = fixture.openStored();
        expectFindsAsAScan(*table);
    }
}

// A table made by a build before the word starts' own table: its word starts are found as that
// build found them until check --repair makes the table.
TEST(NameSearchOnServer, aTableWithoutItsWordStartsFindsThemAsBefore)
{
    GoodsFixture fixture;
    fixture.createTable(generatedGoods(200));
    // CASCADE drops the triggers that call the function as well. Left in place, they would make
    // the insert below fail, as the table they write to is gone.
    engine::PgConnection(fixture.location().address, {})
        .runScript("DROP FUNCTION \"Sklad.DB.starts\"() CASCADE; DROP TABLE \"Sklad.DB.starts\"");
    // Opened after the drop, so the engine meets the table without its word starts. The check is
    // not run here: it reports a dropped starts table as damage, as the test above shows.
    auto table = fixture.openStored();
    table->insert({{1, std::string("Шайбы М8")}, {2, 1.0}, {3, 2.0}});
    expectFindsAsAScan(*table);
}

}  // namespace
