#pragma once

class QWidget;

namespace controls {

// A window laid out in pixels for the toolkit's dialog font (8 points at 96 dpi, character height
// 11 pixels) gets a font that holds the texts the layout was measured for: the family and size
// its definition gives, its letters narrowed to the widths of that dialog font. Call once the
// definition has set the window's font; its children inherit the result.
void fitDesignedFont(QWidget* window);

}  // namespace controls
