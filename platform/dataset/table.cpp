#include "table.h"

#include "datasource.h"
#include "errors.h"

#include <engine/session.h>

#include <algorithm>

namespace dataset {

namespace {

// The column type a field object of this type reads.
engine::ColumnType columnTypeOf(FieldType type)
{
    switch (type) {
    case FieldType::AutoInc:
        return engine::ColumnType::AutoInc;
    case FieldType::String:
        return engine::ColumnType::String;
    case FieldType::Float:
        return engine::ColumnType::Float;
    case FieldType::Currency:
        return engine::ColumnType::Currency;
    }
    return engine::ColumnType::String;
}

}  // namespace

Table::Table(const QString& name) : m_name(name) {}

Table::~Table()
{
    broadcast([](DataSource& source) { source.setTable(nullptr); });
}

Field* Table::findField(const QString& fieldName) const
{
    for (const auto& field : m_fields) {
        if (field->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0) {
            return field.get();
        }
    }
    return nullptr;
}

int Table::indexOf(const Field* field) const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].get() == field) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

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

void Table::open()
{
    if (isActive()) {
        return;
    }
    m_store = m_opener ? m_opener(m_databaseName.toStdString(), m_tableName.toStdString())
                       : engine::Session::instance().openTable(m_databaseName.toStdString(),
                                                               m_tableName.toStdString());
    try {
        bindFields();
        clearAssigned();
        m_range.reset();
        useIndex(m_indexFieldNames.isEmpty() ? m_store->indexes().front() : chooseIndex(m_indexFieldNames));
        m_state = State::Browse;
        loadFirst();
    } catch (...) {
        m_state = State::Inactive;
        m_rows.clear();
        m_store.reset();
        throw;
    }
    broadcast([](DataSource& source) { source.notifyActiveChanged(); });
}

// Each stored field object takes the column of its name; the column's type must fit it.
void Table::bindFields()
{
    const auto& columns = m_store->columns();
    m_columnOfField.assign(m_fields.size(), -1);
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
        const engine::ColumnType expected = columnTypeOf(field.type());
        if (column->type != expected) {
            raise(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                      .arg(field.displayName(), QLatin1String(engine::columnTypeName(expected)),
                           QLatin1String(engine::columnTypeName(column->type))));
        }
        m_columnOfField[i] = static_cast<int>(column - columns.begin());
        if (field.type() == FieldType::AutoInc) {
            m_numberField = static_cast<int>(i);
        }
    }
}

void Table::close()
{
    if (!isActive()) {
        return;
    }
    m_store.reset();
    m_rows.clear();
    m_activeRow = -1;
    clearAssigned();
    m_range.reset();
    m_state = State::Inactive;
    broadcast([](DataSource& source) { source.notifyActiveChanged(); });
}

bool Table::canModify() const
{
    return isActive() && !m_store->isReadOnly();
}

bool Table::isEmpty() const
{
    return m_rows.empty() || (m_state == State::Insert && m_rows.size() == 1);
}

std::uint64_t Table::rowsRead() const
{
    return m_store ? m_store->rowsRead() : 0;
}

QVariant Table::fieldValue(int fieldIndex) const
{
    const Record* record = m_calcRecord;
    if (record == nullptr && m_activeRow >= 0 && m_activeRow < windowCount()) {
        record = &m_rows[static_cast<std::size_t>(m_activeRow)];
    }
    return record != nullptr ? record->values.at(static_cast<std::size_t>(fieldIndex)) : QVariant();
}

QVariant Table::valueAt(int row, int fieldIndex) const
{
    return m_rows.at(static_cast<std::size_t>(row)).values.at(static_cast<std::size_t>(fieldIndex));
}

// Values keep one type per field kind: int, QString cut to the field's size, or double.
static QVariant normalised(const Field& field, const QVariant& value)
{
    if (value.isNull()) {
        return {};
    }
    switch (field.type()) {
    case FieldType::AutoInc:
        return value.toInt();
    case FieldType::String:
        return value.toString().left(field.size());
    case FieldType::Float:
    case FieldType::Currency:
        return value.toDouble();
    }
    return value;
}

void Table::setFieldValue(int fieldIndex, const QVariant& value)
{
    Field* target = field(fieldIndex);
    if (m_calcRecord != nullptr) {
        if (target->isCalculated()) {
            m_calcRecord->values[static_cast<std::size_t>(fieldIndex)] = normalised(*target, value);
        }
        return;
    }
    if (!isEditing()) {
        raise(QStringLiteral("Dataset not in edit or insert mode"));
    }
    if (target->isReadOnly()) {
        throw FieldError(QStringLiteral("Field '%1' cannot be modified").arg(target->displayName()));
    }
    Record& record = m_rows[static_cast<std::size_t>(m_activeRow)];
    record.values[static_cast<std::size_t>(fieldIndex)] = normalised(*target, value);
    notifyRecordChanged(target);
    if (!target->isCalculated()) {
        m_assigned[static_cast<std::size_t>(fieldIndex)] = true;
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
        m_calcRecord = nullptr;
        throw;
    }
    m_calcRecord = nullptr;
}

void Table::refresh()
{
    checkBrowseMode();
    resyncAt(m_activeRow);
    notifyDataSetChanged();
}

bool Table::refreshIfChangedElsewhere()
{
    if (!isActive() || isEditing() || !m_store->changedElsewhere()) {
        return false;
    }
    resyncAt(m_activeRow);
    notifyDataSetChanged();
    return true;
}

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
    int size = 1;
    for (const DataSource* source : m_sources) {
        size = std::max(size, source->bufferCount());
    }
    return size;
}

void Table::notifyDataSetChanged()
{
    broadcast([](DataSource& source) { source.notifyDataSetChanged(); });
}

void Table::notifyScrolled(int distance)
{
    broadcast([distance](DataSource& source) { source.notifyScrolled(distance); });
}

void Table::notifyRecordChanged(Field* field)
{
    broadcast([field](DataSource& source) { source.notifyRecordChanged(field); });
}

void Table::notifyEditingChanged()
{
    broadcast([](DataSource& source) { source.notifyEditingChanged(); });
}

}  // namespace dataset
