// The table as a whole: its definition, opening and closing, field values, the calculated
// fields, the data sources it tells, and the invariants.
#include "table.h"

#include "datasource.h"
#include "errors.h"

#include <engine/session.h>

#include <QtGlobal>

#include <algorithm>

namespace dataset {

Table::Table(const QString& name) : m_name(name)
{}

Table::~Table()
{
    // Sources are handed a null table here, so that they do not go on pointing at an object that
    // is being destroyed.
    broadcast([](DataSource& source) { source.setTable(nullptr); });
}

// Null when no name matches. Where two names differ only in letter case, the one earlier in field
// order is found.
Field* Table::findField(const QString& fieldName) const
{
    for (const auto& field : m_fields) {
        if (field->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0) {
            return field.get();
        }
    }
    return nullptr;
}

// Compares addresses, not names, so a field of another table gives -1 even if it is named alike.
// The result also indexes Record::values.
int Table::indexOf(const Field* field) const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].get() == field) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Never returns, so callers go on to use what they have just tested; indexFor, for one,
// dereferences its pointer right after the test.
void Table::raise(const QString& message) const
{
    throw DatabaseError(m_name + QStringLiteral(": ") + message);
}

void Table::checkActive() const
{
    if (!isActive()) {
        raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    }
}

// A closed table is refused here too, with the same message, because canModify() is false for it.
void Table::checkModifiable() const
{
    if (!canModify()) {
        raise(QStringLiteral("Cannot modify a read-only dataset"));
    }
}

void Table::open()
{
    if (isActive()) {
        return;
    }
    // The check runs during openTable, while m_store is still null. That is why checkStored works
    // on its argument and not on the member.
    const engine::OpenCheck check = [this](const engine::StoredTable& stored) { checkStored(stored); };
    const std::string alias = m_databaseName.toStdString();
    const std::string tableName = m_tableName.toStdString();
    m_store =
        m_opener ? m_opener(alias, tableName, check) : engine::standardSession().openTable(alias, tableName, check);
    m_rights = m_store->rights();
    // From here the table holds a store, so a failure has to be undone by hand before it is passed
    // on. Links are not told of an open that failed.
    try {
        m_buffer.clear(fieldCount());
        useIndexFor(m_ordering.fieldList());
        m_state = State::Browse;
        m_window.loadFirst(wantedWindowSize());
    } catch (...) {
        m_state = State::Inactive;
        m_window.clear();
        m_ordering.release();
        m_store.reset();
        throw;
    }
    const InvariantGuard guard(*this);
    // Told last, so that a link that reads the table in activeChanged finds the first records
    // already loaded.
    notifyLinks([](DataLink& link) { link.activeChanged(); });
}

// Whatever can refuse a stored table before it is used, which the engine runs before it changes
// anything of the table: the fields' columns, and the index of the ordering with its key field.
void Table::checkStored(const engine::StoredTable& stored)
{
    // Has to come first: keyFieldOf relies on m_numberField, which bindFields sets.
    bindFields(stored.columns());
    keyFieldOf(indexFor(stored.indexes(), m_ordering.fieldList()));
}

// Each stored field object takes the column of its name; the column's type must fit it.
void Table::bindFields(const std::vector<engine::ColumnDef>& columns)
{
    // Built afresh at each open, since the columns may stand at other places than the last time.
    m_storedFields.clear();
    m_numberField = -1;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const Field& field = *m_fields[i];
        if (field.isCalculated()) {
            continue;
        }
        const auto column = std::find_if(columns.begin(), columns.end(), [&](const engine::ColumnDef& def) {
            return QString::fromStdString(def.name).compare(field.fieldName(), Qt::CaseInsensitive) == 0;
        });
        if (column == columns.end()) {
            raise(QStringLiteral("Field '%1' not found").arg(field.displayName()));
        }
        if (column->type != field.columnType()) {
            raise(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                      .arg(field.displayName(), QLatin1String(engine::columnTypeName(field.columnType())),
                           QLatin1String(engine::columnTypeName(column->type))));
        }
        // Keeps both places of the field, as they can differ: with fields Id, Total (calculated),
        // Name over columns Id, Name, the field Name is value 2 but column 1.
        m_storedFields.push_back({&field, static_cast<int>(i), static_cast<int>(column - columns.begin())});
        if (field.type() == FieldType::AutoInc) {
            m_numberField = static_cast<int>(i);
        }
    }
}

// The index the field list selects; an empty list means the primary index.
const engine::IndexDef& Table::indexFor(const std::vector<engine::IndexDef>& indexes, const QString& fieldList) const
{
    // Relies on the list not being empty and on the primary index standing first in it.
    const engine::IndexDef* index = fieldList.isEmpty() ? &indexes.front() : Ordering::chooseIndex(indexes, fieldList);
    if (index == nullptr) {
        raise(QStringLiteral("No index for fields '%1'").arg(fieldList));
    }
    return *index;
}

