// The check of a whole table compares its goods with what their journal lines say: a table whose
// goods and journal come from two states of it is reported with the record at fault, while every
// history the program itself writes (loads, new goods, changes, deletions, undone deletions,
// receipts and issues) passes. On table files and on the server.
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/session.h>
#include <engine/sql/journalcheck.h>
#include <engine/sql/sqltable.h>
#include <engine/storedtable.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::GoodsFixture;

// The fixture's table open, and SQL run on it past the engine, as another program would: the
// goods' table and the journal named as the server kind names them.
class Tables {
public:
    explicit Tables(const GoodsFixture& fixture) : m_table(fixture.openStored()) {}

    engine::StoredTable& table() { return *m_table; }
    // `sql` with "goods" and "journal" in braces replaced by the tables' names.
    void run(std::string sql)
    {
        auto& table = dynamic_cast<engine::sql::SqlTable&>(*m_table);
        replace(sql, "{goods}", table.dialect().table());
        replace(sql, "{journal}", table.dialect().journalTable());
        table.connection().execute(sql);
    }

private:
    static void replace(std::string& sql, const std::string& name, const std::string& with)
    {
        for (auto at = sql.find(name); at != std::string::npos; at = sql.find(name, at + with.size())) {
            sql.replace(at, name.size(), with);
        }
    }

    std::unique_ptr<engine::StoredTable> m_table;
};

engine::ColumnValues price(double cena)
{
    return {{3, cena}};
}

// Through the engine: products of its own, changes, deletions, and an undo of each kind of save.
void saveAsTheProgramDoes(engine::StoredTable& table)
{
    using Undone = engine::StoredTable::Undone;
    const engine::ColumnValues bolts = {{1, std::string("Болты")}, {2, 3.0}, {3, 4.0}};
    const engine::ColumnValues screws = {{1, std::string("Шурупы")}, {2, 5.0}, {3, 6.0}};
    const std::int64_t added = table.insert(screws);
    table.update(added, screws, price(7.5));
    table.undo(Undone::Update, added, price(7.5), price(6));
    table.update(3, {{1, std::string("Винты")}, {2, 1.0}, {3, 2.0}}, price(333));
    table.remove(2, bolts);
    table.undo(Undone::Delete, 2, {}, bolts);
    table.remove(1, {{1, std::string("Гвозди")}, {2, 2.5}, {3, 10.0}});
    const std::int64_t taken = table.insert(screws);
    table.undo(Undone::Insert, taken, screws, {});
    // Movements after a change, from a quantity whose text a server writes otherwise than
    // journalText does ("100000", "1e+05").
    table.update(3, {{2, 1.0}}, {{2, 100000.0}});
    table.move({engine::kJournalReceipt, 2, {{3, 0.5, "накладная 1"}}, "a"});
    table.move({engine::kJournalIssue, 2, {{3, -100000, {}}}, "b"});
    // A count applied and undone, then another applied, and a change after it.
    const auto countThree = [&table](double counted) {
        const std::int64_t count = table.startCount("счёт").id;
        const engine::Row row = table
                                    .read(table.indexes().front(), std::nullopt, engine::Direction::Forward,
                                          engine::ReadFrom{{{}, 3}, true}, 1)
                                    .at(0);
        engine::ColumnValues seen;
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            seen.push_back({static_cast<int>(i), row.values[i]});
        }
        table.setCounted(count, {3, counted, seen});
        table.applyCount(count, {2, 1});
        return count;
    };
    table.undoCount(countThree(7), {2, 1});
    countThree(8);
    table.update(3, {{2, 8.0}}, {{2, 9.0}});
}

struct TwoStates {
    const char* name;
    std::function<void(Tables&)> make;
    const char* fault;  // the check's first line of faults; none for a sound table
};

