// Rights on a server's table, kept by the server itself: each right's logins may do what the
// right allows and are refused the rest by the server, nothing written; a clerk's own session,
// whatever program makes it, cannot change or delete a line of the journal; the window greys
// what its login may not do, and a right taken away while it is open is told by name, the edit
// kept as typed.
#include "testsupport.h"

#include <engine/engineerror.h>
#include <engine/pg/pgconnection.h>
#include <engine/pg/pgdriver.h>
#include <engine/session.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <variant>

namespace {

using engine::Right;
using testsupport::Product;

const std::vector<Product> kGoods = {{"Гвозди", 10.0, 2.5}, {"Винты", 4.0, 8.0}};
constexpr int kName = 1;
constexpr int kKol = 2;
constexpr int kCena = 3;

// A login of the test server's own, gone with this object. The server trusts local logins.
class Login {
public:
    explicit Login(const std::string& what) : m_name("clerk_" + std::to_string(::getpid()) + "_" + what)
    {
        admin().runScript("CREATE ROLE " + m_name + " LOGIN");
    }
    ~Login()
    {
        try {
            admin().runScript("DROP OWNED BY " + m_name + "; DROP ROLE " + m_name);
        } catch (const std::exception&) {
            // the cluster goes at the end of the tests
        }
    }
    const std::string& name() const { return m_name; }
    // `location` reached as this login.
    engine::Location at(engine::Location location) const
    {
        const std::size_t user = location.address.find("://") + 3;
        location.address.replace(user, location.address.find('@') - user, m_name);
        return location;
    }

    static engine::PgConnection admin() { return engine::PgConnection(testsupport::testServerUri(), {"Server: test"}); }

private:
    std::string m_name;
};

class RightsOnServer : public ::testing::Test {
protected:
    void SetUp() override { testsupport::createGoodsTable(m_tables.location(), kGoods); }

    const engine::Location& location() const { return m_tables.location(); }
    void grant(const Login& login, Right right)
    {
        testsupport::testSession().grant(location(), stock::kTableName, login.name(), right);
    }
    std::unique_ptr<engine::StoredTable> openAs(const Login& login)
    {
        return testsupport::testSession().open(login.at(location()), stock::kTableName);
    }
    // Every row and journal line as the table's administrator sees them.
    std::string everything()
    {
        const auto table = testsupport::testSession().open(location(), stock::kTableName);
        std::string shown;
        for (const engine::Row& row : testsupport::allRows(*table)) {
            shown += std::to_string(row.number) + ":" + engine::asText(row.values[kName]) + ":"
                     + std::to_string(std::get<double>(row.values[kKol])) + ":"
                     + std::to_string(std::get<double>(row.values[kCena])) + ";";
        }
        return shown + std::to_string(testsupport::allJournalLines(*table).size()) + " lines";
    }

    // The table made again as the fixture made it.
    void remake()
    {
        testsupport::testSession().drop(location(), stock::kTableName);
        testsupport::createGoodsTable(location(), kGoods);
    }

