#include "dbedit.h"

#include "errorreporting.h"
#include "feedback.h"
#include "fieldvalidator.h"
#include "typedkey.h"

#include <dataset/field.h>
#include <dataset/table.h>

#include <QKeyEvent>

namespace controls {

namespace {

// Tells keys that alter the text from those that only move or copy, which must work without
// starting an edit.
bool changesText(const QKeyEvent* event)
{
    static const QKeySequence::StandardKey kChanging[] = {
        QKeySequence::Paste,
        QKeySequence::Cut,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::Delete,
        QKeySequence::Backspace,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
    };
    if (event->key() == Qt::Key_Backspace || isTypedCharacter(event)) {
        return true;
    }
    for (const auto key : kChanging) {
        if (event->matches(key)) {
            return true;
        }
    }
    return false;
}

}  // namespace

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new FieldValidator(this, [this] { return m_field; }));
    connect(this, &QLineEdit::textEdited, this, &DBEdit::onTextEdited);
    bindField();
}

void DBEdit::setDataSource(dataset::DataSource* source)
{
    m_binding.setSource(source);
}

void DBEdit::setDataField(const QString& fieldName)
{
    m_dataField = fieldName;
    bindField();
}

void DBEdit::activeChanged()
{
    bindField();
}

void DBEdit::bindField()
{
    // With the table closed or the name unknown the field becomes null, and showField() then
    // empties the box and makes it read-only.
    const dataset::Table* table = m_binding.activeTable();
    m_field = table != nullptr ? table->findField(m_dataField) : nullptr;
    showField();
}

bool DBEdit::canType() const
{
    return m_field != nullptr && m_field->canModify();
}

// A field that the right in force on a server withholds (a price from a quantities clerk); a field
// that no one types into (a total), or a table file that may only be read, keep their look.
bool DBEdit::isWithheld() const
{
    if (m_field == nullptr || m_field->isCalculated() || m_field->isReadOnly()) {
        return false;
    }
    const dataset::Table* table = m_field->table();
    return table->grantedRight() && !table->canChangeField(*m_field);
}

// Shows the field as stored, dropping any typed text. A withheld field is greyed, its tool tip
// naming the right in force.
void DBEdit::showField()
{
    m_modified = false;
    setReadOnly(!canType());
    const bool withheld = isWithheld();
    setEnabled(!withheld);
    if (m_field == nullptr) {
        markDeletedElsewhere(false);
        clear();
        return;
    }
    const dataset::Table* table = m_field->table();
    markDeletedElsewhere(table->windowCount() > 0 && table->isDeletedElsewhere(table->activeRow()));
    if (withheld && !m_markedDeleted) {
        setToolTip(QStringLiteral("Право \"%1\" не позволяет менять это поле")
                       .arg(QString::fromUtf8(engine::rightName(*table->grantedRight()))));
    }
    const bool editing = hasFocus() && canType();
    setText(editing ? m_field->editText() : m_field->displayText());
    const bool number = m_field->type() != dataset::FieldType::String;
    setAlignment(number && !hasFocus() ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
}

// A record another program deleted while it was current shows as the grid shows it: its text
// struck through and greyed, and the box's tool tip says why, until the clerk moves off it.
void DBEdit::markDeletedElsewhere(bool deleted)
{
    if (deleted == m_markedDeleted) {
        return;
    }
    m_markedDeleted = deleted;
    QFont font;
    QPalette palette;
    if (deleted) {
        font.setStrikeOut(true);
        palette.setColor(QPalette::Text, palette.color(QPalette::Disabled, QPalette::Text));
    }
    // Only what is set here overrides what the box inherits from the window.
    setFont(font);
    setPalette(palette);
    setToolTip(deleted ? QStringLiteral("Запись удалена другой программой") : QString());
}

// A calculated field may change with any stored field of the record.
void DBEdit::recordChanged(dataset::Field* field)
{
    if (field == nullptr || field == m_field) {
        showField();
    }
}

bool DBEdit::focusControl(dataset::Field* field)
{
    // A refusal returns false, so the caller can tell that this box did not take the focus.
    if (field == nullptr || field != m_field || !isEnabled() || !isVisible()) {
        return false;
    }
    setFocus(Qt::OtherFocusReason);
    return true;
}

// Puts the table into edit state, keeping whatever the box shows and where its caret is.
void DBEdit::beginEdit()
{
    dataset::Table* table = m_field->table();
    if (table->isEditing()) {
        return;
    }
    // Table notifications during edit() can run showField(), which replaces the text, so the text,
    // caret and selection are saved first and put back after.
    const QString shown = text();
    const int caret = cursorPosition();
    const int selectedFrom = selectionStart();
    const int selectedLength = selectedText().size();
    table->edit();
    setText(shown);
    // selectionStart() is -1 when nothing is selected; only then is the caret restored by itself.
    if (selectedFrom >= 0) {
        setSelection(selectedFrom, selectedLength);
    } else {
        setCursorPosition(caret);
    }
}

void DBEdit::onTextEdited()
{
    if (m_field == nullptr) {
        return;
    }
    // Edits that do not come from a key, such as a paste from the context menu, start the edit
    // here. The flag is set after beginEdit(), since a showField() on the way would clear it.
    if (reportingErrors([&] { beginEdit(); })) {
        m_modified = true;
    }
}

// A read-only line edit lets its editing keys go on to the window's shortcuts, where Ctrl+Z would
// take back the window's last save from within the box.
bool DBEdit::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && isReadOnly() && changesText(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void DBEdit::keyPressEvent(QKeyEvent* event)
{
    reportingErrors([&] { keyPressed(event); });
}

void DBEdit::keyPressed(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        restoreField();
        return;
    }
    if (!changesText(event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (!canType() || (isTypedCharacter(event) && !m_field->isValidChar(event->text().at(0)))) {
        beep();
        return;
    }
    // If the table cannot be edited this throws, and the key never reaches the text;
    // keyPressEvent() reports the error.
    beginEdit();
    QLineEdit::keyPressEvent(event);
}

void DBEdit::restoreField()
{
    showField();
    selectAll();
}

void DBEdit::writeText()
{
    if (!m_modified || m_field == nullptr) {
        return;
    }
    try {
        m_field->setText(text());
    } catch (...) {
        // The flag stays set on failure, so the refused text is still pending and is tried again
        // on the next write.
        setFocus(Qt::OtherFocusReason);
        selectAll();
        throw;
    }
    m_modified = false;
}

void DBEdit::focusInEvent(QFocusEvent* event)
{
    // Text still waiting to be written, for instance after a dialog closed, must not be replaced
    // by the stored value.
    if (!m_modified) {
        showField();
    }
    QLineEdit::focusInEvent(event);
}

// Leaving for another control writes the typed text; a dialog or a menu popping up does not.
// Text that is not a value keeps the focus here, the text selected, and the error is reported.
void DBEdit::focusOutEvent(QFocusEvent* event)
{
    const bool leavesControl =
        event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
    // After a failed write the focus is already back here, so the base class is not told of a
    // loss.
    if (leavesControl && !reportingErrors([&] { writeText(); })) {
        return;
    }
    QLineEdit::focusOutEvent(event);
    if (!m_modified) {
        showField();
    }
}

}  // namespace controls
