#include "recordwindow.h"

#include <algorithm>

namespace dataset {

namespace {

void append(std::vector<Record>& to, std::vector<Record>& records)
{
    to.insert(to.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
}

// The first `limit` of records read with one more asked for, and whether that one did not come:
// an end was reached.
std::pair<std::vector<Record>, bool> upTo(std::vector<Record> records, int limit)
{
    const bool reachedEnd = static_cast<int>(records.size()) <= limit;
    records.resize(std::min<std::size_t>(records.size(), static_cast<std::size_t>(std::max(limit, 0))));
    return {std::move(records), reachedEnd};
}

}  // namespace

std::vector<std::vector<Record>> RecordReader::readEach(const std::vector<engine::ReadRequest>& reads)
{
    std::vector<std::vector<Record>> records;
    for (const engine::ReadRequest& request : reads) {
        records.push_back(read(request.direction, request.from, request.limit));
    }
    return records;
}

std::pair<std::vector<Record>, bool> RecordWindow::readUpTo(engine::Direction direction,
                                                            const std::optional<engine::ReadFrom>& from, int limit)
{
    return upTo(m_reader.read(direction, from, limit + 1), limit);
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

// The records from the position on and those before it are read at once. Where reads sent
// together cost one wait, each side is read as far as the window could reach, so that the other
// side fills it near an end of the table; elsewhere each side is read as far as it is wanted,
// and only near an end a second read fills the window from the other side.
RecordWindow::Around RecordWindow::around(int row, int size) const
{
    Around around;
    around.row = std::clamp(row, 0, size - 1);
    around.forward = m_reader.readsTogether() ? size : size - around.row;
    around.backward = m_reader.readsTogether() ? size : around.row;
    return around;
}

std::vector<engine::ReadRequest> RecordWindow::readsAround(const engine::KeyPosition& position, int row, int size) const
{
    const Around limits = around(row, size);
    return {{engine::Direction::Forward, engine::ReadFrom{position, true}, limits.forward + 1},
            {engine::Direction::Backward, engine::ReadFrom{position, false}, limits.backward + 1}};
}

void RecordWindow::loadAround(const engine::KeyPosition& position, int row, int size)
{
    loadAround(position, row, size, m_reader.readEach(readsAround(position, row, size)));
}

// The deleted record comes first of the records from its place on, where a read no longer finds it.
void RecordWindow::loadAroundDeleted(Record deleted, int row, int size)
{
    const engine::KeyPosition position = m_reader.positionOf(deleted);
    std::vector<std::vector<Record>> sides = m_reader.readEach(readsAround(position, row, size));
    sides.at(0).insert(sides.at(0).begin(), std::move(deleted));
    loadAround(position, row, size, std::move(sides));
}

// Reads what is missing first and changes the window only then: a failed read leaves it as it
// was.
void RecordWindow::loadAround(const engine::KeyPosition& position, int row, int size,
                              std::vector<std::vector<Record>> sides)
{
    using engine::Direction;
    const Around limits = around(row, size);
    auto [after, reachedEnd] = upTo(std::move(sides.at(0)), limits.forward);
    auto [before, reachedStart] = upTo(std::move(sides.at(1)), limits.backward);  // the nearest first

    // Of what came, as many above as wanted, more where there are too few below, and the rest below.
    const auto wanted = static_cast<std::size_t>(size);
    const std::size_t takenBefore =
        std::min(before.size(), wanted - std::min(after.size(), static_cast<std::size_t>(size - limits.row)));
    reachedStart = reachedStart && takenBefore == before.size();
    before.resize(takenBefore);
    const std::size_t takenAfter = std::min(after.size(), wanted - takenBefore);
    reachedEnd = reachedEnd && takenAfter == after.size();
    after.resize(takenAfter);

    const int missing = size - static_cast<int>(after.size() + before.size());
    if (missing > 0 && !reachedStart) {
        reachedStart = readMore(before, Direction::Backward,
                                before.empty() ? position : m_reader.positionOf(before.back()), missing);
    } else if (missing > 0 && !reachedEnd) {
        reachedEnd = readMore(after, Direction::Forward, m_reader.positionOf(after.back()), missing);
    }
    // The record at the position, or the first after it, else the last one.
    const int activeRow = static_cast<int>(before.size()) - (after.empty() ? 1 : 0);
    std::reverse(before.begin(), before.end());
    append(before, after);
    m_rows = std::move(before);
    m_activeRow = m_rows.empty() ? -1 : activeRow;
    m_atStart = reachedStart;
    m_atEnd = reachedEnd;
}

// Reads up to `limit` records beyond `from` onto the end of `records`; whether that reached an end.
bool RecordWindow::readMore(std::vector<Record>& records, engine::Direction direction, const engine::KeyPosition& from,
                            int limit)
{
    auto [more, reachedEnd] = readUpTo(direction, engine::ReadFrom{from, false}, limit);
    append(records, more);
    return reachedEnd;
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

int RecordWindow::moveBy(int distance, int size)
{
    if (m_rows.empty() || distance == 0 || (distance > 0 && isLast()) || (distance < 0 && isFirst())) {
        return 0;
    }
    int target = m_activeRow + distance;
    const int before = m_activeRow;
    if (target >= count() && !m_atEnd) {
        slide(engine::Direction::Forward, target - (count() - 1), size);
    } else if (target < 0 && !m_atStart) {
        slide(engine::Direction::Backward, -target, size);
    }
    // A slide shifts the rows; the old current record's row shifts with them.
    const int from = m_activeRow;
    target += m_activeRow - before;
    m_activeRow = std::clamp(target, 0, count() - 1);
    return m_activeRow - from;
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
