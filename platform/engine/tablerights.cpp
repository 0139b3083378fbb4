/*
 * Translates rights to and from their names, answers what a login may change, and finds the least
 * right a set of changes needs. The column's type decides between the quantities and goods rights.
 */
#include "tablerights.h"

#include <algorithm>

namespace engine {

const char* rightName(Right right)
{
    switch (right) {
    case Right::View:
        return "просмотр";
    case Right::Quantities:
        return "количество";
    case Right::Goods:
        return "товары";
    case Right::Administrator:
        return "администратор";
    }
    return "";
}

std::optional<Right> rightNamed(const std::string& name)
{
    // Compares with the names rightName() gives, byte for byte, so the two directions cannot drift
    // apart and a different letter case finds nothing.
    for (Right right : kRights) {
        if (name == rightName(right)) {
            return right;
        }
    }
    return std::nullopt;
}

bool isQuantityColumn(const ColumnDef& column)
{
    return column.type == ColumnType::Float;
}

bool TableRights::mayUpdateColumn(int column) const
{
    // An empty list grants every column, whatever the index; otherwise an index outside the list
    // is refused.
    if (mayUpdate.empty()) {
        return true;
    }
    return column >= 0 && static_cast<std::size_t>(column) < mayUpdate.size()
           && mayUpdate[static_cast<std::size_t>(column)];
}

bool TableRights::mayChangeAnything() const
{
    return mayInsert || mayDelete || mayUpdate.empty()
           || std::find(mayUpdate.begin(), mayUpdate.end(), true) != mayUpdate.end();
}

Right rightToChange(const std::vector<ColumnDef>& columns, const ColumnValues& changes)
{
    const bool quantitiesOnly = std::all_of(changes.begin(), changes.end(), [&](const ColumnValue& change) {
        // at() throws std::out_of_range for a position outside `columns`. An empty change list
        // counts as quantities only.
        return isQuantityColumn(columns.at(static_cast<std::size_t>(change.column)));
    });
    return quantitiesOnly ? Right::Quantities : Right::Goods;
}

}  // namespace engine
