/*
 * Helpers that read or build parts of a table definition: index field lists, type names, the
 * row-number column and the primary index over it.
 */
#include "tabledef.h"

#include "engineerror.h"

#include <algorithm>

namespace engine {

std::string IndexDef::fieldList() const
{
    std::string list;
    for (const std::string& field : fields) {
        if (!list.empty()) {
            list += ';';
        }
        list += field;
    }
    return list;
}

const char* columnTypeName(ColumnType type)
{
    switch (type) {
    case ColumnType::AutoInc:
        return "AutoInc";
    case ColumnType::String:
        return "String";
    case ColumnType::Float:
        return "Float";
    case ColumnType::Currency:
        return "Currency";
    }
    return "Unknown";
}

// The result refers into `columns`, so it must not be kept beyond that vector or across a change
// to it.
const ColumnDef& numberColumnOf(const std::vector<ColumnDef>& columns)
{
    const auto number = std::find_if(columns.begin(), columns.end(),
                                     [](const ColumnDef& column) { return column.type == ColumnType::AutoInc; });
    if (number == columns.end()) {
        throw EngineError(kNotATable, "Table has no auto-increment column");
    }
    return *number;
}

IndexDef primaryIndexOn(const std::string& numberColumn)
{
    // The name stays empty, which is how a primary index is told by name. Row numbers are unique,
    // so the tie-break field adds no further ordering.
    IndexDef primary;
    primary.fields = {numberColumn};
    primary.tieBreakField = numberColumn;
    primary.primary = true;
    primary.unique = true;
    return primary;
}

}  // namespace engine
