#pragma once

#include "tabledef.h"
#include "value.h"

#include <optional>
#include <string>
#include <vector>

namespace engine {

// The rights a login may be granted on a server's table, each allowing what the one before it
// allows and more:
enum class Right {
    View,           // read the rows and the journal
    Quantities,     // also change the amounts counted (the Float columns) and journal it
    Goods,          // also add and delete rows and change every column
    Administrator,  // also load, copy, restore and prune the journal, and grant these rights
};
inline constexpr Right kRights[] = {Right::View, Right::Quantities, Right::Goods, Right::Administrator};

// The name a right goes by ("просмотр", "количество", "товары", "администратор"), and the right
// of a name; none for a name of no right.
const char* rightName(Right right);
std::optional<Right> rightNamed(const std::string& name);

// Whether the quantities right changes the column: an amount counted (Float). Money (Currency)
// is the goods right's, as are the names.
bool isQuantityColumn(const ColumnDef& column);

// What the login that opened a table may do to it, learnt once at the open. A table file follows
// its file's permissions: everything or nothing.
struct TableRights {
    bool mayInsert = true;
    bool mayDelete = true;
    std::vector<bool> mayUpdate;   // per column; empty: every column
    std::optional<Right> granted;  // the right in force where a server grants rights

    static TableRights everything() { return {}; }
    static TableRights nothing() { return {false, false, {false}, std::nullopt}; }

    bool mayUpdateColumn(int column) const;
    bool mayChangeAnything() const;
};

// The least right that allows writing `changes` into a row (a change of them alone: a
// Quantities one where they are quantities only).
Right rightToChange(const std::vector<ColumnDef>& columns, const ColumnValues& changes);

}  // namespace engine
