// The edit buffer on its own: what it remembers of the record being changed, when the
// pending-edit rule saves it, and exactly which columns a save writes and expects.
#include <dataset/editbuffer.h>
#include <dataset/table.h>

#include <gtest/gtest.h>

namespace {

using dataset::EditBuffer;
using dataset::Record;

// Columns of a stored row: Number, Name, Kol, Cena, and Itogo, which no field reads.
class EditBufferTest : public ::testing::Test {
protected:
    // Each field takes its own index both as its place in the record's values and as its column,
    // so Name is value 1 and column 1. Columns 3 and 4 get no entry and can't be written through
    // m_fields.
    EditBufferTest()
    {
        m_table.addField<dataset::AutoIncField>(QStringLiteral("Number"));
        m_table.addField<dataset::StringField>(QStringLiteral("Name"), 10);
        m_table.addField<dataset::FloatField>(QStringLiteral("Kol"));
        for (int i = 0; i < m_table.fieldCount(); ++i) {
            m_fields.push_back({m_table.field(i), i, i});
        }
    }

    // Column values are given for 0, 1, 2 and 4, with none for column 3, which is why a save
    // expects four columns although the record holds three field values.
    Record stored() const
    {
        return Record{{7, QStringLiteral("Гвозди"), 2.5},
                      7,
                      {{0, std::int64_t{7}}, {1, std::string("Гвозди")}, {2, 2.5}, {4, 99.0}}};
    }

    dataset::Table m_table{QStringLiteral("T")};
    std::vector<dataset::StoredField> m_fields;
};

TEST_F(EditBufferTest, anEditWritesOnlyTheFieldsGivenADifferentValue)
{
    EditBuffer buffer;
    buffer.begin(stored(), 3);
    EXPECT_FALSE(buffer.isModified());
    Record edited = stored();
    EXPECT_TRUE(buffer.changedColumns(edited, m_fields).empty());

    edited.values[1] = QStringLiteral("Гвозди");  // the same name typed again
    // Assigning marks the buffer modified whatever the value; the comparison with the stored
    // record happens later, in changedColumns.
    buffer.assign(1);
    EXPECT_TRUE(buffer.isModified()) << "the pending-edit rule saves a record given a value";
    EXPECT_TRUE(buffer.changedColumns(edited, m_fields).empty());

    edited.values[2] = 3.75;
    buffer.assign(2);
    // Fields 1 and 2 have both been assigned, but only Kol differs from the original (2.5 became
    // 3.75), so one column comes back.
    const engine::ColumnValues changes = buffer.changedColumns(edited, m_fields);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].column, 2);
    EXPECT_EQ(changes[0].value, engine::Value(3.75));
    EXPECT_EQ(buffer.expectedColumns().size(), 4u) << "every column as read, the unknown one too";
}

TEST_F(EditBufferTest, aNewRecordWritesEveryStoredField)
{
    EditBuffer buffer;
    buffer.begin(stored(), 3);
    // The new record has no number and no column values, and only Name is assigned. All three
    // entries of m_fields must still come back, the untouched ones as blanks.
    Record fresh{{QVariant(), QStringLiteral("Скобы"), QVariant()}, std::nullopt, {}};
    buffer.assign(1);
    const engine::ColumnValues columns = buffer.insertedColumns(fresh, m_fields);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_TRUE(engine::isBlank(columns[0].value));
    EXPECT_EQ(columns[1].value, engine::Value(std::string("Скобы")));
    EXPECT_TRUE(engine::isBlank(columns[2].value));
    EXPECT_EQ(buffer.original().number, 7) << "the record the new one stands before";
}

TEST_F(EditBufferTest, clearingForgetsTheEdit)
{
    EditBuffer buffer;
    buffer.begin(stored(), 3);
    buffer.assign(2);
    // Clearing drops the original record along with the modified mark, so no number and no
    // expected columns can leak into the next edit.
    buffer.clear(3);
    EXPECT_FALSE(buffer.isModified());
    EXPECT_FALSE(buffer.original().number.has_value());
    EXPECT_TRUE(buffer.expectedColumns().empty());
}

}  // namespace