const std::vector<TwoStates> kTables = {
    {"the program's own history", [](Tables&) {}, nullptr},
    {"a change the record does not hold",
     [](Tables& tables) { tables.run("UPDATE {goods} SET \"Cena\" = 2 WHERE \"Number\" = 3"); },
     "Record 3: Cena holds \"2\", its last line left \"333\""},
    {"a record stored though its lines delete it",
     [](Tables& tables) {
         tables.run("INSERT INTO {goods} (\"Number\", \"Name\", \"Kol\", \"Cena\") VALUES (1, 'Гвозди', 2.5, 10)");
     },
     "Record 1: stored, though its last lines delete it"},
    {"a record its lines insert gone without a deletion",
     [](Tables& tables) { tables.run("DELETE FROM {goods} WHERE \"Number\" = 4"); },
     "Record 4: not stored, though no line deletes it"},
    {"a line that starts from another value than the one before it left",
     [](Tables& tables) {
         tables.run("INSERT INTO {journal} (who, record, kind, field, old_value, new_value)"
                    " VALUES ('x', 3, 'update', 'Cena', '100', '400');"
                    " UPDATE {goods} SET \"Cena\" = 400 WHERE \"Number\" = 3");
     },
     "Record 3: a line finds Cena \"100\", the line before left \"333\""},
    {"a line that changes a deleted record",
     [](Tables& tables) {
         tables.run("INSERT INTO {journal} (who, record, kind, field, old_value, new_value)"
                    " VALUES ('x', 1, 'update', 'Kol', '2.5', '3')");
     },
     "Record 1: a line changes it after its deletion"},
    {"a new record inserted over a stored one",
     [](Tables& tables) {
         tables.run("INSERT INTO {journal} (who, record, kind, field, old_value, new_value)"
                    " VALUES ('x', 2, 'insert', 'Name', NULL, 'Болты')");
     },
     "Record 2: a line stores it while it is stored"},
};

TEST(JournalCheckOnSql, aTableMadeOfTwoStatesIsReportedWithTheRecord)
{
    for (const TwoStates& state : kTables) {
        SCOPED_TRACE(state.name);
        GoodsFixture fixture;
        fixture.createTable({{"Гвозди", 2.5, 10}, {"Болты", 3, 4}, {"Винты", 1, 2}});
        Tables tables(fixture);
        saveAsTheProgramDoes(tables.table());
        state.make(tables);
        try {
            testsupport::testSession().check(fixture.location(), stock::kTableName);
            EXPECT_EQ(state.fault, nullptr) << "check passed";
        } catch (const engine::EngineError& error) {
            ASSERT_NE(state.fault, nullptr) << error.what();
            EXPECT_EQ(error.code(), engine::kTableDamaged);
            EXPECT_EQ(std::string(error.what()).rfind(std::string("Table is damaged\n") + state.fault + "\n", 0), 0u)
                << error.what();
        }
    }
}

// The goods and the journal are read a page at a time: a fault far beyond the first page of
// either is found, and past a screenful of faults the rest are counted.
TEST(JournalCheckOnSql, faultsBeyondTheFirstPagesAreFoundAndCounted)
{
    GoodsFixture fixture;
    fixture.createTable(std::vector<testsupport::Product>(2500, {"Гвозди", 1, 2}));
    Tables tables(fixture);
    tables.run("INSERT INTO {journal} (who, record, kind, field, old_value, new_value)"
               " SELECT 'x', \"Number\", 'update', 'Name', 'Болты', \"Name\" FROM {goods}");
    EXPECT_NO_THROW(testsupport::testSession().check(fixture.location(), stock::kTableName));

    tables.run("UPDATE {goods} SET \"Name\" = 'Винты' WHERE \"Number\" >= 2400 AND \"Number\" < 2430");
    try {
        testsupport::testSession().check(fixture.location(), stock::kTableName);
        ADD_FAILURE() << "check passed";
    } catch (const engine::EngineError& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.rfind("Table is damaged\nRecord 2400: Name holds \"Винты\", its last line left \"Гвозди\"\n", 0),
                  0u)
            << text;
        EXPECT_NE(text.find("\nRecord 2419: "), std::string::npos) << text;
        EXPECT_EQ(text.find("\nRecord 2420: "), std::string::npos) << text;
        EXPECT_NE(text.find("\nAnd 10 more records whose journal says otherwise\n"), std::string::npos) << text;
    }
}

}  // namespace
