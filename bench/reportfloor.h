#pragma once

#include <QPainter>

#include <cstdint>
#include <functional>
#include <string>

namespace bench {

// The floor of a printed goods list: the goods read in article order by one plain SQLite
// statement and drawn straight with `painter` (coordinates in points), the same texts in the
// same boxes, a new page every time one is full: no report source, no pager, no field objects.
// Draws at most `pages` pages (all when 0), starting each one after the first with `newPage`.
// Returns the rows drawn.
std::int64_t drawFloorList(const std::string& tablePath, QPainter& painter, int pages,
                           const std::function<void()>& newPage);

// The rows the report's first page holds, and every other page.
inline constexpr int kFloorFirstPageRows = 46;
inline constexpr int kFloorPageRows = 51;

}  // namespace bench
