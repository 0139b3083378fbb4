#include "storedtable.h"

#include <algorithm>

namespace engine {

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

}  // namespace engine
