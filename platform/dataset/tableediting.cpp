// Editing records: the edit states, the pending-edit rule, and saving, cancelling and
// deleting the current record.
#include "table.h"

#include "datasource.h"
#include "errors.h"

#include <algorithm>

namespace dataset {

void Table::setState(State state)
{
    if (m_state != state) {
        m_state = state;
        notifyEditingChanged();
    }
}

void Table::checkBrowseMode()
{
    checkActive();
    if (!isEditing()) {
        return;
    }
    updateRecord();
    if (isModified()) {
        post();
    } else {
        cancel();
    }
}

bool Table::hasUnsavedChanges() const
{
    if (!isEditing()) {
        return false;
    }
    return isModified() || std::any_of(m_sources.begin(), m_sources.end(),
                                       [](const DataSource* source) { return source->hasPendingText(); });
}

void Table::updateRecord()
{
    broadcast([](DataSource& source) { source.updateData(); });
}

Record Table::blankRecord() const
{
    return Record{std::vector<QVariant>(m_fields.size()), std::nullopt, {}};
}

void Table::insert()
{
    checkBrowseMode();
    if (!canModify()) {
        raise(QStringLiteral("Cannot modify a read-only dataset"));
    }
    const int at = std::max(m_activeRow, 0);
    m_original = m_rows.empty() ? Record{} : m_rows[static_cast<std::size_t>(at)];
    m_rows.insert(m_rows.begin() + at, blankRecord());
    if (windowCount() > wantedWindowSize()) {
        m_rows.pop_back();
        m_atEnd = false;
    }
    m_activeRow = at;
    clearAssigned();
    setState(State::Insert);
    notifyDataSetChanged();
}

void Table::append()
{
    checkBrowseMode();
    if (!canModify()) {
        raise(QStringLiteral("Cannot modify a read-only dataset"));
    }
    loadLast(1);
    m_original = Record{};
    m_rows.push_back(blankRecord());
    m_activeRow = windowCount() - 1;
    clearAssigned();
    setState(State::Insert);
    notifyDataSetChanged();
}

void Table::edit()
{
    checkActive();
    if (isEditing()) {
        return;
    }
    if (m_rows.empty()) {
        insert();
        return;
    }
    if (!canModify()) {
        raise(QStringLiteral("Cannot modify a read-only dataset"));
    }
    Record& record = m_rows[static_cast<std::size_t>(m_activeRow)];
    m_original = record;
    calculate(record);
    clearAssigned();
    setState(State::Edit);
    notifyRecordChanged(nullptr);
}

void Table::post()
{
    checkActive();
    if (!isEditing()) {
        return;
    }
    updateRecord();
    checkRequiredFields();
    writeRecord();
    setState(State::Browse);
    clearAssigned();
    loadAround(positionOf(m_rows[static_cast<std::size_t>(m_activeRow)]), m_activeRow);
    notifyDataSetChanged();
}

// The first required, writable, stored field that is blank stops the post.
void Table::checkRequiredFields()
{
    for (const auto& field : m_fields) {
        if (field->isRequired() && !field->isReadOnly() && !field->isCalculated() && field->isNull()) {
            field->focusControl();
            throw FieldError(QStringLiteral("Field '%1' must have a value").arg(field->displayName()));
        }
    }
}

// A new record stores every field; an edited one only the fields given a new value, provided
// the stored record still holds what was read (else the engine reports the conflict).
void Table::writeRecord()
{
    Record& record = m_rows[static_cast<std::size_t>(m_activeRow)];
    if (m_state == State::Insert) {
        record.number = m_store->insert(storedColumns(record, false));
        if (m_numberField >= 0) {
            record.values[static_cast<std::size_t>(m_numberField)] = static_cast<int>(*record.number);
        }
    } else {
        m_store->update(*record.number, m_original.stored, storedColumns(record, true));
    }
}

// The stored fields' values as columns: all of them, or only those changed during this edit.
engine::ColumnValues Table::storedColumns(const Record& record, bool changedOnly) const
{
    engine::ColumnValues columns;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const int column = m_columnOfField[i];
        if (column < 0) {
            continue;
        }
        const engine::Value value = engineValue(record.values[i]);
        if (!changedOnly || (m_assigned[i] && value != engineValue(m_original.values.at(i)))) {
            columns.push_back({column, value});
        }
    }
    return columns;
}

void Table::clearAssigned()
{
    m_assigned.assign(m_fields.size(), false);
}

bool Table::isModified() const
{
    return std::find(m_assigned.begin(), m_assigned.end(), true) != m_assigned.end();
}

void Table::cancel()
{
    checkActive();
    if (!isEditing()) {
        return;
    }
    const State was = m_state;
    clearAssigned();
    m_state = State::Browse;
    if (was == State::Insert) {
        // The window may have dropped the record the new one stood before: seek it again.
        m_rows.erase(m_rows.begin() + m_activeRow);
        if (m_original.number) {
            loadAround(freshPositionOf(m_original), m_activeRow);
        } else {
            resyncAt(m_activeRow);
        }
    } else {
        m_rows[static_cast<std::size_t>(m_activeRow)] = m_original;
        resyncAt(m_activeRow);
    }
    notifyEditingChanged();
    notifyDataSetChanged();
}

void Table::deleteRecord()
{
    checkActive();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_rows.empty()) {
        raise(QStringLiteral("Cannot perform this operation on an empty dataset"));
    }
    if (!canModify()) {
        raise(QStringLiteral("Cannot modify a read-only dataset"));
    }
    const Record stored = m_state == State::Edit ? m_original : m_rows[static_cast<std::size_t>(m_activeRow)];
    m_store->remove(*stored.number, stored.stored);
    clearAssigned();
    m_rows[static_cast<std::size_t>(m_activeRow)] = stored;
    setState(State::Browse);
    loadAround(positionOf(stored), m_activeRow);
    notifyDataSetChanged();
}

}  // namespace dataset
