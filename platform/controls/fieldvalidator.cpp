/*
 * Asks for the field at each check, and accepts any text while there is none.
 */
#include "fieldvalidator.h"

#include <dataset/field.h>

namespace controls {

QValidator::State FieldValidator::validate(QString& text, int&) const
{
    const dataset::Field* field = m_field();
    return field == nullptr || field->fitsText(text) ? Acceptable : Invalid;
}

}  // namespace controls
