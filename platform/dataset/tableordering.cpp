// Orderings, key search and ranges: which index orders the records, and seeks on it.
#include "table.h"

#include "errors.h"
#include "numberformat.h"

#include <engine/collation.h>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dataset {

namespace {

constexpr std::int64_t kLowestNumber = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kHighestNumber = std::numeric_limits<std::int64_t>::max();

bool fieldListsEqual(const QString& a, const std::string& b)
{
    return a.compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Whether the index's fields begin with the requested list, up to a ";" or their end.
bool fieldListBegins(const std::string& indexList, const QString& requested)
{
    const QString list = QString::fromStdString(indexList);
    return list.startsWith(requested, Qt::CaseInsensitive)
           && (list.size() == requested.size() || list.at(requested.size()) == QLatin1Char(';'));
}

double numberOf(const engine::Value& value)
{
    if (const auto* real = std::get_if<double>(&value)) {
        return *real;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*integer);
    }
    return 0;
}

}  // namespace

engine::Value Table::engineValue(const QVariant& value)
{
    if (value.isNull()) {
        return {};
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::Double:
        return value.toDouble();
    default:
        return static_cast<std::int64_t>(value.toLongLong());
    }
}

// A key value as its field stores it: a number's text is read as an integer, a name is cut to
// the field's size; letter case and spaces are kept.
engine::Value Table::keyOfField(const Field& field, const QVariant& value) const
{
    if (value.isNull()) {
        return {};
    }
    switch (field.type()) {
    case FieldType::AutoInc: {
        if (value.typeId() != QMetaType::QString) {
            return static_cast<std::int64_t>(value.toLongLong());
        }
        const QString text = value.toString();
        if (text.isEmpty()) {
            return {};
        }
        const auto number = parseInteger(text);
        if (!number) {
            throw ConvertError(
                QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(text, field.displayName()));
        }
        return static_cast<std::int64_t>(*number);
    }
    case FieldType::String:
        return value.toString().left(field.size()).toStdString();
    case FieldType::Float:
    case FieldType::Currency:
        return value.toDouble();
    }
    return {};
}

const engine::IndexDef& Table::chooseIndex(const QString& fieldList) const
{
    const auto& indexes = m_store->indexes();
    const auto usable = [](const engine::IndexDef& index) { return !index.descending && !index.expression; };
    for (const auto& index : indexes) {
        if (usable(index) && fieldListsEqual(fieldList, index.fieldList())) {
            return index;
        }
    }
    for (const auto& index : indexes) {
        if (usable(index) && fieldListBegins(index.fieldList(), fieldList)) {
            return index;
        }
    }
    raise(QStringLiteral("No index for fields '%1'").arg(fieldList));
}

void Table::setIndexFieldNames(const QString& fieldList)
{
    if (!isActive()) {
        m_indexFieldNames = fieldList;
        return;
    }
    checkBrowseMode();
    if (fieldList == m_indexFieldNames) {
        return;
    }
    const engine::IndexDef& index = chooseIndex(fieldList);
    const std::optional<Record> current
        = m_rows.empty() ? std::nullopt : std::optional<Record>(m_rows[static_cast<std::size_t>(m_activeRow)]);
    m_range.reset();
    useIndex(index);
    m_indexFieldNames = fieldList;
    if (current) {
        loadAround(positionOf(*current), m_activeRow);
    } else {
        loadFirst();
    }
    notifyDataSetChanged();
}

void Table::useIndex(const engine::IndexDef& index)
{
    m_index = &index;
    m_keyField = -1;
    if (!index.primary) {
        const Field* key = findField(QString::fromStdString(index.fields.front()));
        if (key == nullptr) {
            raise(QStringLiteral("Field '%1' not found").arg(QString::fromStdString(index.fields.front())));
        }
        m_keyField = indexOf(key);
    }
}

