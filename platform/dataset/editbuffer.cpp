/*
 * Remembers a record as it was when an edit began, flags the positions assigned since, and builds
 * the column values for a save. begin and clear size the flags, and assign throws for a position
 * outside them.
 */
#include "editbuffer.h"

#include "field.h"

#include <algorithm>

namespace dataset {

void EditBuffer::begin(const Record& original, int fieldCount)
{
    m_original = original;
    m_assigned.assign(static_cast<std::size_t>(fieldCount), false);
}

void EditBuffer::clear(int fieldCount)
{
    m_original = Record{};
    m_assigned.assign(static_cast<std::size_t>(fieldCount), false);
}

// Looks at the flags only, so assigning the same value again also counts as a modification.
bool EditBuffer::isModified() const
{
    return std::find(m_assigned.begin(), m_assigned.end(), true) != m_assigned.end();
}

engine::ColumnValues EditBuffer::insertedColumns(const Record& record, const std::vector<StoredField>& fields) const
{
    engine::ColumnValues columns;
    for (const StoredField& stored : fields) {
        columns.push_back(
            {stored.column, stored.field->toStored(record.values.at(static_cast<std::size_t>(stored.position)))});
    }
    return columns;
}

engine::ColumnValues EditBuffer::changedColumns(const Record& record, const std::vector<StoredField>& fields) const
{
    engine::ColumnValues columns;
    for (const StoredField& stored : fields) {
        const auto at = static_cast<std::size_t>(stored.position);
        const engine::Value value = stored.field->toStored(record.values.at(at));
        // Compared in stored form: a field set from 5 to 6 and back to 5 is assigned but not
        // written.
        if (m_assigned.at(at) && value != stored.field->toStored(m_original.values.at(at))) {
            columns.push_back({stored.column, value});
        }
    }
    return columns;
}

}  // namespace dataset
