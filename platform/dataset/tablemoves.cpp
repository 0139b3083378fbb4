// Reading records into the window and moving the current record through them.
#include "table.h"

#include "datasource.h"

namespace dataset {

std::vector<Record> Table::read(engine::Direction direction, const std::optional<engine::ReadFrom>& from, int limit)
{
    std::vector<Record> records;
    if (limit <= 0) {
        return records;
    }
    for (const engine::Row& row : m_store->read(m_ordering.index(), m_ordering.range(), direction, from, limit)) {
        records.push_back(toRecord(row));
    }
    return records;
}

std::vector<std::vector<Record>> Table::readEach(const std::vector<engine::ReadRequest>& reads)
{
    return recordsOf(m_store->readEach(m_ordering.index(), m_ordering.range(), reads));
}

std::vector<std::vector<Record>> Table::recordsOf(const std::vector<std::vector<engine::Row>>& reads)
{
    std::vector<std::vector<Record>> records;
    for (const std::vector<engine::Row>& rows : reads) {
        records.emplace_back();
        for (const engine::Row& row : rows) {
            records.back().push_back(toRecord(row));
        }
    }
    return records;
}

engine::KeyPosition Table::positionOf(const Record& record) const
{
    return m_ordering.positionOf(record);
}

Record Table::toRecord(const engine::Row& row)
{
    Record record = blankRecord();
    record.number = row.number;
    record.stored.reserve(m_storedFields.size());
    for (const StoredField& stored : m_storedFields) {
        const engine::Value& value = row.values.at(static_cast<std::size_t>(stored.column));
        record.values[static_cast<std::size_t>(stored.position)] = stored.field->fromStored(value);
        record.stored.push_back({stored.column, value});
    }
    calculate(record);
    return record;
}

Record Table::blankRecord() const
{
    return Record{std::vector<QVariant>(m_fields.size()), std::nullopt, {}};
}

// Where `record` stands in the current order now. Another program may have changed its key
// since it was read, so the record is looked up by its number: one row from the primary index.
engine::KeyPosition Table::freshPositionOf(const Record& record)
{
    if (m_ordering.index().primary || !record.number) {
        return positionOf(record);
    }
    const auto rows = m_store->read(m_store->indexes().front(), std::nullopt, engine::Direction::Forward,
                                    engine::ReadFrom{{{}, *record.number}, true}, 1);
    if (rows.empty() || rows.front().number != *record.number) {
        return positionOf(record);
    }
    return positionOf(toRecord(rows.front()));
}

// Re-reads the window around the record in window row `row`, keeping it current in that row.
void Table::resyncAt(int row)
{
    if (row >= 0 && row < m_window.count()) {
        m_window.loadAround(freshPositionOf(m_window.row(row)), row, wantedWindowSize());
    } else if (!m_window.isEmpty()) {
        m_window.loadLast(wantedWindowSize());
    } else {
        m_window.loadFirst(wantedWindowSize());
    }
}

void Table::first()
{
    checkBrowseMode();
    const InvariantGuard guard(*this);
    m_window.loadFirst(wantedWindowSize());
    notifyDataSetChanged();
}

void Table::last()
{
    checkBrowseMode();
    const InvariantGuard guard(*this);
    m_window.loadLast(wantedWindowSize());
    notifyDataSetChanged();
}

void Table::next()
{
    moveBy(1);
}

void Table::prior()
{
    moveBy(-1);
}

void Table::moveBy(int distance)
{
    checkBrowseMode();
    const InvariantGuard guard(*this);
    if (m_window.moveBy(distance, wantedWindowSize())) {
        notifyScrolled(distance);
    }
}

void Table::refresh()
{
    checkBrowseMode();
    const InvariantGuard guard(*this);
    resyncAt(m_window.activeRow());
    notifyDataSetChanged();
}

bool Table::refreshIfChangedElsewhere()
{
    if (!isActive() || isEditing() || m_busy > 0 || !m_store->changedElsewhere()) {
        return false;
    }
    const InvariantGuard guard(*this);
    resyncAt(m_window.activeRow());
    notifyDataSetChanged();
    return true;
}

void Table::windowSizeChanged()
{
    if (!isActive() || isEditing()) {
        return;
    }
    const InvariantGuard guard(*this);
    resyncAt(m_window.activeRow());
    notifyDataSetChanged();
}

}  // namespace dataset
