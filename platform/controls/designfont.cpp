#include "designfont.h"

#include <QWidget>

namespace controls {

namespace {

// The outline sans-serif fonts that stand in for the dialog font (Liberation Sans, which keeps
// the widths of the common office font) draw the same 11-pixel characters about a tenth wider
// than the bitmap font the window's captions were sized for: at full width "Цена, руб" needs 50
// pixels of its label's 49, "Начальное значение -->" 123 of 120. Narrowed to 90% they need 45
// and 111, and the height stays as designed.
constexpr int kDesignedStretch = 90;

}  // namespace

void fitDesignedFont(QWidget* window)
{
    QFont font = window->font();
    font.setStretch(kDesignedStretch);
    window->setFont(font);
}

}  // namespace controls
