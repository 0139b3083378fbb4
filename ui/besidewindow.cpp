/*
 * Scores the four sides of a window by free room against the dialog's need, takes one, and clamps
 * the position to the screen. The three arrays share one order of sides, so an index means the
 * same side in each.
 */
#include "besidewindow.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

void placeWindowBeside(QWidget* dialog, const QWidget* window)
{
    const QRect screen = window->screen()->availableGeometry();
    const QRect beside = window->frameGeometry();
    const QSize size = dialog->frameGeometry().size();
    const QPoint places[] = {
        {beside.right() + 1, beside.top()},
        {beside.left() - size.width(), beside.top()},
        {beside.left(), beside.bottom() + 1},
        {beside.left(), beside.top() - size.height()},
    };
    const int rooms[] = {screen.right() - beside.right(), beside.left() - screen.left(),
                         screen.bottom() - beside.bottom(), beside.top() - screen.top()};
    const int needs[] = {size.width(), size.width(), size.height(), size.height()};
    int chosen = 0;
    for (int side = 0; side < 4; ++side) {
        if (rooms[side] >= needs[side]) {
            chosen = side;
            break;
        }
        // Until a side fits, the smallest shortfall leads: room 150 for 200 beats room 100 for
        // 300.
        if (rooms[side] - needs[side] > rooms[chosen] - needs[chosen]) {
            chosen = side;
        }
    }
    const QPoint place = places[chosen];
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires, when the dialog is larger than the screen.
    dialog->move(std::clamp(place.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())),
                 std::clamp(place.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
}
