// The record window: which stored records are in memory and which of them is current.
// Every load is a keyset read on the current index, a few rows beyond a known position.
#include "table.h"

#include <algorithm>

namespace dataset {

namespace {

QVariant toVariant(const engine::Value& value, FieldType type)
{
    if (engine::isBlank(value)) {
        return {};
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return QString::fromStdString(*text);
    }
    const double number = std::holds_alternative<double>(value) ? std::get<double>(value)
                                                                : static_cast<double>(std::get<std::int64_t>(value));
    if (type == FieldType::AutoInc) {
        return static_cast<int>(number);
    }
    return number;
}

}  // namespace

Record Table::toRecord(const engine::Row& row)
{
    Record record{std::vector<QVariant>(m_fields.size()), row.number, {}};
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const int column = m_columnOfField[i];
        if (column >= 0) {
            const engine::Value& stored = row.values[static_cast<std::size_t>(column)];
            record.values[i] = toVariant(stored, m_fields[i]->type());
            record.stored.push_back({column, stored});
        }
    }
    calculate(record);
    return record;
}

std::vector<Record> Table::read(engine::Direction direction, const std::optional<engine::ReadFrom>& from, int limit)
{
    std::vector<Record> records;
    if (limit <= 0) {
        return records;
    }
    for (const engine::Row& row : m_store->read(*m_index, m_range, direction, from, limit)) {
        records.push_back(toRecord(row));
    }
    return records;
}

engine::Value Table::keyOf(const Record& record) const
{
    if (m_index->primary) {
        return {};
    }
    return keyOfField(*m_fields[static_cast<std::size_t>(m_keyField)],
                      record.values[static_cast<std::size_t>(m_keyField)]);
}

engine::KeyPosition Table::positionOf(const Record& record) const
{
    return {keyOf(record), record.number.value_or(0)};
}

void Table::loadFirst()
{
    const int size = wantedWindowSize();
    m_rows = read(engine::Direction::Forward, std::nullopt, size + 1);
    m_atStart = true;
    m_atEnd = windowCount() <= size;
    m_rows.resize(std::min<std::size_t>(m_rows.size(), static_cast<std::size_t>(size)));
    m_activeRow = m_rows.empty() ? -1 : 0;
}

// The last records, leaving `reservedRows` of the window free below them.
void Table::loadLast(int reservedRows)
{
    const int wanted = std::max(0, wantedWindowSize() - reservedRows);
    std::vector<Record> rows = read(engine::Direction::Backward, std::nullopt, wanted + 1);
    m_atEnd = true;
    m_atStart = static_cast<int>(rows.size()) <= wanted;
    rows.resize(std::min<std::size_t>(rows.size(), static_cast<std::size_t>(wanted)));
    std::reverse(rows.begin(), rows.end());
    m_rows = std::move(rows);
    m_activeRow = windowCount() - 1;
}

