// The stored goods table: shared between connections, numbered without reuse, and describing
// its own indexes.
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/session.h>
#include <engine/sql/sqltable.h>
#include <engine/storedtable.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace {

using engine::Direction;
using engine::StoredTable;
using testsupport::GoodsFixture;

// Gives the names in the order allRows returns the rows, so a comparison with a literal list
// checks order as well as content. A name that is not held as a string makes std::get throw.
std::vector<std::string> namesIn(StoredTable& table)
{
    std::vector<std::string> names;
    for (const engine::Row& row : testsupport::allRows(table)) {
        names.push_back(std::get<std::string>(row.values[1]));
    }
    return names;
}

// Name, Kol and Cena of a product, as columns 1 to 3.
engine::ColumnValues product(const std::string& name, double kol, double cena)
{
    // Column 0, the number, is left out: insert hands it out and returns it.
    return {{1, name}, {2, kol}, {3, cena}};
}

// Turns the outcome of a write into a number: the code of the EngineError it threw, or 0 when it
// went through. An exception of another type passes on and fails the test.
int errorCodeOf(const std::function<void()>& write)
{
    try {
        write();
    } catch (const engine::EngineError& error) {
        return error.code();
    }
    return 0;
}

TEST(StoredGoods, twoConnectionsSeeEachOthersWritesAndRefuseStaleOnes)
{
    GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    auto first = fixture.openStored();
    auto second = fixture.openStored();
    ASSERT_EQ(namesIn(*second), std::vector<std::string>{"Гвозди"});
    EXPECT_FALSE(second->changedElsewhere());

    const std::int64_t added = first->insert(product("Болты", 3, 4));
    // Reporting the change uses it up: with no new write in between, the next call already answers
    // false.
    EXPECT_TRUE(testsupport::changedElsewhereSoon(*second));
    EXPECT_FALSE(second->changedElsewhere());
    EXPECT_EQ(namesIn(*second), (std::vector<std::string>{"Гвозди", "Болты"}));
    // The second argument is the row as the caller last read it, the third the columns to change.
    // The stored row still matches, so the write passes.
    second->update(added, product("Болты", 3, 4), {{1, std::string("Винты")}});
    EXPECT_FALSE(second->changedElsewhere()) << "its own write";
    EXPECT_EQ(namesIn(*first), (std::vector<std::string>{"Гвозди", "Винты"}));

    // The old values still say "Болты" while the row now holds "Винты", so the write is refused
    // although it would touch just Kol.
    EXPECT_EQ(errorCodeOf([&] { first->update(added, product("Болты", 3, 4), {{2, 5.0}}); }), engine::kRecordChanged);
    EXPECT_EQ(errorCodeOf([&] { first->remove(added, product("Болты", 3, 4)); }), engine::kRecordChanged);
    // Row 1 was never changed, so its old values still match and it goes. The same values then
    // give kRecordNotFound from the other connection, not kRecordChanged.
    first->remove(1, product("Гвозди", 1, 2));
    EXPECT_EQ(namesIn(*second), std::vector<std::string>{"Винты"});
    EXPECT_EQ(errorCodeOf([&] { second->update(1, product("Гвозди", 1, 2), {{2, 5.0}}); }), engine::kRecordNotFound);
    EXPECT_EQ(errorCodeOf([&] { second->remove(1, product("Гвозди", 1, 2)); }), engine::kRecordNotFound);
}

TEST(StoredGoods, numbersAreNeverReused)
{
    GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}, {"Болты", 3, 4}, {"Винты", 5, 6}});
    {
        auto table = fixture.openStored();
        // With no old values there is nothing to compare, and the row goes by its number alone.
        table->remove(3, {});
        // The highest number left is 2, so counting on from the rows present would give 3 again.
        EXPECT_EQ(table->insert(product("Гайки", 1, 1)), 4);
        table->remove(4, {});
    }
    // The first table object is gone by now, so the 5 shows that the count outlives the object
    // that raised it, even though its last row was deleted.
    EXPECT_EQ(fixture.openStored()->insert(product("Шурупы", 1, 1)), 5);
}

