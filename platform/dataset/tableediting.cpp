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
    if (m_modified) {
        post();
    } else {
        cancel();
    }
}

void Table::updateRecord()
{
    broadcast([](DataSource& source) { source.updateData(); });
}

void Table::insert()
{
    checkBrowseMode();
    if (!canModify()) {
        raise(QStringLiteral("Cannot modify a read-only dataset"));
    }
    const int at = std::max(m_activeRow, 0);
    m_original = m_rows.empty() ? Record{} : m_rows[static_cast<std::size_t>(at)];
    m_rows.insert(m_rows.begin() + at, Record{std::vector<QVariant>(m_fields.size()), std::nullopt});
    if (windowCount() > wantedWindowSize()) {
        m_rows.pop_back();
        m_atEnd = false;
    }
    m_activeRow = at;
    m_modified = false;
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
    m_rows.push_back(Record{std::vector<QVariant>(m_fields.size()), std::nullopt});
    m_activeRow = windowCount() - 1;
    m_modified = false;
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
    m_modified = false;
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
    m_modified = false;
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

void Table::writeRecord()
{
    Record& record = m_rows[static_cast<std::size_t>(m_activeRow)];
    std::vector<engine::Value> values(m_store->columns().size());
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (m_columnOfField[i] >= 0) {
            values[static_cast<std::size_t>(m_columnOfField[i])] = keyValue(record.values[i]);
        }
    }
    if (m_state == State::Insert) {
        record.number = m_store->insert(values);
        if (m_numberField >= 0) {
            record.values[static_cast<std::size_t>(m_numberField)] = static_cast<int>(*record.number);
        }
    } else {
        m_store->update(*record.number, values);
    }
}

void Table::cancel()
{
    checkActive();
    if (!isEditing()) {
        return;
    }
    const State was = m_state;
    m_modified = false;
    m_state = State::Browse;
    if (was == State::Insert) {
        // The window may have dropped the record the new one stood before: seek it again.
        m_rows.erase(m_rows.begin() + m_activeRow);
        if (m_original.number) {
            loadAround(positionOf(m_original), m_activeRow);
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
    m_store->remove(*stored.number);
    m_modified = false;
    m_rows[static_cast<std::size_t>(m_activeRow)] = stored;
    setState(State::Browse);
    loadAround(positionOf(stored), m_activeRow);
    notifyDataSetChanged();
}

}  // namespace dataset
