/*
 * Judges what became of a save whose outcome was lost, and fits the writer's next save to it.
 * tookEffect decides from the row as it now stands; after a yes, rebase uses isRetriedBy to spot
 * another try and rewrites it in place to start from the row the earlier save left. followedBy
 * folds two such saves into one. All of it compares values in memory.
 */
#include "unsettledsave.h"

#include <algorithm>

namespace engine::sql {

namespace {

// A column beyond the row's end counts as not held; an empty list is held by every row.
bool holds(const std::vector<Value>& row, const ColumnValues& values)
{
    return std::all_of(values.begin(), values.end(), [&](const ColumnValue& value) {
        return static_cast<std::size_t>(value.column) < row.size()
               && row[static_cast<std::size_t>(value.column)] == value.value;
    });
}

// The same values for the same columns, in whatever order.
bool sameValues(const ColumnValues& a, const ColumnValues& b)
{
    // With equal sizes a one-way search is enough, provided neither list names a column twice.
    return a.size() == b.size() && std::all_of(a.begin(), a.end(), [&](const ColumnValue& value) {
               return std::any_of(b.begin(), b.end(), [&](const ColumnValue& other) {
                   return other.column == value.column && other.value == value.value;
               });
           });
}

// Whether both saves store a row that was not there: another insert of a new row, or the same
// deleted row stored again.
bool bothStoreRow(const Save& first, const Save& next)
{
    return (first.kind == Save::Kind::Insert && next.kind == Save::Kind::Insert)
           || (first.kind == Save::Kind::Restore && next.kind == Save::Kind::Restore && first.number == next.number);
}

}  // namespace

bool UnsettledSave::tookEffect(const std::optional<std::vector<Value>>& row) const
{
    switch (m_save.kind) {
    case Save::Kind::Insert:
        return row.has_value() && (m_numberOwned || holds(*row, m_save.changes));
    case Save::Kind::Restore:
    case Save::Kind::Update:
        return row.has_value() && holds(*row, m_save.after());
    case Save::Kind::Remove:
        return !row.has_value();
    case Save::Kind::Move:
        break;
    }
    return false;
}

bool UnsettledSave::isRetriedBy(const Save& next) const
{
    if (m_save.kind == Save::Kind::Move || next.kind == Save::Kind::Move) {
        return m_save.kind == next.kind && m_save.movements.token == next.movements.token;
    }
    // An update may be retried as a deletion, or the reverse, so the kinds need not match.
    return bothStoreRow(m_save, next)
           || (next.kind != Save::Kind::Insert && next.kind != Save::Kind::Restore && next.number == m_save.number
               && sameValues(next.expected, m_save.expected));
}

bool UnsettledSave::rebase(Save& next) const
{
    if (m_save.kind == Save::Kind::Move || next.kind == Save::Kind::Move) {
        return !isRetriedBy(next);
    }
    if (bothStoreRow(m_save, next)) {
        // An insert that stored 5, tried again with 7, becomes an update expecting 5 and writing
        // 7; tried again with 5, it has nothing to write.
        next.kind = Save::Kind::Update;
        next.number = m_save.number;
        next.expected = m_save.after();
    } else if (isRetriedBy(next)) {
        if (m_save.kind == Save::Kind::Remove) {
            return false;
        }
        next.expected = m_save.after();
    }
    return next.kind != Save::Kind::Update || !sameValues(next.after(), next.expected);
}

UnsettledSave UnsettledSave::followedBy(const UnsettledSave& later) const
{
    // The copy keeps the first save's expected values, by which isRetriedBy recognises a writer
    // still holding the row as first read.
    Save both = m_save;
    if (later.m_save.kind == Save::Kind::Remove) {
        both.kind = Save::Kind::Remove;
        both.changes.clear();
    } else {
        both.changes = withChanges(both.changes, later.m_save.changes);
    }
    return UnsettledSave(std::move(both), m_numberOwned);
}

}  // namespace engine::sql
