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
    if (m_buffer.isModified()) {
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
    return m_buffer.isModified() || std::any_of(m_sources.begin(), m_sources.end(), [](const DataSource* source) {
               return source->hasPendingText();
           });
}

void Table::updateRecord()
{
    notifyLinks([](DataLink& link) { link.updateData(); });
}

void Table::insert()
{
    checkBrowseMode();
    checkModifiable();
    const InvariantGuard guard(*this);
    const int row = std::max(m_window.activeRow(), 0);
    m_buffer.begin(m_window.isEmpty() ? Record{} : m_window.row(row), fieldCount());
    m_window.insertNew(row, blankRecord(), wantedWindowSize());
    setState(State::Insert);
    notifyDataSetChanged();
    haveNumberAhead();
}

void Table::append()
{
    checkBrowseMode();
    checkModifiable();
    const InvariantGuard guard(*this);
    m_window.appendNew(blankRecord(), wantedWindowSize());
    m_buffer.begin(Record{}, fieldCount());
    setState(State::Insert);
    notifyDataSetChanged();
    haveNumberAhead();
}

// Where the table has new records' numbers ahead, the new record's number is had while the clerk
// types, so that its save takes the window read after it along. A table that cannot answer now
// says so at the save, which asks for a number again.
void Table::haveNumberAhead()
{
    try {
        m_store->numberForNextInsert();
    } catch (const engine::EngineError&) {
        // told at the save
    }
}

void Table::edit()
{
    checkActive();
    if (isEditing()) {
        return;
    }
    if (m_window.isEmpty()) {
        insert();
        return;
    }
    checkModifiable();
    if (m_window.current().deletedElsewhere) {
        throw engine::EngineError(engine::kRecordNotFound, engine::kDeletedText);
    }
    const InvariantGuard guard(*this);
    Record& record = m_window.current();
    m_buffer.begin(record, fieldCount());
    calculate(record);
    setState(State::Edit);
    notifyRecordChanged(nullptr);
}

