// The goods table's field objects: their definition, typed text read into them, and the
// binding of the field objects to the columns of the file when the table opens.
#include "testsupport.h"

#include <dataset/errors.h>
#include <engine/session.h>
#include <stock/goodsschema.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::GoodsTable;

// Each test gets its own fixture with Russian number settings in force. A test that needs a record
// calls editing() and works on the returned table; the others use the fixture for its settings
// alone.
class GoodsFieldsTest : public ::testing::Test {
protected:
    // The settings are system-wide, so they are set before any text is read: the tests below
    // expect a decimal comma, "2,5" reading as 2.5.
    void SetUp() override { dataset::RegionalSettings::setSystem(testsupport::russianSettings()); }

    // Opens a one-record table with that record in edit state.
    GoodsTable& editing()
    {
        // The values are name, Kol and Cena, so Kol starts at 2.5 and Cena at 10. All three
        // required fields are filled, and a test can post after changing just one of them.
        m_fixture.createTable({{"Гвозди", 2.5, 10}});
        m_goods = std::make_unique<GoodsTable>();
        m_goods->table().open();
        m_goods->table().edit();
        return *m_goods;
    }

    // The order of these two members matters: members are destroyed in reverse, so the open table
    // goes before the fixture that created its storage.
    testsupport::GoodsFixture m_fixture;
    std::unique_ptr<GoodsTable> m_goods;
};

TEST_F(GoodsFieldsTest, definitionMatchesTheWindowsFieldObjects)
{
    // The table is only defined, never opened, so the checks see the field objects as
    // defineGoodsTable leaves them, with no file involved.
    dataset::Table table(QStringLiteral("Table1"));
    stock::defineGoodsTable(table);
    struct Expected {
        const char* fieldName;
        const char* displayName;
        dataset::FieldType type;
        bool required;
        bool readOnly;
        bool calculated;
    };
    // Rows stand in field order, because the loop pairs expected[i] with table.field(i); a field
    // moved in the definition has to move here too.
    const Expected expected[] = {
        {"Number", "Number", dataset::FieldType::AutoInc, false, true, false},
        {"Name", "Name", dataset::FieldType::String, true, false, false},
        {"Kol", "Kol", dataset::FieldType::Float, true, false, false},
        {"Cena", "Cena", dataset::FieldType::Currency, true, false, false},
        {"Vsego", "Всего", dataset::FieldType::Currency, false, false, true},
    };
    // This must stop the test rather than merely fail it: the loop runs to fieldCount(), and a
    // sixth field would read past the end of expected.
    ASSERT_EQ(table.fieldCount(), 5);
    for (int i = 0; i < table.fieldCount(); ++i) {
        const dataset::Field& field = *table.field(i);
        SCOPED_TRACE(expected[i].fieldName);
        EXPECT_EQ(field.fieldName().toStdString(), expected[i].fieldName);
        EXPECT_EQ(field.displayName().toStdString(), expected[i].displayName);
        EXPECT_EQ(field.type(), expected[i].type);
        EXPECT_EQ(field.isRequired(), expected[i].required);
        EXPECT_EQ(field.isReadOnly(), expected[i].readOnly);
        EXPECT_EQ(field.isCalculated(), expected[i].calculated);
        EXPECT_EQ(field.displayWidth(), 12);
    }
    EXPECT_EQ(table.field(1)->size(), 10);
    EXPECT_EQ(table.indexFieldNames(), QStringLiteral("Number"));
}

// The total touches no table: registered once, not on every driver.
TEST(GoodsTotalStorageFree, isTheUnroundedProductOrBlank)
{
    const QVariant blank;
    EXPECT_EQ(stock::multiplied(2.5, 10.0), QVariant(25.0));
    // 9.74191296 rounded to a currency's 4 decimals, or to kopecks, would read 9.7419 or 9.74.
    EXPECT_EQ(stock::multiplied(1.23456, 7.891), QVariant(1.23456 * 7.891));
    // A blank on either side makes the total blank, not zero, so a missing quantity or price can't
    // pass for a total of 0.
    EXPECT_EQ(stock::multiplied(blank, 10.0), blank);
    EXPECT_EQ(stock::multiplied(2.5, blank), blank);
}