// The field holding the index's leading key.
const Field& Table::keyFieldOf(const engine::IndexDef& index) const
{
    // The primary index is keyed by record number, so its key is the AutoInc field where there is
    // one, else the field named by tieBreakField. Another index gives its first field only: for
    // "Name;City" that is Name.
    const QString keyName = QString::fromStdString(index.primary ? index.tieBreakField : index.fields.front());
    const Field* key = index.primary && m_numberField >= 0 ? field(m_numberField) : findField(keyName);
    if (key == nullptr) {
        raise(QStringLiteral("Field '%1' not found").arg(keyName));
    }
    return *key;
}

// Orders by the index the field list selects.
void Table::useIndexFor(const QString& fieldList)
{
    // Both lookups can throw, and do so before use() changes the ordering. The ordering keeps
    // pointers to the definition and the field, so it must not be asked for them once the store or
    // the field is gone.
    const engine::IndexDef& index = indexFor(m_store->indexes(), fieldList);
    const Field& key = keyFieldOf(index);
    m_ordering.use(index, key, indexOf(&key));
}

void Table::close()
{
    if (!isActive()) {
        return;
    }
    // Nothing is saved here: a record still being edited or inserted is dropped with the window
    // and the buffer.
    m_store.reset();
    m_window.clear();
    m_buffer.clear(fieldCount());
    m_ownSaves.clear();
    m_ordering.release();
    m_keySpanWanted = false;
    m_state = State::Inactive;
    // Comes after everything is emptied and the state is Inactive, as checkInvariants demands of a
    // closed table.
    const InvariantGuard guard(*this);
    notifyLinks([](DataLink& link) { link.activeChanged(); });
}

bool Table::canModify() const
{
    return isActive() && m_rights.mayChangeAnything();
}

bool Table::canInsert() const
{
    return isActive() && m_rights.mayInsert;
}

bool Table::canDelete() const
{
    return isActive() && m_rights.mayDelete;
}

// In a new record the insert right decides for the whole record. Otherwise the field needs a
// stored column and the right to update that column, so a calculated field gives false.
bool Table::canChangeField(const Field& field) const
{
    if (m_state == State::Insert) {
        return canInsert();
    }
    const auto stored = std::find_if(m_storedFields.begin(), m_storedFields.end(),
                                     [&](const StoredField& candidate) { return candidate.field == &field; });
    return isActive() && stored != m_storedFields.end() && m_rights.mayUpdateColumn(stored->column);
}

std::optional<engine::Right> Table::grantedRight() const
{
    return isActive() ? m_rights.granted : std::nullopt;
}

bool Table::isEmpty() const
{
    return m_window.isEmpty() || (m_state == State::Insert && m_window.count() == 1);
}

std::uint64_t Table::rowsRead() const
{
    return m_store ? m_store->rowsRead() : 0;
}

std::uint64_t Table::readWork() const
{
    return m_store ? m_store->readWork() : 0;
}

QVariant Table::fieldValue(int fieldIndex) const
{
    // While calculate() runs the handler, values come from the record being calculated, which need
    // not be the current one. With no record at all the value is a null QVariant.
    const Record* record = m_calcRecord;
    if (record == nullptr && !m_window.isEmpty()) {
        record = &m_window.current();
    }
    return record != nullptr ? record->values.at(static_cast<std::size_t>(fieldIndex)) : QVariant();
}

QVariant Table::valueAt(int row, int fieldIndex) const
{
    return m_window.row(row).values.at(static_cast<std::size_t>(fieldIndex));
}

void Table::setFieldValue(int fieldIndex, const QVariant& value)
{
    Field* target = field(fieldIndex);
    // The calculation handler writes through here as well. It needs no edit mode and causes no
    // notification, and a value it gives to a field that is not calculated is ignored.
    if (m_calcRecord != nullptr) {
        if (target->isCalculated()) {
            m_calcRecord->values[static_cast<std::size_t>(fieldIndex)] = target->normalised(value);
        }
        return;
    }
    if (!isEditing()) {
        raise(QStringLiteral("Dataset not in edit or insert mode"));
    }
    if (target->isReadOnly()) {
        throw FieldError(QStringLiteral("Field '%1' cannot be modified").arg(target->displayName()));
    }
    Record& record = m_window.current();
    record.values[static_cast<std::size_t>(fieldIndex)] = target->normalised(value);
    notifyRecordChanged(target);
    // Any stored field may feed the calculated ones, so all of them are worked out again before
    // links hear of them. Assigning to a calculated field itself neither marks the buffer nor
    // recalculates.
    if (!target->isCalculated()) {
        m_buffer.assign(fieldIndex);
        calculate(record);
        for (const auto& field : m_fields) {
            if (field->isCalculated()) {
                notifyRecordChanged(field.get());
            }
        }
    }
}

