// Another program deletes the record on screen while the live refresh looks: the record stays
// current, marked, where it stood among the records around its place; an edit of it is refused
// rather than falling on another record; the clerk's first move leaves it behind.
#include "recordsaves.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dataset::State;
using testsupport::GoodsTable;

// The window's rows by number, a record deleted elsewhere marked with "x": "1 2x 3 4".
std::string windowNumbers(const dataset::Table& table)
{
    std::string text;
    for (int row = 0; row < table.windowCount(); ++row) {
        text += (row > 0 ? " " : "") + std::to_string(table.numberAt(row).value_or(0));
        text += table.isDeletedElsewhere(row) ? "x" : "";
    }
    return text;
}

struct DeletedCurrentCase {
    const char* name;
    const char* ordering;
    int at;
    int move;
    const char* shown;  // the window once the deletion is seen
    const char* after;  // the record current after the move
};

class DeletedCurrentTest : public ::testing::TestWithParam<DeletedCurrentCase> {
protected:
    void SetUp() override { m_fixture.createTable(testsupport::fourGoods()); }

    testsupport::GoodsFixture m_fixture;
};

// Another program deletes the record on screen: it stays current, marked, where it stood, typing
// into it is refused rather than editing another record, and the clerk's move leaves it behind.
TEST_P(DeletedCurrentTest, staysCurrentMarkedUntilTheClerkMoves)
{
    const DeletedCurrentCase& test = GetParam();
    GoodsTable clerk(4);
    clerk.table().setIndexFieldNames(QString::fromUtf8(test.ordering));
    clerk.table().open();
    while (clerk.table().numberAt(clerk.table().activeRow()) != test.at) {
        clerk.table().next();
    }
    const std::string deleted = clerk.current();

    m_fixture.deleteElsewhere(test.at);
    ASSERT_TRUE(testsupport::refreshedSoon(clerk.table()));
    EXPECT_EQ(windowNumbers(clerk.table()), test.shown);
    EXPECT_EQ(clerk.current(), deleted);
    EXPECT_EQ(testsupport::failureOf([&clerk] { clerk.table().edit(); }), "Record was deleted by another program");
    EXPECT_EQ(clerk.table().state(), State::Browse);
    clerk.table().windowSizeChanged();
    EXPECT_EQ(clerk.current(), deleted) << "a new size of the grid keeps it";

    clerk.table().moveBy(test.move);
    EXPECT_EQ(clerk.current(), test.after);
    EXPECT_EQ(windowNumbers(clerk.table()).find('x'), std::string::npos) << windowNumbers(clerk.table());
}

INSTANTIATE_TEST_SUITE_P(
    Deletions, DeletedCurrentTest,
    ::testing::Values(DeletedCurrentCase{"nextAfterAMiddleOne", "", 2, 1, "1 2x 3 4", "3:Винты"},
                      DeletedCurrentCase{"priorBeforeAMiddleOne", "", 2, -1, "1 2x 3 4", "1:Гвозди"},
                      DeletedCurrentCase{"priorFromTheLast", "", 4, -1, "1 2 3 4x", "3:Винты"},
                      DeletedCurrentCase{"nextFromTheFirst", "", 1, 1, "1x 2 3 4", "2:Болты"},
                      DeletedCurrentCase{"byNameNext", "Name", 3, 1, "2 3x 4 1", "4:Гайки"},
                      DeletedCurrentCase{"byNamePriorFromTheLast", "Name", 1, -1, "2 3 4 1x", "4:Гайки"}),
    [](const ::testing::TestParamInfo<DeletedCurrentCase>& info) { return std::string(info.param.name); });

}  // namespace