// Where a seek for `key` starts: the first record whose key is at or after it. A blank key
// sorts before every other, so it starts at the beginning.
std::optional<engine::ReadFrom> Table::seekFrom(const engine::Value& key) const
{
    if (engine::isBlank(key)) {
        return std::nullopt;
    }
    if (m_index->primary) {
        return engine::ReadFrom{{{}, std::get<std::int64_t>(key)}, true};
    }
    return engine::ReadFrom{{key, kLowestNumber}, true};
}

const Field& Table::orderingField() const
{
    return *m_fields[static_cast<std::size_t>(m_index->primary ? m_numberField : m_keyField)];
}

void Table::findNearest(const QVariantList& keyValues)
{
    checkBrowseMode();
    const engine::Value key = keyOfField(orderingField(), keyValues.value(0));
    const auto from = seekFrom(key);
    const int middleRow = (wantedWindowSize() - 1) / 2;
    if (from) {
        loadAround(from->position, middleRow);
    } else {
        loadFirst();
    }
    notifyDataSetChanged();
}

void Table::setRange(const QVariantList& startValues, const QVariantList& endValues)
{
    checkBrowseMode();
    const Field& keyField = orderingField();
    engine::KeyRange pending{keyOfField(keyField, startValues.value(0)), keyOfField(keyField, endValues.value(0))};
    if (m_index->primary) {
        // A blank bound on the number leaves that side open.
        pending.low = engine::isBlank(pending.low) ? engine::Value(kLowestNumber) : pending.low;
        pending.high = engine::isBlank(pending.high) ? engine::Value(kHighestNumber) : pending.high;
    }
    checkBrowseMode();
    if (m_range && m_range->low == pending.low && m_range->high == pending.high) {
        return;
    }
    m_range = pending;
    loadFirst();
    notifyDataSetChanged();
}

void Table::cancelRange()
{
    checkBrowseMode();
    if (!m_range) {
        return;
    }
    m_range.reset();
    resyncAt(m_activeRow);
    notifyDataSetChanged();
}

// The lowest and highest key of the ordering within the range: two one-row seeks.
std::pair<engine::Value, engine::Value> Table::keyBounds()
{
    const auto lowest = read(engine::Direction::Forward, std::nullopt, 1);
    const auto highest = read(engine::Direction::Backward, std::nullopt, 1);
    if (lowest.empty() || highest.empty()) {
        return {};
    }
    if (m_index->primary) {
        return {*lowest.front().number, *highest.front().number};
    }
    return {keyOf(lowest.front()), keyOf(highest.front())};
}

// Position on a scale of keys: numbers by value, names by their letters' places in the alphabet.
static double keyScale(const engine::Value& key)
{
    if (const auto* text = std::get_if<std::string>(&key)) {
        return engine::collationFraction(*text);
    }
    return numberOf(key);
}

double Table::approximatePosition()
{
    if (!isActive() || m_rows.empty()) {
        return 0;
    }
    if (m_atStart && m_atEnd) {
        return windowCount() > 1 ? static_cast<double>(m_activeRow) / (windowCount() - 1) : 0;
    }
    if (isFirst()) {
        return 0;
    }
    if (isLast()) {
        return 1;
    }
    const auto [low, high] = keyBounds();
    const Record& current = m_rows[static_cast<std::size_t>(m_activeRow)];
    const double key = m_index->primary ? static_cast<double>(current.number.value_or(0)) : keyScale(keyOf(current));
    const double span = keyScale(high) - keyScale(low);
    return span > 0 ? std::clamp((key - keyScale(low)) / span, 0.0, 1.0) : 0.0;
}

void Table::moveToFraction(double fraction)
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
    const auto [low, high] = keyBounds();
    if (engine::isBlank(low)) {
        return;
    }
    const double scaled = keyScale(low) + fraction * (keyScale(high) - keyScale(low));
    engine::KeyPosition position{{}, kLowestNumber};
    if (m_index->primary) {
        position.number = static_cast<std::int64_t>(std::llround(scaled));
    } else if (std::holds_alternative<std::string>(low)) {
        position.key = engine::textAtFraction(scaled);
    } else {
        position.key = scaled;
    }
    loadAround(position, m_activeRow);
    notifyDataSetChanged();
}

}  // namespace dataset
