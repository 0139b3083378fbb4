/*
 * Passes each key to the grid's handler first; a key it leaves alone is checked against the
 * field's characters and then typed as in a plain line edit.
 */
#include "celleditor.h"

#include "feedback.h"
#include "fieldvalidator.h"
#include "typedkey.h"

#include <dataset/field.h>

#include <QKeyEvent>

namespace controls {

CellEditor::CellEditor(QWidget* parent, KeyHandler gridKeys, FocusHandler focusLost)
    : QLineEdit(parent),
      m_gridKeys(std::move(gridKeys)),
      m_focusLost(std::move(focusLost))
{
    setFrame(false);
    // The lambda reads m_field at each call, so this one validator follows whichever field start()
    // set last.
    setValidator(new FieldValidator(this, [this] { return m_field; }));
    hide();
}

void CellEditor::start(dataset::Field* field, const QString& text, bool selected)
{
    m_field = field;
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setText(text);
    setModified(false);
    if (selected) {
        selectAll();
    } else {
        end(false);
    }
}

void CellEditor::keyPressEvent(QKeyEvent* event)
{
    if (m_gridKeys(event)) {
        return;
    }
    if (isTypedCharacter(event) && m_field != nullptr && !m_field->isValidChar(event->text().at(0))) {
        beep();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CellEditor::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Runs after the base class has finished with the event, because the handler may hide this
    // editor.
    m_focusLost(event);
}

}  // namespace controls
