/*
 * Paints the navigator's button pictures in code on a transparent square pixmap. navigatorIcon
 * prepares a black brush without a pen, then hands over to drawMove or drawChange. Shapes that
 * need strokes set their own pen and brush; this lasts for one icon only, since each call makes
 * its own painter.
 */
#include "navigatoricons.h"

#include "dbnavigator.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace controls {

namespace {

constexpr int kIconSize = 16;

// `x` is the left edge whichever way the shape points. With pointsLeft and x = 7 the tip is at (7,
// 8) and the base stands at 12.
void triangle(QPainter& painter, bool pointsLeft, int x)
{
    const int tip = pointsLeft ? x : x + 5;
    const int base = pointsLeft ? x + 5 : x;
    const QPolygon shape({QPoint(tip, 8), QPoint(base, 3), QPoint(base, 13)});
    painter.drawPolygon(shape);
}

void bar(QPainter& painter, int x)
{
    painter.drawRect(x, 3, 1, 10);
}

void drawMove(QPainter& painter, int button)
{
    switch (button) {
    case DBNavigator::nbFirst:
        bar(painter, 4);
        triangle(painter, true, 7);
        break;
    case DBNavigator::nbPrior:
        triangle(painter, true, 5);
        break;
    case DBNavigator::nbNext:
        triangle(painter, false, 6);
        break;
    // Mirrors the nbFirst picture: the triangle spans 4 to 9 and the bar 11 to 12.
    default:
        triangle(painter, false, 4);
        bar(painter, 11);
        break;
    }
}

void drawChange(QPainter& painter, int button)
{
    switch (button) {
    case DBNavigator::nbInsert:
        painter.drawRect(3, 7, 10, 2);
        painter.drawRect(7, 3, 2, 10);
        break;
    case DBNavigator::nbDelete:
        painter.drawRect(3, 7, 10, 2);
        break;
    case DBNavigator::nbEdit:
        painter.drawPolygon(QPolygon({QPoint(8, 3), QPoint(3, 12), QPoint(13, 12)}));
        break;
    case DBNavigator::nbPost:
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0, 128, 0), 2));
        painter.drawPolyline(QPolygon({QPoint(3, 8), QPoint(6, 12), QPoint(13, 4)}));
        break;
    case DBNavigator::nbCancel:
        painter.setPen(QPen(QColor(160, 0, 0), 2));
        painter.drawLine(4, 4, 12, 12);
        painter.drawLine(12, 4, 4, 12);
        break;
    default: {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 1.5));
        // QPainter takes angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at 30 degrees and sweeps 300, leaving a gap on the right by the
        // arrowhead.
        painter.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 300 * 16);
        painter.setBrush(Qt::black);
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygon({QPoint(10, 1), QPoint(14, 5), QPoint(9, 6)}));
        break;
    }
    }
}

}  // namespace

QIcon navigatorIcon(int button)
{
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Relies on the order of the enum: the move buttons must be numbered up to nbLast.
    if (button <= DBNavigator::nbLast) {
        drawMove(painter, button);
    } else {
        drawChange(painter, button);
    }
    painter.end();
    return QIcon(pixmap);
}

}  // namespace controls