void Table::post()
{
    checkActive();
    if (!isEditing()) {
        return;
    }
    const InvariantGuard guard(*this);
    updateRecord();
    checkRequiredFields();
    const int row = m_window.activeRow();
    std::optional<engine::ReadsAfterSave> then;
    const std::optional<Record> replaced =
        m_state == State::Edit ? std::optional<Record>(m_buffer.original()) : std::nullopt;
    writeRecord(row, then);
    const Record saved = m_window.current();
    keySpanAfterOwnSave(replaced, saved);
    m_buffer.clear(fieldCount());
    setState(State::Browse);
    try {
        loadAroundAfterSave(positionOf(saved), row, then);
    } catch (const engine::EngineError& error) {
        // The record is saved, but its neighbours in the new order are unknown.
        m_window.showOnly(saved);
        notifyDataSetChanged();
        raise(QStringLiteral("The record was saved, but the table could not be read again:\n") + messageOf(error));
    }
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

// Stores the current record, in window row `row`, and makes it the stored record it now is, so
// that it stays right even when reading the window again fails. Where the table sends reads
// together, the save makes the reads of the window after it, in `then`.
void Table::writeRecord(int row, std::optional<engine::ReadsAfterSave>& then)
{
    Record& record = m_window.current();
    if (m_state == State::Insert) {
        insertRecord(record, row, then);
        return;
    }
    then = readsAfterSaving(positionOf(record), row);
    const engine::ColumnValues changes = m_buffer.changedColumns(record, m_storedFields);
    const engine::ColumnValues expected = m_buffer.expectedColumns();
    if (then) {
        m_store->updateThenRead(*record.number, expected, changes, *then);
    } else {
        m_store->update(*record.number, expected, changes);
    }
    m_ownSaves.push_back({OwnSave::Kind::Update, *record.number, expected, engine::withChanges(expected, changes)});
    for (const engine::ColumnValue& change : changes) {
        for (engine::ColumnValue& stored : record.stored) {
            stored.value = stored.column == change.column ? change.value : stored.value;
        }
    }
}

// A new record whose number the table has ahead is stored with the reads of the window around
// it; read around the wrong place when it was stored under another, they are dropped.
void Table::insertRecord(Record& record, int row, std::optional<engine::ReadsAfterSave>& then)
{
    const engine::ColumnValues values = m_buffer.insertedColumns(record, m_storedFields);
    const std::optional<std::int64_t> ahead = m_store->numberForNextInsert();
    if (ahead) {
        Record placed = record;
        placed.number = ahead;
        then = readsAfterSaving(positionOf(placed), row);
        record.number = m_store->insertThenRead(values, *then);
        if (record.number != ahead) {
            then.reset();
        }
    } else {
        record.number = m_store->insert(values);
    }
    if (m_numberField >= 0) {
        record.values[static_cast<std::size_t>(m_numberField)] =
            field(m_numberField)->normalised(static_cast<qlonglong>(*record.number));
    }
    record.stored = m_buffer.insertedColumns(record, m_storedFields);
    m_ownSaves.push_back({OwnSave::Kind::Insert, *record.number, {}, record.stored});
}

// The edit is dropped before anything is read, so that a table that cannot be read now (the
// server away) still leaves the record as it was read, in Browse; the window is read again once
// the table answers (the look for others' changes then says so).
void Table::cancel()
{
    checkActive();
    if (!isEditing()) {
        return;
    }
    const InvariantGuard guard(*this);
    const Record original = m_buffer.original();
    const bool inserting = m_state == State::Insert;
    m_buffer.clear(fieldCount());
    m_state = State::Browse;
    m_store->abandonFailedSave();
    m_ordering.forgetKeySpan();  // the save given up may have taken effect
    try {
        reloadAfterCancel(original);
    } catch (const engine::EngineError&) {
        showAsRead(original, inserting);
    }
    notifyEditingChanged();
    notifyDataSetChanged();
}

// The window read again around the record as stored: for a new record, the one it stood before
// (the window may have dropped it), else the last record of the table.
void Table::reloadAfterCancel(const Record& original)
{
    if (original.number) {
        loadAroundStored(original, m_window.activeRow());
    } else {
        m_window.loadLast(wantedWindowSize());
    }
}

void Table::showAsRead(const Record& original, bool inserting)
{
    if (!inserting) {
        m_window.current() = original;
    } else if (m_window.count() > 1) {
        m_window.removeCurrent();
    } else {
        m_window.clear();
    }
}

void Table::deleteRecord()
{
    checkActive();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_window.isEmpty()) {
        raise(QStringLiteral("Cannot perform this operation on an empty dataset"));
    }
    checkModifiable();
    const InvariantGuard guard(*this);
    const Record stored = m_state == State::Edit ? m_buffer.original() : m_window.current();
    const int row = m_window.activeRow();
    std::optional<engine::ReadsAfterSave> then = readsAfterSaving(positionOf(stored), row);
    if (then) {
        m_store->removeThenRead(*stored.number, stored.stored, *then);
    } else {
        m_store->remove(*stored.number, stored.stored);
    }
    m_ownSaves.push_back({OwnSave::Kind::Delete, *stored.number, stored.stored, {}});
    keySpanAfterOwnSave(stored, std::nullopt);
    m_buffer.clear(fieldCount());
    m_window.removeCurrent();
    setState(State::Browse);
    try {
        loadAroundAfterSave(positionOf(stored), row, then);
    } catch (const engine::EngineError& error) {
        notifyDataSetChanged();
        raise(QStringLiteral("The record was deleted, but the table could not be read again:\n") + messageOf(error));
    }
    notifyDataSetChanged();
}

// Where the table sends reads together, a save takes along the reads of the window after it: the
// save and the window are then one wait for a server.
std::optional<engine::ReadsAfterSave> Table::readsAfterSaving(const engine::KeyPosition& position, int row) const
{
    if (!m_store->readsTogether()) {
        return std::nullopt;
    }
    engine::ReadsAfterSave then;
    then.index = &m_ordering.index();
    then.range = m_ordering.range();
    then.reads = m_window.readsAround(position, row, wantedWindowSize());
    return then;
}

void Table::loadAroundAfterSave(const engine::KeyPosition& position, int row,
                                const std::optional<engine::ReadsAfterSave>& then)
{
    if (!then) {
        m_window.loadAround(position, row, wantedWindowSize());
        return;
    }
    if (then->failure) {
        throw *then->failure;
    }
    m_window.loadAround(position, row, wantedWindowSize(), recordsOf(then->rows));
}

}  // namespace dataset
