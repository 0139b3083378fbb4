// Orderings, key search and ranges on the table, and the scroll position estimated from keys.
#include "table.h"

#include "errors.h"

#include <engine/keyorder.h>

#include <algorithm>
#include <limits>

namespace dataset {

// Changes the ordering or the range and reads the window in it; when that fails the ordering
// and range are put back, so the window still matches them.
template <class Change>
void Table::reorder(Change change)
{
    const Ordering before = m_ordering;
    try {
        change();
    } catch (...) {
        m_ordering = before;
        throw;
    }
}

void Table::setIndexFieldNames(const QString& fieldList)
{
    if (!isActive()) {
        m_ordering.setFieldList(fieldList);
        return;
    }
    checkBrowseMode();
    if (fieldList == m_ordering.fieldList()) {
        return;
    }
    const InvariantGuard guard(*this);
    const std::optional<Record> current = m_window.isEmpty() ? std::nullopt : std::optional<Record>(m_window.current());
    reorder([&] {
        useIndexFor(fieldList);
        m_ordering.setFieldList(fieldList);
        if (current) {
            m_window.loadAround(positionOf(*current), m_window.activeRow(), wantedWindowSize());
        } else {
            m_window.loadFirst(wantedWindowSize());
        }
    });
    notifyDataSetChanged();
}

// Where a search for `key` landed: compared with the key of the record now current.
SeekResult Table::landing(const engine::Value& key) const
{
    if (m_window.isEmpty()) {
        return SeekResult::Empty;
    }
    const engine::IndexDef& index = m_ordering.index();
    const engine::KeyPosition here = positionOf(m_window.current());
    const engine::Value found = index.primary ? engine::Value(here.number) : here.key;
    const int order = m_store->compareKeys(index, found, key);
    return order == 0 ? SeekResult::Exact : order > 0 ? SeekResult::NextGreater : SeekResult::Last;
}

SeekResult Table::findNearest(const QVariantList& keyValues)
{
    checkBrowseMode();
    const InvariantGuard guard(*this);
    const engine::Value key = m_ordering.keyFor(keyValues.value(0));
    const auto from = m_ordering.seekFrom(key);
    if (from) {
        m_window.loadAround(from->position, (wantedWindowSize() - 1) / 2, wantedWindowSize());
    } else {
        m_window.loadFirst(wantedWindowSize());
    }
    notifyDataSetChanged();
    return landing(key);
}

void Table::setRange(const QVariantList& startValues, const QVariantList& endValues)
{
    checkBrowseMode();
    const engine::KeyRange range = m_ordering.rangeFor(startValues.value(0), endValues.value(0));
    const InvariantGuard guard(*this);
    bool changed = false;
    reorder([&] {
        changed = m_ordering.setRange(range);
        if (changed) {
            m_window.loadFirst(wantedWindowSize());
        }
    });
    if (changed) {
        notifyDataSetChanged();
    }
}

void Table::cancelRange()
{
    checkBrowseMode();
    const InvariantGuard guard(*this);
    bool changed = false;
    reorder([&] {
        changed = m_ordering.clearRange();
        if (changed) {
            resyncAt(m_window.activeRow());
        }
    });
    if (changed) {
        notifyDataSetChanged();
    }
}

bool Table::goToFound(const Record& found)
{
    checkBrowseMode();
    const InvariantGuard guard(*this);
    const bool outside = !withinRange(spanKeyOf(found));
    reorder([&] {
        if (outside) {
            m_ordering.clearRange();
        }
        m_window.loadAround(positionOf(found), (wantedWindowSize() - 1) / 2, wantedWindowSize());
    });
    notifyDataSetChanged();
    return outside;
}

void Table::goToRecord(std::int64_t number)
{
    checkActive();
    if (const std::optional<engine::Row> stored = storedRow(number)) {
        goToFound(toRecord(*stored));
    }
}

std::optional<Table::WindowPlace> Table::windowPlace(int limit)
{
    // A screen reader may ask while an operation waits for a lock and the window's events go
    // on: the storage is not read in the middle of it.
    if (m_busy > 0) {
        return std::nullopt;
    }
    if (!isActive() || m_window.isEmpty()) {
        return WindowPlace{};
    }
    const auto before = m_window.holdsFirst() ? 0 : countBeyond(0, engine::Direction::Backward, limit);
    const auto after = m_window.holdsLast() ? 0 : countBeyond(m_window.count() - 1, engine::Direction::Forward, limit);
    if (!before || !after) {
        return std::nullopt;
    }
    return WindowPlace{*before, *before + m_window.count() + *after};
}

// How many records lie beyond the one in window row `row`, when no more than `limit` do.
std::optional<int> Table::countBeyond(int row, engine::Direction direction, int limit)
{
    const Record& edge = m_window.row(row);
    if (!edge.number) {
        return std::nullopt;
    }
    const auto rows = m_store->read(m_ordering.index(), m_ordering.range(), direction,
                                    engine::ReadFrom{positionOf(edge), false}, limit + 1);
    return rows.size() <= static_cast<std::size_t>(limit) ? std::optional<int>(static_cast<int>(rows.size()))
                                                          : std::nullopt;
}

std::vector<std::vector<QVariant>> Table::recordsBeyondWindow(engine::Direction direction, int count)
{
    if (m_busy > 0 || !isActive() || m_window.isEmpty() || count <= 0) {
        return {};
    }
    const bool forward = direction == engine::Direction::Forward;
    const Record& edge = m_window.row(forward ? m_window.count() - 1 : 0);
    if (!edge.number || (forward ? m_window.holdsLast() : m_window.holdsFirst())) {
        return {};
    }
    std::vector<std::vector<QVariant>> records;
    for (const engine::Row& row : m_store->read(m_ordering.index(), m_ordering.range(), direction,
                                                engine::ReadFrom{positionOf(edge), false}, count)) {
        records.push_back(toRecord(row).values);
    }
    return records;
}

Table::KeySpan Table::keySpan()
{
    m_keySpanWanted = true;
    if (!m_ordering.keySpan()) {
        readWithKeySpan({});
    }
    return *m_ordering.keySpan();
}

// A record's key along the span: its number on the primary index.
engine::Value Table::spanKeyOf(const Record& record) const
{
    return m_ordering.index().primary ? engine::Value(record.number.value_or(0)) : m_ordering.keyOf(record);
}

bool Table::withinRange(const engine::Value& spanKey) const
{
    const auto& range = m_ordering.range();
    const engine::IndexDef& index = m_ordering.index();
    return !range
           || (m_store->compareKeys(index, range->low, spanKey) <= 0
               && m_store->compareKeys(index, spanKey, range->high) <= 0);
}

// The span from the first record of each end of the ordering, blank when there is none.
void Table::learnKeySpan(const std::vector<Record>& lowest, const std::vector<Record>& highest)
{
    if (lowest.empty() || highest.empty()) {
        m_ordering.setKeySpan({});
        return;
    }
    m_ordering.setKeySpan({spanKeyOf(lowest.front()), spanKeyOf(highest.front())});
}

// This table's own save took the record `gone` (as it was read) out of the ordering and brought
// `came` (as saved) in: the span widens to take in what came within the range, and is read
// again when what went was at one of its ends.
void Table::keySpanAfterOwnSave(const std::optional<Record>& gone, const std::optional<Record>& came)
{
    const std::optional<KeySpan>& span = m_ordering.keySpan();
    if (!span) {
        return;
    }
    const engine::IndexDef& index = m_ordering.index();
    const auto compare = [&](const engine::Value& a, const engine::Value& b) {
        return m_store->compareKeys(index, a, b);
    };
    const std::optional<engine::Value> goneKey = gone ? std::optional(spanKeyOf(*gone)) : std::nullopt;
    const std::optional<engine::Value> cameKey = came ? std::optional(spanKeyOf(*came)) : std::nullopt;
    if (goneKey && cameKey && compare(*goneKey, *cameKey) == 0) {
        return;
    }
    if (engine::isBlank(span->low)
        || (goneKey && (compare(*goneKey, span->low) == 0 || compare(*goneKey, span->high) == 0))) {
        m_ordering.forgetKeySpan();
        return;
    }
    if (cameKey && withinRange(*cameKey)) {
        KeySpan widened = *span;
        widened.low = compare(*cameKey, widened.low) < 0 ? *cameKey : widened.low;
        widened.high = compare(*cameKey, widened.high) > 0 ? *cameKey : widened.high;
        m_ordering.setKeySpan(std::move(widened));
    }
}

double Table::approximatePosition()
{
    if (!isActive() || m_window.isEmpty()) {
        return 0;
    }
    m_keySpanWanted = true;
    if (m_window.holdsFirst() && m_window.holdsLast()) {
        return m_window.count() > 1 ? static_cast<double>(m_window.activeRow()) / (m_window.count() - 1) : 0;
    }
    if (isFirst()) {
        return 0;
    }
    if (isLast()) {
        return 1;
    }
    const auto [low, high] = keySpan();
    const double key = engine::keyScale(spanKeyOf(m_window.current()));
    const double span = engine::keyScale(high) - engine::keyScale(low);
    return span > 0 ? std::clamp((key - engine::keyScale(low)) / span, 0.0, 1.0) : 0.0;
}

void Table::moveToFraction(double fraction)
{
    moveToFraction(fraction, fraction > 0 && fraction < 1 ? keySpan() : KeySpan{});
}

void Table::moveToFraction(double fraction, const KeySpan& span)
{
    checkBrowseMode();
    if (fraction <= 0) {
        first();
        return;
    }
    if (fraction >= 1) {
        last();
        return;
    }
    const InvariantGuard guard(*this);
    const auto& [low, high] = span;
    if (engine::isBlank(low)) {
        return;
    }
    const double scaled = engine::keyScale(low) + fraction * (engine::keyScale(high) - engine::keyScale(low));
    const engine::Value key = engine::keyAtScale(scaled, low);
    engine::KeyPosition position{key, std::numeric_limits<std::int64_t>::min()};
    if (m_ordering.index().primary) {
        position = {{}, std::get<std::int64_t>(key)};
    }
    m_window.loadAround(position, m_window.activeRow(), wantedWindowSize());
    notifyDataSetChanged();
}

}  // namespace dataset
