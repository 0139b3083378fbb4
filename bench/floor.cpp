/*
 * Joins a forward and a backward keyset read into one window, and picks the connection's kind.
 */
#include "floor.h"

#include <algorithm>

namespace bench {

std::vector<FloorRow> FloorCursor::around(const FloorRow& row, int activeRow, int windowRows)
{
    std::vector<FloorRow> after = this->after(row, windowRows - activeRow, true);
    if (after.empty()) {
        return last(windowRows);
    }
    // before() yields the nearest row first, hence the reversal; with 9 rows wanted and 5 found,
    // it reads 4.
    std::vector<FloorRow> rows = before(after.front(), windowRows - static_cast<int>(after.size()));
    std::reverse(rows.begin(), rows.end());
    rows.insert(rows.end(), after.begin(), after.end());
    return rows;
}

std::unique_ptr<Floor> openFloor(const Goods& goods)
{
    return goods.serverUri.empty() ? openSqliteFloor(goods.path) : openServerFloor(goods.serverUri);
}

}  // namespace bench
