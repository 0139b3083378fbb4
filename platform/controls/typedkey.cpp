/*
 * Tells typed characters from other keys by the first unit of the event's text.
 */
#include "typedkey.h"

#include <QKeyEvent>

namespace controls {

bool isTypedCharacter(const QKeyEvent* event)
{
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

}  // namespace controls