TEST(StoredGoods, indexListIsReadBackFromTheFile)
{
    GoodsFixture fixture;
    fixture.createTable();
    auto table = fixture.openStored();
    const std::vector<engine::IndexDef> declared = stock::goodsIndexes();
    // A reference into the table's own list, so the table has to stay open while it is used.
    const std::vector<engine::IndexDef>& stored = table->indexes();
    // Stops the test on a mismatch, since the loop uses one position for both lists.
    ASSERT_EQ(stored.size(), declared.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(declared[i].name);
        EXPECT_EQ(stored[i].name, declared[i].name);
        EXPECT_EQ(stored[i].fields, declared[i].fields);
        EXPECT_EQ(stored[i].primary, declared[i].primary);
        EXPECT_EQ(stored[i].unique, declared[i].unique);
        EXPECT_EQ(stored[i].caseInsensitive, declared[i].caseInsensitive);
        EXPECT_FALSE(stored[i].descending);
        EXPECT_FALSE(stored[i].expression);
    }
}

TEST(StoredGoods, columnsAreReadBackFromTheFile)
{
    GoodsFixture fixture;
    fixture.createTable();
    auto table = fixture.openStored();
    const std::vector<engine::ColumnDef> declared = stock::goodsColumns();
    // As with the indexes, equal lengths must be certain before the columns are compared by
    // position.
    ASSERT_EQ(table->columns().size(), declared.size());
    for (std::size_t i = 0; i < declared.size(); ++i) {
        SCOPED_TRACE(declared[i].name);
        EXPECT_EQ(table->columns()[i].name, declared[i].name);
        EXPECT_EQ(table->columns()[i].type, declared[i].type);
        EXPECT_EQ(table->columns()[i].size, declared[i].size);
        EXPECT_EQ(table->columns()[i].required, declared[i].required);
    }
    EXPECT_FALSE(table->isReadOnly());
}

TEST(StoredGoods, nameLongerThanItsColumnIsRefused)
{
    GoodsFixture fixture;
    fixture.createTable();
    auto table = fixture.openStored();
    // Ten characters just fit. The eight Cyrillic letters take two bytes each in UTF-8, 18 bytes
    // in all, so the limit counts characters, not bytes.
    EXPECT_EQ(table->insert(product("Саморезы12", 1, 1)), 1);
    try {
        table->insert(product("Саморезы123", 1, 1));
        ADD_FAILURE() << "stored 11 characters";
    } catch (const engine::EngineError& error) {
        EXPECT_EQ(error.code(), engine::kKeyViolation);
    }
    // The refused insert left no row behind, not even one with a shortened name.
    EXPECT_EQ(namesIn(*table), std::vector<std::string>{"Саморезы12"});
}

TEST(StoredGoods, createRefusesToOverwriteAnExistingFile)
{
    GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    // The second call brings no rows, so the row read back below can come only from the first
    // table.
    EXPECT_THROW(fixture.createTable(), engine::EngineError);
    EXPECT_EQ(namesIn(*fixture.openStored()), std::vector<std::string>{"Гвозди"});
}

// On a server the rights decide: a login that may only read the table is told so at the open, and
// the server refuses its writes.
TEST(StoredGoodsOnServer, aLoginThatMayOnlyReadMayChangeNothing)
{
    GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}});
    auto owner = fixture.openStored();
    // The cast to a reference throws if the table is not an SqlTable. The connection is reached
    // through owner, which must therefore live until the role is dropped.
    auto& connection = dynamic_cast<engine::sql::SqlTable&>(*owner).connection();
    // Roles belong to the whole server rather than to a schema, so the process id keeps runs at
    // the same time apart.
    const std::string reader = "reader_" + std::to_string(::getpid());
    connection.execute("CREATE ROLE " + reader + " LOGIN");
    connection.execute("GRANT USAGE ON SCHEMA " + fixture.schema() + " TO " + reader);
    // ALL TABLES covers the tables that exist at this moment, so the grant has to follow
    // createTable. Without USAGE on the schema, SELECT alone would not reach them.
    connection.execute("GRANT SELECT ON ALL TABLES IN SCHEMA " + fixture.schema() + " TO " + reader);
    engine::Location asReader = fixture.location();
    // Replaces the five letters of "sklad" and keeps the "@", so the address differs in its login
    // alone.
    asReader.address.replace(asReader.address.find("sklad@"), 5, reader);

    auto table = testsupport::testSession().open(asReader, stock::kTableName);
    EXPECT_FALSE(table->rights().mayChangeAnything());
    EXPECT_EQ(namesIn(*table), std::vector<std::string>{"Гвозди"});
    EXPECT_EQ(errorCodeOf([&] { table->insert(product("Болты", 1, 1)); }), engine::kAccessDenied);
    table.reset();
    // DROP OWNED takes back the grants made above; while they stand, the server refuses to drop
    // the role.
    connection.execute("DROP OWNED BY " + reader + "; DROP ROLE " + reader);
}

}  // namespace
