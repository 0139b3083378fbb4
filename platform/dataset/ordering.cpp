/*
 * Picks the index that orders a table and turns records and given keys into positions, search
 * starts and ranges on it. The key functions dereference the index or the key field, which are
 * null before use() and after release(), so they may be called only in between. The primary index
 * takes its own path in them, because there the record number itself is the key. A cached key span
 * is dropped with each change of index or range.
 */
#include "ordering.h"

#include "field.h"

namespace dataset {

namespace {

bool fieldListsEqual(const QString& a, const std::string& b)
{
    return a.compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Whether the index's fields begin with the requested list, up to a ";" or their end.
bool fieldListBegins(const std::string& indexList, const QString& requested)
{
    // The match must end at a field boundary: "Name" fits "Name;City" but not "NameCode".
    const QString list = QString::fromStdString(indexList);
    return list.startsWith(requested, Qt::CaseInsensitive)
           && (list.size() == requested.size() || list.at(requested.size()) == QLatin1Char(';'));
}

}  // namespace

const engine::IndexDef* Ordering::chooseIndex(const std::vector<engine::IndexDef>& indexes, const QString& fieldList)
{
    const auto usable = [](const engine::IndexDef& index) { return !index.descending && !index.expression; };
    for (const auto& index : indexes) {
        if (usable(index) && fieldListsEqual(fieldList, index.fieldList())) {
            return &index;
        }
    }
    // A separate pass lets an exact match later in the list win over an earlier index that merely
    // begins with the fields.
    for (const auto& index : indexes) {
        if (usable(index) && fieldListBegins(index.fieldList(), fieldList)) {
            return &index;
        }
    }
    return nullptr;
}

void Ordering::use(const engine::IndexDef& index, const Field& keyField, int keyPosition)
{
    // Only addresses are kept, so the index and the field must stay in place until release() or
    // the next use().
    m_index = &index;
    m_keyField = &keyField;
    m_keyPosition = keyPosition;
    m_range.reset();
    m_keySpan.reset();
}

void Ordering::release()
{
    m_index = nullptr;
    m_keyField = nullptr;
    m_keyPosition = -1;
    m_range.reset();
    m_keySpan.reset();
}

engine::Value Ordering::keyOf(const Record& record) const
{
    if (m_index->primary) {
        return {};
    }
    return m_keyField->toStored(record.values.at(static_cast<std::size_t>(m_keyPosition)));
}

engine::KeyPosition Ordering::positionOf(const Record& record) const
{
    // A record not yet stored has no number and is placed with 0.
    return {keyOf(record), record.number.value_or(0)};
}

engine::Value Ordering::keyFor(const QVariant& given) const
{
    return m_keyField->keyFor(given);
}

std::optional<engine::ReadFrom> Ordering::seekFrom(const engine::Value& key) const
{
    if (engine::isBlank(key)) {
        return std::nullopt;
    }
    if (m_index->primary) {
        return engine::ReadFrom{{{}, std::get<std::int64_t>(key)}, true};
    }
    return engine::ReadFrom{{key, engine::kLowestNumber}, true};
}

engine::KeyRange Ordering::rangeFor(const QVariant& start, const QVariant& end) const
{
    engine::KeyRange range{keyFor(start), keyFor(end)};
    if (m_index->primary) {
        range.low = engine::isBlank(range.low) ? engine::Value(engine::kLowestNumber) : range.low;
        range.high = engine::isBlank(range.high) ? engine::Value(engine::kHighestNumber) : range.high;
    }
    return range;
}

bool Ordering::setRange(const engine::KeyRange& range)
{
    // Setting an equal range again keeps the cached key span.
    if (m_range && m_range->low == range.low && m_range->high == range.high) {
        return false;
    }
    m_range = range;
    m_keySpan.reset();
    return true;
}

bool Ordering::clearRange()
{
    if (!m_range) {
        return false;
    }
    m_range.reset();
    m_keySpan.reset();
    return true;
}

}  // namespace dataset
