// The ordering on its own: which index a field list chooses, and the keys and ranges it makes.
#include <dataset/errors.h>
#include <dataset/ordering.h>
#include <dataset/table.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

using dataset::Ordering;

// Checks Ordering without opening a table: first which definition chooseIndex picks from a list
// for a given field list, then the keys and ranges an Ordering makes once use() has given it an
// index, its key field and that field's position. This helper builds the definitions both parts
// work on; an empty name makes an index the primary one.
engine::IndexDef index(const char* name, std::vector<std::string> fields, bool descending = false,
                       bool expression = false)
{
    engine::IndexDef def;
    def.name = name;
    def.fields = std::move(fields);
    def.descending = descending;
    def.expression = expression;
    def.primary = def.name.empty();
    def.tieBreakField = "Number";
    return def;
}

TEST(IndexChoice, exactListFirstThenALeadingOneNeverDescendingOrExpression)
{
    // The order of this list is part of the test. "Name" must pass over D, which is descending,
    // and NC, which only begins with Name, to reach N, and N comes before its double N2. "Cena"
    // must pass over the expression X and, with no other exact match, takes CN for its leading
    // field.
    const std::vector<engine::IndexDef> indexes = {
        index("", {"Number"}),         index("D", {"Name"}, true),
        index("NC", {"Name", "Cena"}), index("X", {"Cena"}, false, true),
        index("N", {"Name"}),          index("CN", {"Cena", "Name"}),
        index("N2", {"Name"}),
    };
    // An empty string expects the primary index, nullptr expects no index at all.
    const std::vector<std::pair<const char*, const char*>> cases = {
        // clang-format off
        {"Name", "N"},
        {"name", "N"},
        {"NAME;CENA", "NC"},
        {"Cena", "CN"},
        {"Number", ""},
        {"Cena;Name", "CN"},
        {"Nam", nullptr},
        {"Kol", nullptr},
        {"Name;Cena;Kol", nullptr},
        // clang-format on
    };
    for (const auto& [fieldList, chosen] : cases) {
        SCOPED_TRACE(fieldList);
        const engine::IndexDef* found = Ordering::chooseIndex(indexes, QString::fromLatin1(fieldList));
        if (chosen == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            // Ends the test here when nothing was found, as the next line reads through the
            // pointer.
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->name, chosen);
        }
    }
}

class OrderingKeys : public ::testing::Test {
protected:
    OrderingKeys()
    {
        // The order of adding gives Number position 0 and Name position 1, the numbers the tests
        // pass to use().
        m_number = m_table.addField<dataset::AutoIncField>(QStringLiteral("Number"));
        m_name = m_table.addField<dataset::StringField>(QStringLiteral("Name"), 10);
    }

    dataset::Table m_table{QStringLiteral("T")};
    dataset::AutoIncField* m_number;
    dataset::StringField* m_name;
    engine::IndexDef m_primary = index("", {"Number"});
    engine::IndexDef m_byName = index("N", {"Name"});
};

TEST_F(OrderingKeys, keysAreReadByTheKeyField)
{
    Ordering ordering;
    ordering.use(m_byName, *m_name, 1);
    // The text has 11 characters and the field holds 10, so the X is cut off. Characters count
    // here, not bytes: the eight Cyrillic letters alone take 16 bytes in UTF-8.
    EXPECT_EQ(ordering.keyFor(QStringLiteral("Саморезы12X")), engine::Value(std::string("Саморезы12")));
    EXPECT_EQ(ordering.keyFor(QString()), engine::Value(std::string()));
    // The key comes from the row's value at position 1, not from its number 5.
    EXPECT_EQ(ordering.positionOf({{5, QStringLiteral("Болты")}, 5, {}}).key, engine::Value(std::string("Болты")));

    ordering.use(m_primary, *m_number, 0);
    // The dollar sign marks hexadecimal: 1 * 16 + 15 = 31.
    EXPECT_EQ(ordering.keyFor(QStringLiteral("$1F")), engine::Value(std::int64_t{31}));
    // Empty text is a blank key for a number, while for the string field above it is an empty
    // string.
    EXPECT_TRUE(engine::isBlank(ordering.keyFor(QString())));
    EXPECT_FALSE(ordering.seekFrom(engine::Value()).has_value()) << "a blank key starts at the beginning";
    EXPECT_THROW(ordering.keyFor(QStringLiteral("12 ")), dataset::ConvertError);
}

TEST_F(OrderingKeys, aRangeIsPutInForceOnceAndDroppedWithTheIndex)
{
    Ordering ordering;
    ordering.use(m_primary, *m_number, 0);
    const engine::KeyRange open = ordering.rangeFor(QString(), QStringLiteral("9"));
    EXPECT_EQ(open.low, engine::Value(std::numeric_limits<std::int64_t>::min()))
        << "a blank bound leaves its side open";
    EXPECT_EQ(open.high, engine::Value(std::int64_t{9}));
    EXPECT_TRUE(ordering.setRange(open));
    EXPECT_FALSE(ordering.setRange(ordering.rangeFor(QString(), QStringLiteral("9")))) << "the same range again";
    // Changing the index drops the range, so clearRange() below finds nothing to clear and returns
    // false.
    ordering.use(m_byName, *m_name, 1);
    EXPECT_FALSE(ordering.range().has_value());
    EXPECT_FALSE(ordering.clearRange());
}

}  // namespace
