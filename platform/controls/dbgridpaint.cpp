// Drawing the grid: the rows of the table's window, each with its indicator cell and its cells.
#include "dbgrid.h"

#include "gridindicator.h"

#include <dataset/table.h>

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace controls {

namespace {

constexpr int kTextIndent = 2;

}  // namespace

void DBGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().base());
    const dataset::Table* open = table();
    if (open == nullptr) {
        return;
    }
    // The division drops a partly visible last row, so one is added: a viewport 100 pixels high
    // with 18 pixel rows gives 5 + 1 = 6. The loop ends sooner when the table's window holds
    // fewer.
    const int fitting = viewport()->height() / rowHeight() + 1;
    for (int row = 0; row < std::min(open->windowCount(), fitting); ++row) {
        paintRow(painter, *open, row);
    }
}

void DBGrid::paintRow(QPainter& painter, const dataset::Table& open, int row)
{
    const QRect indicator(0, row * rowHeight(), kIndicatorWidth, rowHeight());
    painter.fillRect(indicator, palette().button());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(indicator.topRight(), indicator.bottomRight());
    painter.drawLine(indicator.bottomLeft(), indicator.bottomRight());
    if (row == open.activeRow()) {
        paintIndicator(painter, indicator, open.state());
    }
    painter.save();
    // Keeps a cell that starts left of the indicator's right edge from painting over it. The save
    // and restore around the loop confine this clip to the cells, since the next row's indicator
    // is drawn with the same painter.
    painter.setClipRect(kIndicatorWidth, 0, viewport()->width() - kIndicatorWidth, viewport()->height());
    // Walks the columns in display order, but paintCell works with the logical index.
    for (int visual = 0; visual < m_header->count(); ++visual) {
        paintCell(painter, open, row, m_header->logicalIndex(visual));
    }
    painter.restore();
}

void DBGrid::paintCell(QPainter& painter, const dataset::Table& open, int row, int index)
{
    const QRect cell = cellRect(row, index);
    if (cell.right() < kIndicatorWidth || cell.left() > viewport()->width()) {
        return;
    }
    // The highlight needs the active row, the current column and the focus together, so a grid
    // without the focus shows no selected cell.
    const bool selected = row == open.activeRow() && index == m_currentColumn && hasFocusWithin();
    if (selected) {
        painter.fillRect(cell, palette().highlight());
    }
    painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    const bool deleted = open.isDeletedElsewhere(row);
    if (deleted) {
        // A record another program deleted while it was current: struck through and greyed
        // until the clerk moves off it.
        QFont struck = painter.font();
        struck.setStrikeOut(true);
        // Nested inside paintRow's save: restoring brings back the normal font and pen while the
        // clip stays in force. The disabled colour also replaces the highlighted text colour.
        painter.save();
        painter.setFont(struck);
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    }
    painter.drawText(cell.adjusted(kTextIndent, 0, -kTextIndent, 0),
                     static_cast<int>(column(index).cellAlignmentOrDefault() | Qt::AlignVCenter), cellText(row, index));
    if (deleted) {
        painter.restore();
    }
    // Drawn last so that the highlight does not cover the lines. Each cell draws only its right
    // and bottom edge.
    painter.setPen(palette().color(QPalette::Midlight).darker(115));
    painter.drawLine(cell.topRight(), cell.bottomRight());
    painter.drawLine(cell.bottomLeft(), cell.bottomRight());
}

}  // namespace controls
