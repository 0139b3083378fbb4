#pragma once

class QWidget;

// Moves `dialog`, at its size, beside `window` on the first side with room for it on the screen:
// right, left, below, above; where none has, on the side with the most room, kept on the screen.
void placeWindowBeside(QWidget* dialog, const QWidget* window);