// Makes current the record at `position` (or the first one after it, else the last one) and
// shows it in window row `row` as far as there are records above and below it.
void Table::loadAround(const engine::KeyPosition& position, int row)
{
    using engine::Direction;
    const int size = wantedWindowSize();
    row = std::clamp(row, 0, size - 1);
    const int below = size - row;

    std::vector<Record> after = read(Direction::Forward, engine::ReadFrom{position, true}, below + 1);
    if (after.empty()) {
        loadLast();
        return;
    }
    m_atEnd = static_cast<int>(after.size()) <= below;
    after.resize(std::min<std::size_t>(after.size(), static_cast<std::size_t>(below)));

    const int above = size - static_cast<int>(after.size());
    std::vector<Record> before = read(Direction::Backward, engine::ReadFrom{positionOf(after.front()), false}, above + 1);
    m_atStart = static_cast<int>(before.size()) <= above;
    before.resize(std::min<std::size_t>(before.size(), static_cast<std::size_t>(above)));

    m_activeRow = static_cast<int>(before.size());
    std::reverse(before.begin(), before.end());
    m_rows = std::move(before);
    m_rows.insert(m_rows.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));

    // Near the start there are fewer records above than wanted: fill the window from below.
    const int missing = size - windowCount();
    if (missing > 0 && !m_atEnd) {
        std::vector<Record> more = read(Direction::Forward, engine::ReadFrom{positionOf(m_rows.back()), false}, missing + 1);
        m_atEnd = static_cast<int>(more.size()) <= missing;
        more.resize(std::min<std::size_t>(more.size(), static_cast<std::size_t>(missing)));
        m_rows.insert(m_rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
}

// Where `record` stands in the current order now. Another program may have changed its key
// since it was read, so the record is looked up by its number: one row from the primary index.
engine::KeyPosition Table::freshPositionOf(const Record& record)
{
    if (m_index->primary || !record.number) {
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
    if (row >= 0 && row < windowCount()) {
        loadAround(freshPositionOf(m_rows[static_cast<std::size_t>(row)]), row);
    } else if (!m_rows.empty()) {
        loadLast();
    } else {
        loadFirst();
    }
}

// Reads up to `count` records beyond the window's edge in `direction` and slides the window over
// them, keeping its size. Returns how many records came in.
int Table::slide(engine::Direction direction, int count)
{
    const bool forward = direction == engine::Direction::Forward;
    const Record& edge = forward ? m_rows.back() : m_rows.front();
    std::vector<Record> incoming = read(direction, engine::ReadFrom{positionOf(edge), false}, count + 1);
    const bool reachedEnd = static_cast<int>(incoming.size()) <= count;
    incoming.resize(std::min<std::size_t>(incoming.size(), static_cast<std::size_t>(count)));
    const int arrived = static_cast<int>(incoming.size());
    const int overflow = std::max(0, windowCount() + arrived - wantedWindowSize());
    if (forward) {
        m_atEnd = reachedEnd;
        m_rows.insert(m_rows.end(), std::make_move_iterator(incoming.begin()), std::make_move_iterator(incoming.end()));
        m_rows.erase(m_rows.begin(), m_rows.begin() + overflow);
        m_activeRow -= overflow;
        m_atStart = m_atStart && overflow == 0;
    } else {
        m_atStart = reachedEnd;
        std::reverse(incoming.begin(), incoming.end());
        m_rows.insert(m_rows.begin(), std::make_move_iterator(incoming.begin()), std::make_move_iterator(incoming.end()));
        m_rows.erase(m_rows.end() - overflow, m_rows.end());
        m_activeRow += arrived;
        m_atEnd = m_atEnd && overflow == 0;
    }
    return arrived;
}

bool Table::isFirst() const
{
    return m_atStart && m_activeRow <= 0;
}

bool Table::isLast() const
{
    return m_atEnd && m_activeRow >= windowCount() - 1;
}

void Table::first()
{
    checkBrowseMode();
    loadFirst();
    notifyDataSetChanged();
}

void Table::last()
{
    checkBrowseMode();
    loadLast();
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
    if (m_rows.empty() || distance == 0 || (distance > 0 && isLast()) || (distance < 0 && isFirst())) {
        return;
    }
    int target = m_activeRow + distance;
    if (target >= windowCount() && !m_atEnd) {
        const int before = m_activeRow;
        slide(engine::Direction::Forward, target - (windowCount() - 1));
        target += m_activeRow - before;
    } else if (target < 0 && !m_atStart) {
        const int before = m_activeRow;
        slide(engine::Direction::Backward, -target);
        target += m_activeRow - before;
    }
    m_activeRow = std::clamp(target, 0, windowCount() - 1);
    notifyScrolled(distance);
}

void Table::windowSizeChanged()
{
    if (!isActive() || isEditing()) {
        return;
    }
    resyncAt(m_activeRow);
    notifyDataSetChanged();
}

}  // namespace dataset
