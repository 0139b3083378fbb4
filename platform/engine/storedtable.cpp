/*
 * Default behaviour for drivers that send a save and its reads separately: the save runs first
 * through the driver's own virtual call, then the reads one by one. A save that throws ends the
 * call before any read; a read that fails with EngineError is recorded instead, and the save's
 * result is still returned.
 */
#include "storedtable.h"

#include <algorithm>

namespace engine {

// Works on its own copy. With columns 0 and 2 in the row, changes to 2 and 5 overwrite 2 in place
// and append 5 at the end.
ColumnValues withChanges(ColumnValues row, const ColumnValues& changes)
{
    for (const ColumnValue& change : changes) {
        const auto same = std::find_if(row.begin(), row.end(),
                                       [&](const ColumnValue& value) { return value.column == change.column; });
        if (same != row.end()) {
            same->value = change.value;
        } else {
            row.push_back(change);
        }
    }
    return row;
}

ColumnValues withoutColumn(const ColumnValues& values, int column)
{
    ColumnValues rest;
    std::copy_if(values.begin(), values.end(), std::back_inserter(rest),
                 [column](const ColumnValue& value) { return value.column != column; });
    return rest;
}

void StoredTable::updateThenRead(std::int64_t number, const ColumnValues& expected, const ColumnValues& changes,
                                 ReadsAfterSave& then)
{
    update(number, expected, changes);
    readAfterSave(then);
}

void StoredTable::removeThenRead(std::int64_t number, const ColumnValues& expected, ReadsAfterSave& then)
{
    remove(number, expected);
    readAfterSave(then);
}

std::int64_t StoredTable::insertThenRead(const ColumnValues& values, ReadsAfterSave& then)
{
    const std::int64_t number = insert(values);
    readAfterSave(then);
    return number;
}

std::vector<std::int64_t> StoredTable::moveThenRead(const Movements& movements, ReadsAfterSave& then)
{
    std::vector<std::int64_t> added = move(movements);
    readAfterSave(then);
    return added;
}

void StoredTable::readAfterSave(ReadsAfterSave& then)
{
    try {
        // Assigned only once all the reads have succeeded, so a failure midway leaves no partial
        // rows here. `index` must be set.
        then.rows = readEach(*then.index, then.range, then.reads);
    } catch (const EngineError& failure) {
        then.failure = failure;
    }
}

std::vector<std::vector<Row>> StoredTable::readEach(const IndexDef& index, const std::optional<KeyRange>& range,
                                                    const std::vector<ReadRequest>& reads)
{
    // A read that finds nothing still adds its empty list, so entry i answers request i.
    std::vector<std::vector<Row>> rows;
    for (const ReadRequest& request : reads) {
        rows.push_back(read(index, range, request.direction, request.from, request.limit));
    }
    return rows;
}

}  // namespace engine
