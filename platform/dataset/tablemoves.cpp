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
    if (keySpanGoesAlong()) {
        return readWithKeySpan({{direction, from, limit}}).front();
    }
    for (const engine::Row& row : m_store->read(m_ordering.index(), m_ordering.range(), direction, from, limit)) {
        records.push_back(toRecord(row));
    }
    return records;
}

std::vector<std::vector<Record>> Table::readEach(const std::vector<engine::ReadRequest>& reads)
{
    if (keySpanGoesAlong()) {
        return readWithKeySpan(reads);
    }
    return recordsOf(m_store->readEach(m_ordering.index(), m_ordering.range(), reads));
}

// Whether a read of records takes the reads of the key span along: the span was asked for, is
// not known, and costs nothing more to read with them.
bool Table::keySpanGoesAlong() const
{
    return m_keySpanWanted && !m_ordering.keySpan() && readsTogether();
}

// `reads` with one row from each end of the ordering after them, which give the key span.
std::vector<std::vector<Record>> Table::readWithKeySpan(std::vector<engine::ReadRequest> reads)
{
    reads.push_back({engine::Direction::Forward, std::nullopt, 1});
    reads.push_back({engine::Direction::Backward, std::nullopt, 1});
    std::vector<std::vector<Record>> records =
        recordsOf(m_store->readEach(m_ordering.index(), m_ordering.range(), reads));
    learnKeySpan(records[records.size() - 2], records.back());
    records.resize(records.size() - 2);
    return records;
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

// The record numbered `number` as stored now, none when it is gone: one row from the primary
// index.
std::optional<engine::Row> Table::storedRow(std::int64_t number)
{
    auto rows = m_store->read(m_store->indexes().front(), std::nullopt, engine::Direction::Forward,
                              engine::ReadFrom{{{}, number}, true}, 1);
    if (rows.empty() || rows.front().number != number) {
        return std::nullopt;
    }
    return std::move(rows.front());
}

// Where `record` stands in the current order now. Another program may have changed its key
// since it was read, so the record is looked up by its number.
engine::KeyPosition Table::freshPositionOf(const Record& record)
{
    if (m_ordering.index().primary || !record.number) {
        return positionOf(record);
    }
    const std::optional<engine::Row> stored = storedRow(*record.number);
    return stored ? positionOf(toRecord(*stored)) : positionOf(record);
}

// The window read again around `record`, current in window row `row`: read around where the
// window last saw it, the reads in one go, and looked up by its number and read around once more
// only when it is no longer there (another program changed its key or deleted it).
void Table::loadAroundStored(const Record& record, int row)
{
    const engine::KeyPosition seen = positionOf(record);
    std::vector<std::vector<Record>> sides = readEach(m_window.readsAround(seen, row, wantedWindowSize()));
    const std::vector<Record>& fromSeen = sides.at(0);
    const bool stillThere = !fromSeen.empty() && fromSeen.front().number == record.number;
    if (stillThere || m_ordering.index().primary || !record.number) {
        m_window.loadAround(seen, row, wantedWindowSize(), std::move(sides));
        return;
    }
    m_window.loadAround(freshPositionOf(record), row, wantedWindowSize());
}

// Re-reads the window around the record in window row `row`, keeping it current in that row.
void Table::resyncAt(int row)
{
    if (row >= 0 && row < m_window.count()) {
        loadAroundStored(m_window.row(row), row);
    } else if (!m_window.isEmpty()) {
        m_window.loadLast(wantedWindowSize());
    } else {
        m_window.loadFirst(wantedWindowSize());
    }
}

// Re-reads the window around the current record as resyncAt does, but a current record that
// another program deleted stays current, marked, in its place among the others, so that nothing
// the clerk types next lands on another record.
void Table::resyncKeepingDeleted()
{
    const int row = m_window.activeRow();
    if (row < 0 || !m_window.current().number) {
        resyncAt(row);
        return;
    }
    const std::optional<engine::Row> stored = storedRow(*m_window.current().number);
    if (stored) {
        m_window.loadAround(positionOf(toRecord(*stored)), row, wantedWindowSize());
        return;
    }
    Record deleted = m_window.current();
    deleted.deletedElsewhere = true;
    m_window.loadAroundDeleted(std::move(deleted), row, wantedWindowSize());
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
    const bool leavingDeleted = !m_window.isEmpty() && m_window.current().deletedElsewhere;
    const int moved = m_window.moveBy(distance, wantedWindowSize());
    if (moved == 0) {
        return;
    }
    if (leavingDeleted) {
        resyncAt(m_window.activeRow());
        notifyDataSetChanged();
    } else {
        notifyScrolled(moved);
    }
}

void Table::refresh()
{
    checkBrowseMode();
    const InvariantGuard guard(*this);
    m_ordering.forgetKeySpan();
    resyncAt(m_window.activeRow());
    notifyDataSetChanged();
}

bool Table::refreshIfChangedElsewhere()
{
    if (!isActive() || isEditing() || m_busy > 0 || !m_store->changedElsewhere()) {
        return false;
    }
    const InvariantGuard guard(*this);
    m_ordering.forgetKeySpan();
    resyncKeepingDeleted();
    notifyDataSetChanged();
    return true;
}

void Table::windowSizeChanged()
{
    if (!isActive() || isEditing()) {
        return;
    }
    const InvariantGuard guard(*this);
    resyncKeepingDeleted();
    notifyDataSetChanged();
}

}  // namespace dataset