    testsupport::TableLocation m_tables{engine::PgDriver::kName};
};

std::string firstLine(const std::exception& error)
{
    const std::string text = error.what();
    return text.substr(0, text.find('\n'));
}

struct Action {
    const char* name;
    Right least;  // the least right that allows it
    std::function<void(engine::StoredTable&)> run;
};

const engine::ColumnValues kFirstAsStored = {{kName, std::string("Гвозди")}, {kKol, 10.0}, {kCena, 2.5}};

const Action kActions[] = {
    {"read", Right::View, [](engine::StoredTable& table) { testsupport::allRows(table); }},
    {"change a quantity", Right::Quantities,
     [](engine::StoredTable& table) {
         table.update(1, kFirstAsStored, {{kKol, 12.0}});
     }},
    {"book a receipt", Right::Quantities,
     [](engine::StoredTable& table) {
         table.move({engine::kJournalReceipt, kKol, {{1, 5.0, "накладная 7"}}, engine::newMovementToken()});
     }},
    {"count and apply the count", Right::Quantities,
     [](engine::StoredTable& table) {
         const std::int64_t count = table.startCount("Пересчёт").id;
         table.setCounted(count, {1, 12.0, kFirstAsStored});
         table.applyCount(count, {kKol, kName});
     }},
    {"change a price", Right::Goods,
     [](engine::StoredTable& table) {
         table.update(1, kFirstAsStored, {{kCena, 3.0}});
     }},
    {"rename", Right::Goods,
     [](engine::StoredTable& table) {
         table.update(1, kFirstAsStored, {{kName, std::string("Скобы")}});
     }},
    {"add", Right::Goods,
     [](engine::StoredTable& table) {
         table.insert({{kName, std::string("Шурупы")}, {kKol, 1.0}, {kCena, 1.0}});
     }},
    {"delete", Right::Goods, [](engine::StoredTable& table) { table.remove(1, kFirstAsStored); }},
    {"prune the journal", Right::Administrator, [](engine::StoredTable& table) { table.pruneJournal("2999-01-01"); }},
};

// Each action is tried straight on the stored table, which holds nothing back: what refuses it
// is the server.
TEST_F(RightsOnServer, eachRightDoesWhatItAllowsAndTheServerRefusesTheRest)
{
    for (Right right : engine::kRights) {
        const Login clerk(std::to_string(static_cast<int>(right)));
        grant(clerk, right);
        for (const Action& action : kActions) {
            SCOPED_TRACE(std::string(engine::rightName(right)) + ": " + action.name);
            const std::string before = everything();
            const auto table = openAs(clerk);
            EXPECT_EQ(table->rights().granted, right);
            if (action.least <= right) {
                EXPECT_NO_THROW(action.run(*table));
                remake();
                continue;
            }
            try {
                action.run(*table);
                ADD_FAILURE() << "not refused";
            } catch (const engine::EngineError& refusal) {
                EXPECT_EQ(refusal.code(), engine::kAccessDenied);
                if (action.least != Right::Administrator) {
                    EXPECT_EQ(firstLine(refusal), std::string("Permission denied: this takes the right \"")
                                                      + engine::rightName(action.least) + "\"");
                }
            }
            EXPECT_EQ(everything(), before);
        }
    }
}

// The journal is the administrators' alone to change: a clerk who may do everything else, in a
// plain session of the server's own client library, may add lines to it but not rewrite them.
TEST_F(RightsOnServer, aClerksOwnSessionCannotChangeOrDeleteAJournalLine)
{
    const Login clerk("goods");
    grant(clerk, Right::Goods);
    openAs(clerk)->update(1, kFirstAsStored, {{kKol, 11.0}});
    const std::string before = everything();
    engine::PgConnection session(clerk.at(location()).address, {"Server: test"});
    const std::string journal = "\"" + std::string(stock::kTableName) + ".journal\"";
    for (const std::string& sql :
         {"UPDATE " + journal + " SET new_value = '99'", "DELETE FROM " + journal, "TRUNCATE " + journal,
          "ALTER TABLE " + journal + " DISABLE TRIGGER ALL", "DROP TABLE " + journal}) {
        SCOPED_TRACE(sql);
        try {
            session.runScript(sql);
            ADD_FAILURE() << "not refused";
        } catch (const engine::EngineError& refusal) {
            EXPECT_EQ(refusal.code(), engine::kAccessDenied);
        }
    }
    EXPECT_EQ(everything(), before);
}

// The window learns its rights at the open and greys the rest; a right taken away meanwhile is
// refused by the server, told by its name, and the record stays as the clerk typed it.
TEST_F(RightsOnServer, theWindowFollowsItsRightsAndTellsARightTakenAway)
{
    const Login clerk("window");
    grant(clerk, Right::Quantities);
    {
        testsupport::GoodsTable quantities(1, clerk.at(location()));
        dataset::Table& table = quantities.table();
        table.open();
        EXPECT_EQ(table.grantedRight(), Right::Quantities);
        EXPECT_TRUE(table.canModify());
        EXPECT_FALSE(table.canInsert());
        EXPECT_FALSE(table.canDelete());
        EXPECT_TRUE(quantities.fields().kol->canModify());
        EXPECT_FALSE(quantities.fields().cena->canModify());
        EXPECT_FALSE(quantities.fields().name->canModify());
    }
    grant(clerk, Right::Goods);
    testsupport::GoodsTable goods(1, clerk.at(location()));
    dataset::Table& table = goods.table();
    table.open();
    EXPECT_EQ(table.grantedRight(), Right::Goods);
    EXPECT_TRUE(goods.fields().cena->canModify());
    const std::string before = everything();
    grant(clerk, Right::Quantities);
    table.edit();
    goods.fields().cena->setValue(7.5);
    try {
        table.post();
        ADD_FAILURE() << "not refused";
    } catch (const engine::EngineError& refusal) {
        EXPECT_EQ(firstLine(refusal), "Permission denied: this takes the right \"товары\"");
    }
    EXPECT_EQ(table.state(), dataset::State::Edit);
    EXPECT_EQ(goods.fields().cena->value().toDouble(), 7.5);
    EXPECT_EQ(everything(), before);
}

}  // namespace
