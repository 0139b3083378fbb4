/*
 * Draws the small mark in a grid's indicator cell from a few lines or one polygon, placed relative
 * to the cell's centre. paintIndicator picks the shape from the table's state. The helpers replace
 * the painter's pen and brush, so it saves the painter first and restores it afterwards for the
 * caller.
 */
#include "gridindicator.h"

#include <QPainter>
#include <QPolygon>
#include <QRect>

namespace controls {

namespace {

void paintArrow(QPainter& painter, const QPoint& centre)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // With the centre at (5, 8) the tip is at (7, 8) and the base runs from (3, 4) to (3, 12).
    painter.drawPolygon(QPolygon({centre + QPoint(-2, -4), centre + QPoint(2, 0), centre + QPoint(-2, 4)}));
}

void paintBeam(QPainter& painter, const QPoint& centre)
{
    painter.setPen(Qt::black);
    painter.drawLine(centre + QPoint(0, -4), centre + QPoint(0, 4));
    painter.drawLine(centre + QPoint(-2, -5), centre + QPoint(2, -5));
    painter.drawLine(centre + QPoint(-2, 5), centre + QPoint(2, 5));
}

void paintStar(QPainter& painter, const QPoint& centre)
{
    painter.setPen(Qt::black);
    painter.drawLine(centre + QPoint(0, -3), centre + QPoint(0, 3));
    painter.drawLine(centre + QPoint(-3, -2), centre + QPoint(3, 2));
    painter.drawLine(centre + QPoint(-3, 2), centre + QPoint(3, -2));
}

}  // namespace

void paintIndicator(QPainter& painter, const QRect& cell, dataset::State state)
{
    painter.save();
    const QPoint centre = cell.center();
    switch (state) {
    case dataset::State::Edit:
        paintBeam(painter, centre);
        break;
    case dataset::State::Insert:
        paintStar(painter, centre);
        break;
    // Any state other than Edit and Insert gets the arrow.
    default:
        paintArrow(painter, centre);
        break;
    }
    painter.restore();
}

}  // namespace controls
