#pragma once

#include <dataset/table.h>

class QPainter;
class QRect;

namespace controls {

// Width of the grid's indicator column in pixels.
inline constexpr int kIndicatorWidth = 11;

// Draws the current record's mark: an arrow while browsing, an I-beam while the record is
// edited, a star while it is a new record.
void paintIndicator(QPainter& painter, const QRect& cell, dataset::State state);

}  // namespace controls