TEST_F(GoodsFieldsTest, nameKeepsItsFirstTenCharactersUntrimmedNeverSplittingOne)
{
    // The limit counts whole characters, not UTF-16 units, and the leading space counts as one.
    // "Гвозди" with five bolts is 6 + 5 = 11 characters, so one bolt goes; the 10 kept take 6 + 4
    // * 2 = 14 units. "Болты М8 🔩" is exactly 10 characters in 11 units and stays whole.
    const std::vector<std::pair<QString, QString>> cuts = {
        {QStringLiteral(" Саморезы-12"), QStringLiteral(" Саморезы-")},
        {QStringLiteral("Гвозди🔩🔩🔩🔩🔩"), QStringLiteral("Гвозди🔩🔩🔩🔩")},
        {QStringLiteral("Болты М8 🔩"), QStringLiteral("Болты М8 🔩")},
        {QStringLiteral("🔩🔩🔩🔩🔩🔩🔩🔩🔩🔩🔩"), QStringLiteral("🔩🔩🔩🔩🔩🔩🔩🔩🔩🔩")},
    };
    GoodsTable& goods = editing();
    for (const auto& [typed, kept] : cuts) {
        SCOPED_TRACE(typed.toStdString());
        // The post at the end of each pass leaves edit state, so the next pass has to enter it
        // again; on the first pass the record is already being edited.
        goods.table().edit();
        goods.fields().name->setText(typed);
        EXPECT_EQ(goods.fields().name->value().toString().toStdString(), kept.toStdString());
        goods.table().post();
        // Stored goods read as "number:name". Checking them as well as the field shows that the
        // cut name is what reached the storage, with its leading space.
        EXPECT_EQ(m_fixture.storedGoods().front(), "1:" + kept.toStdString());
    }
}

TEST_F(GoodsFieldsTest, numbersAreReadWithTheSystemDecimalSeparator)
{
    struct Accepted {
        const char* text;
        QVariant value;
    };
    // A lone separator reads as zero, while empty text makes the field blank. Spaces around a
    // number are ignored and an exponent is taken: " -1,5E2 " is -1.5 * 100 = -150.
    const Accepted accepted[] = {{"2,5", 2.5}, {",", 0.0}, {" -1,5E2 ", -150.0}, {"", QVariant()}};
    GoodsTable& goods = editing();
    for (dataset::Field* field : std::vector<dataset::Field*>{goods.fields().kol, goods.fields().cena}) {
        for (const Accepted& accept : accepted) {
            SCOPED_TRACE(field->fieldName().toStdString() + " <- '" + accept.text + "'");
            field->setText(QString::fromUtf8(accept.text));
            EXPECT_EQ(field->value(), accept.value);
        }
    }
    // The loop ends with empty text, leaving both fields blank. Both are required, so they are
    // given values before the post.
    goods.fields().kol->setText(QStringLiteral(","));
    goods.fields().cena->setText(QStringLiteral("1"));
    goods.table().post();
    EXPECT_EQ(goods.fields().kol->value(), QVariant(0.0));
}

TEST_F(GoodsFieldsTest, malformedNumberIsRefusedAndTheValueKept)
{
    // A point is no separator under these settings, and digit grouping is refused with a plain or
    // a no-break space, as are currency signs. A single space is refused too, although empty text
    // is accepted as blank.
    const char* const rejected[] = {"2.5", "1 000", "1\u00A0000", "12 ₽", "12р", "1,2,3", "--1", "1-", "abc", " "};
    GoodsTable& goods = editing();
    for (dataset::Field* field : std::vector<dataset::Field*>{goods.fields().kol, goods.fields().cena}) {
        // Taken once per field, before the first bad text, so a value altered by one refusal would
        // also show up in the passes after it.
        const QVariant before = field->value();
        for (const char* text : rejected) {
            SCOPED_TRACE(field->fieldName().toStdString() + " <- '" + text + "'");
            try {
                field->setText(QString::fromUtf8(text));
                ADD_FAILURE() << "accepted";
            } catch (const dataset::ConvertError& error) {
                // The message quotes the text exactly as typed, spaces included, and names the
                // field.
                EXPECT_EQ(std::string(error.what()), std::string("'") + text
                                                         + "' is not a valid floating point value for field '"
                                                         + field->fieldName().toStdString() + "'");
            }
            EXPECT_EQ(field->value(), before);
        }
    }
}

// A column set that can't serve the goods fields, with the whole message that opening it must
// give.
struct BadColumns {
    const char* name;
    std::vector<engine::ColumnDef> columns;
    const char* message;
};

