#include "recordwindow.h"

#include <algorithm>

namespace dataset {

namespace {

void append(std::vector<Record>& to, std::vector<Record>& records)
{
    to.insert(to.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
}

}  // namespace

// Reads one record more than asked for: whether it came tells whether an end was reached.
std::pair<std::vector<Record>, bool> RecordWindow::readUpTo(engine::Direction direction,
                                                            const std::optional<engine::ReadFrom>& from, int limit)
{
    std::vector<Record> records = m_reader.read(direction, from, limit + 1);
    const bool reachedEnd = static_cast<int>(records.size()) <= limit;
    records.resize(std::min<std::size_t>(records.size(), static_cast<std::size_t>(std::max(limit, 0))));
    return {std::move(records), reachedEnd};
}

void RecordWindow::clear()
{
    m_rows.clear();
    m_activeRow = -1;
    m_atStart = true;
    m_atEnd = true;
}

void RecordWindow::loadFirst(int size)
{
    auto [rows, reachedEnd] = readUpTo(engine::Direction::Forward, std::nullopt, size);
    m_rows = std::move(rows);
    m_atStart = true;
    m_atEnd = reachedEnd;
    m_activeRow = m_rows.empty() ? -1 : 0;
}

void RecordWindow::loadLast(int size, int reserved)
{
    auto [rows, reachedStart] = readUpTo(engine::Direction::Backward, std::nullopt, std::max(0, size - reserved));
    std::reverse(rows.begin(), rows.end());
    m_rows = std::move(rows);
    m_atEnd = true;
    m_atStart = reachedStart;
    m_activeRow = count() - 1;
}

// Reads everything first and changes the window only then: a failed read leaves it as it was.
void RecordWindow::loadAround(const engine::KeyPosition& position, int row, int size)
{
    row = std::clamp(row, 0, size - 1);
    auto [after, reachedEnd] = readUpTo(engine::Direction::Forward, engine::ReadFrom{position, true}, size - row);
    if (after.empty()) {
        loadLast(size);
        return;
    }
    settleAround(std::move(after), reachedEnd, size);
}

void RecordWindow::loadAroundDeleted(Record deleted, int row, int size)
{
    row = std::clamp(row, 0, size - 1);
    const engine::ReadFrom beyond{m_reader.positionOf(deleted), false};
    auto [after, reachedEnd] = readUpTo(engine::Direction::Forward, beyond, size - row - 1);
    after.insert(after.begin(), std::move(deleted));
    settleAround(std::move(after), reachedEnd, size);
}

// Makes the window the records `after` (the first of them current, the last the table's when
// `reachedEnd`) with the records read above them; near the start, where fewer are above than
// wanted, more from below.
void RecordWindow::settleAround(std::vector<Record> after, bool reachedEnd, int size)
{
    using engine::Direction;
    const int above = size - static_cast<int>(after.size());
    auto [rows, reachedStart] =
        readUpTo(Direction::Backward, engine::ReadFrom{m_reader.positionOf(after.front()), false}, above);
    const int activeRow = static_cast<int>(rows.size());
    std::reverse(rows.begin(), rows.end());
    append(rows, after);

    const int missing = size - static_cast<int>(rows.size());
    if (missing > 0 && !reachedEnd) {
        auto [more, reachedLast] =
            readUpTo(Direction::Forward, engine::ReadFrom{m_reader.positionOf(rows.back()), false}, missing);
        reachedEnd = reachedLast;
        append(rows, more);
    }
    m_rows = std::move(rows);
    m_activeRow = activeRow;
    m_atStart = reachedStart;
    m_atEnd = reachedEnd;
}

// Reads up to `count` records beyond the window's edge in `direction` and slides the window
// over them, keeping its size. Returns how many records came in.
int RecordWindow::slide(engine::Direction direction, int count, int size)
{
    const bool forward = direction == engine::Direction::Forward;
    const Record& edge = forward ? m_rows.back() : m_rows.front();
    auto [incoming, reachedEnd] = readUpTo(direction, engine::ReadFrom{m_reader.positionOf(edge), false}, count);
    const int arrived = static_cast<int>(incoming.size());
    const int overflow = std::max(0, this->count() + arrived - size);
    if (forward) {
        m_atEnd = reachedEnd;
        append(m_rows, incoming);
        m_rows.erase(m_rows.begin(), m_rows.begin() + overflow);
        m_activeRow -= overflow;
        m_atStart = m_atStart && overflow == 0;
    } else {
        m_atStart = reachedEnd;
        std::reverse(incoming.begin(), incoming.end());
        m_rows.insert(m_rows.begin(), std::make_move_iterator(incoming.begin()),
                      std::make_move_iterator(incoming.end()));
        m_rows.erase(m_rows.end() - overflow, m_rows.end());
        m_activeRow += arrived;
        m_atEnd = m_atEnd && overflow == 0;
    }
    return arrived;
}

bool RecordWindow::moveBy(int distance, int size)
{
    if (m_rows.empty() || distance == 0 || (distance > 0 && isLast()) || (distance < 0 && isFirst())) {
        return false;
    }
    int target = m_activeRow + distance;
    const int before = m_activeRow;
    if (target >= count() && !m_atEnd) {
        slide(engine::Direction::Forward, target - (count() - 1), size);
    } else if (target < 0 && !m_atStart) {
        slide(engine::Direction::Backward, -target, size);
    }
    target += m_activeRow - before;
    m_activeRow = std::clamp(target, 0, count() - 1);
    return true;
}

void RecordWindow::insertNew(int row, Record record, int size)
{
    const int at = std::clamp(row, 0, count());
    m_rows.insert(m_rows.begin() + at, std::move(record));
    if (count() > size) {
        m_rows.pop_back();
        m_atEnd = false;
    }
    m_activeRow = at;
}

void RecordWindow::appendNew(Record record, int size)
{
    loadLast(size, 1);
    m_rows.push_back(std::move(record));
    m_activeRow = count() - 1;
}

void RecordWindow::removeCurrent()
{
    m_rows.erase(m_rows.begin() + m_activeRow);
    m_activeRow = std::min(m_activeRow, count() - 1);
    if (m_rows.empty()) {
        m_atStart = true;
        m_atEnd = true;
    }
}

void RecordWindow::showOnly(Record record)
{
    m_rows.clear();
    m_rows.push_back(std::move(record));
    m_activeRow = 0;
    m_atStart = false;
    m_atEnd = false;
}

}  // namespace dataset