void Table::calculate(Record& record)
{
    // Blanked first, so that a field the handler leaves alone ends up null and does not keep a
    // result from earlier values.
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i]->isCalculated()) {
            record.values[i] = QVariant();
        }
    }
    if (!m_onCalcFields) {
        return;
    }
    m_calcRecord = &record;
    try {
        m_onCalcFields(*this);
    } catch (...) {
        // Without this reset, fieldValue and setFieldValue would go on using this record after the
        // failed calculation, even once it no longer exists.
        m_calcRecord = nullptr;
        throw;
    }
    m_calcRecord = nullptr;
}

// Sources are asked in the order they were attached, and the first that takes the request ends the
// search.
void Table::focusControl(Field* field)
{
    for (DataSource* source : m_sources) {
        if (source->focusControl(field)) {
            return;
        }
    }
}

void Table::attachSource(DataSource* source)
{
    m_sources.push_back(source);
}

void Table::detachSource(DataSource* source)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}

int Table::wantedWindowSize() const
{
    // The neediest source decides, so one window serves them all: buffer counts of 5 and 12 give
    // 12. With no source it is 1, the least RecordWindow accepts.
    int size = 1;
    for (const DataSource* source : m_sources) {
        size = std::max(size, source->bufferCount());
    }
    return size;
}

void Table::notifyDataSetChanged()
{
    notifyLinks([](DataLink& link) { link.dataSetChanged(); });
}

void Table::notifyScrolled(int distance)
{
    notifyLinks([distance](DataLink& link) { link.dataSetScrolled(distance); });
}

void Table::notifyRecordChanged(Field* field)
{
    notifyLinks([field](DataLink& link) { link.recordChanged(field); });
}

void Table::notifyEditingChanged()
{
    notifyLinks([](DataLink& link) { link.editingChanged(); });
}

// Where assertions are compiled in, the first broken rule stops the program; elsewhere the
// remaining rules are still tested and the result tells whether all held.
bool Table::checkInvariants() const
{
    bool holds = true;
    const auto expect = [&holds](bool condition, const char* what) {
        Q_ASSERT_X(condition, "Table::checkInvariants", what);
        Q_UNUSED(what);
        holds = holds && condition;
    };
    // Returns early because the checks below dereference the index, which is null while the table
    // is closed.
    if (!isActive()) {
        expect(!m_store && m_window.isEmpty() && !m_ordering.isInUse(), "a closed table holds nothing");
        return holds;
    }
    const int rows = m_window.count();
    expect((rows == 0) == (m_window.activeRow() < 0) && m_window.activeRow() < rows,
           "the window holds the current record");
    expect(rows > 0 || (m_window.holdsFirst() && m_window.holdsLast()), "an empty window holds both ends");
    expect(m_state != State::Browse || rows <= wantedWindowSize(), "the window is no larger than the controls show");
    expect(m_state != State::Browse || !m_buffer.isModified(), "nothing is assigned while browsing");
    expect(m_state != State::Insert || (rows > 0 && !m_window.current().number),
           "a new record is current while inserting");
    expect(m_state != State::Edit || (rows > 0 && m_window.current().number == m_buffer.original().number),
           "the record being edited is the one remembered");

    const engine::IndexDef& index = m_ordering.index();
    std::optional<engine::KeyPosition> previous;
    for (int row = 0; row < rows; ++row) {
        const bool current = row == m_window.activeRow();
        // The record being edited is judged by its original values. A key changed from "Adams" to
        // "Zorn" would otherwise seem out of order though the stored record has not moved.
        const Record& record = current && m_state == State::Edit ? m_buffer.original() : m_window.row(row);
        expect((current && m_state == State::Insert) || record.number.has_value(),
               "every record but a new one is stored");
        // A new record has no place in the order yet. As `previous` is left alone, the records on
        // either side of it are compared with each other.
        if (!record.number) {
            continue;
        }
        const engine::KeyPosition position = positionOf(record);
        expect(withinRange(spanKeyOf(record)), "the window lies within the range");
        if (previous) {
            // On the primary index the numbers alone must rise. Elsewhere equal keys are allowed
            // if the numbers rise: "Lee" 4 before "Lee" 9 holds, the reverse does not.
            const int order = index.primary ? 0 : m_store->compareKeys(index, previous->key, position.key);
            expect(order < 0 || (order == 0 && previous->number < position.number),
                   "the window is in the index's order");
        }
        previous = position;
    }
    return holds;
}

}  // namespace dataset