TEST_F(GoodsFieldsTest, openRefusesAFileWhoseColumnsDoNotFitTheFields)
{
    using engine::ColumnType;
    const engine::ColumnDef number{"Number", ColumnType::AutoInc, 0, false};
    const engine::ColumnDef name{"Name", ColumnType::String, 10, true};
    const engine::ColumnDef kol{"Kol", ColumnType::Float, 0, true};
    const engine::ColumnDef cena{"Cena", ColumnType::Currency, 0, true};
    // Each case departs from the fitting set number, name, kol, cena in one column. "Qty for Kol"
    // keeps the type and position and changes only the name, which shows that columns are bound by
    // name, not by place.
    const std::vector<BadColumns> cases = {
        {"no Kol", {number, name, cena}, "Table1: Field 'Kol' not found"},
        {"Qty for Kol", {number, name, {"Qty", ColumnType::Float, 0, true}, cena}, "Table1: Field 'Kol' not found"},
        {"Kol as text",
         {number, name, {"Kol", ColumnType::String, 8, true}, cena},
         "Table1: Type mismatch for field 'Kol', expecting: Float actual: String"},
        {"Cena as float",
         {number, name, kol, {"Cena", ColumnType::Float, 0, true}},
         "Table1: Type mismatch for field 'Cena', expecting: Currency actual: Float"},
    };
    for (const BadColumns& bad : cases) {
        SCOPED_TRACE(bad.name);
        // A fresh fixture for every case, since each one creates a table under the same name.
        testsupport::GoodsFixture fixture;
        // The table is created through the session because the fixture's createTable takes
        // products, not a column list.
        testsupport::testSession().create(fixture.location(), stock::kTableName, bad.columns,
                                          {stock::goodsIndexes().front()});
        GoodsTable goods;
        try {
            goods.table().open();
            ADD_FAILURE() << "opened";
        } catch (const dataset::DatabaseError& error) {
            EXPECT_EQ(std::string(error.what()), bad.message);
        }
        EXPECT_FALSE(goods.table().isActive());
    }
}

// Values another program stored in the table file are shown as what they are: text in a number
// column as an invalid value (edited as the text it is), a huge price in the quantity's
// scientific form, a name's control characters as "�" and its bidirectional controls
// reordering nothing (edited as stored).
TEST(ForeignValuesOnFiles, areShownAsWhatTheyAre)
{
    // This is a plain TEST without the class's SetUp, so it sets the regional settings itself; the
    // decimal commas and ₽ expected below depend on them.
    dataset::RegionalSettings::setSystem(testsupport::russianSettings());
    testsupport::GoodsFixture fixture;
    fixture.createTable({{"Гвозди", 1, 2}, {"Болты", 0.5, 4}, {"Винты", 5, 6}, {"Шурупы", 7, 8}});
    fixture.changeElsewhere(1, "Kol", std::string("abc"));
    fixture.changeElsewhere(2, "Cena", 1e308);
    fixture.changeElsewhere(3, "Name", std::string("ab\u202Ecd\u2067e"));
    fixture.changeElsewhere(3, "Cena", std::string("xyz"));
    // The length is given because the text begins with a zero character: without it the string
    // would end there and be empty. The five are \0, a, \n, b and \x7f.
    fixture.changeElsewhere(4, "Name", std::string("\0a\nb\x7f", 5));
    struct Shown {
        std::string name, nameEdited, kol, kolEdited, cena, cenaEdited, vsego;
    };
    const Shown expected[] = {
        {"Гвозди", "Гвозди", "неверное значение", "abc", "2,00 ₽", "2,00", "NAN"},
        {"Болты", "Болты", "0,5", "0,5", "1E308 ₽", "1" + std::string(308, '0') + ",00", "5E307 ₽"},
        {"\u2068ab\u202E\u202Ccd\u2067\u2069e\u2069", "ab\u202Ecd\u2067e", "5", "5", "неверное значение", "xyz", "NAN"},
        {"�a�b�", std::string("\0a\nb\x7f", 5), "7", "7", "8,00 ₽", "8,00", "56,00 ₽"},
    };
    GoodsTable goods;
    goods.table().open();
    for (const Shown& row : expected) {
        SCOPED_TRACE(row.nameEdited);
        // The field objects show whichever record is current, so all seven texts are taken before
        // next() moves the table on.
        const stock::GoodsFields& f = goods.fields();
        const Shown shown{f.name->displayText().toStdString(), f.name->editText().toStdString(),
                          f.kol->displayText().toStdString(),  f.kol->editText().toStdString(),
                          f.cena->displayText().toStdString(), f.cena->editText().toStdString(),
                          f.vsego->displayText().toStdString()};
        EXPECT_EQ(shown.name, row.name);
        EXPECT_EQ(shown.nameEdited, row.nameEdited);
        EXPECT_EQ(shown.kol, row.kol);
        EXPECT_EQ(shown.kolEdited, row.kolEdited);
        EXPECT_EQ(shown.cena, row.cena);
        EXPECT_EQ(shown.cenaEdited, row.cenaEdited);
        EXPECT_EQ(shown.vsego, row.vsego);
        goods.table().next();
    }
}

}  // namespace
