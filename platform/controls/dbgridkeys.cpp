// The grid's keyboard and in-place editing.
#include "dbgrid.h"

#include "celleditor.h"
#include "dbgridaccessible.h"
#include "errorreporting.h"
#include "feedback.h"
#include "gridindicator.h"
#include "typedkey.h"

#include <dataset/table.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>

namespace controls {

namespace {

Qt::KeyboardModifiers modifiersOf(const QKeyEvent* event)
{
    // Keys on the numeric keypad carry this modifier; without removing it, keypad Enter and arrows
    // would not count as plain keys.
    return event->modifiers() & ~Qt::KeypadModifier;
}

}  // namespace

bool DBGrid::isEditorOpen() const
{
    // Asks whether the editor itself was hidden. Visibility would also be false while a parent
    // window is not shown.
    return !m_editor->isHidden();
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    // Moving, writing a field and editing can all throw; the errors end here and not in Qt's event
    // loop.
    reportingErrors([&] { keyPressed(event); });
}

void DBGrid::keyPressed(QKeyEvent* event)
{
    if (handleKey(event)) {
        return;
    }
    const bool typing = isTypedCharacter(event) || event->key() == Qt::Key_Backspace;
    // handleKey() also returns false when there is no table or no column, so both are checked
    // again before a cell is touched.
    if (typing && table() != nullptr && columnCount() > 0) {
        typeIntoCell(event);
        return;
    }
    event->ignore();
}

// Keys the grid handles whether or not the cell editor is open.
bool DBGrid::handleKey(QKeyEvent* event)
{
    dataset::Table* open = table();
    if (open == nullptr || columnCount() == 0) {
        return false;
    }
    // Movement goes first; the switch below sees only the keys it turned down.
    if (handleMoveKey(event, *open)) {
        return true;
    }
    const bool plain = modifiersOf(event) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!plain) {
            return false;
        }
        // Enter toggles: it writes and closes an open editor, or opens one with the text selected.
        // F2 opens it without the selection.
        if (isEditorOpen()) {
            closeEditor();
        } else {
            openEditor(true);
        }
        return true;
    case Qt::Key_F2:
        if (plain && !isEditorOpen()) {
            openEditor(false);
        }
        return plain;
    case Qt::Key_Escape:
        if (plain) {
            escape(*open);
        }
        return plain;
    case Qt::Key_Insert:
        if (plain) {
            open->insert();
        }
        return plain;
    default:
        return false;
    }
}

bool DBGrid::handleMoveKey(QKeyEvent* event, dataset::Table& open)
{
    const Qt::KeyboardModifiers modifiers = modifiersOf(event);
    // Shift+Tab arrives as Backtab with Shift still set, so it must be caught before the modifier
    // tests, which would refuse it.
    if (event->key() == Qt::Key_Backtab) {
        tabColumn(false);
        return true;
    }
    if (modifiers == Qt::ControlModifier) {
        return handleControlKey(event->key(), open);
    }
    if (modifiers != Qt::NoModifier) {
        return false;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        priorRow(open);
        return true;
    case Qt::Key_Down:
        nextRow(open);
        return true;
    case Qt::Key_PageUp:
        open.moveBy(-m_visibleRows);
        return true;
    case Qt::Key_PageDown:
        open.moveBy(m_visibleRows);
        return true;
    case Qt::Key_Tab:
        tabColumn(true);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        // In an open editor Home and End are left to the caret.
        if (isEditorOpen()) {
            return false;
        }
        // Goes by position on screen, which differs from the column's index once columns have been
        // reordered.
        selectColumn(m_header->logicalIndex(event->key() == Qt::Key_Home ? 0 : m_header->count() - 1));
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        return stepColumnFromKey(event->key() == Qt::Key_Right);
    default:
        return false;
    }
}

bool DBGrid::handleControlKey(int key, dataset::Table& open)
{
    switch (key) {
    case Qt::Key_Home:
        open.first();
        return true;
    case Qt::Key_End:
        open.last();
        return true;
    case Qt::Key_Tab:
        // Plain Tab walks the columns, so Ctrl+Tab is the way out; the base class is named to get
        // the ordinary focus change.
        QAbstractScrollArea::focusNextPrevChild(true);
        return true;
    case Qt::Key_Delete:
        deleteCurrent(open);
        return true;
    default:
        return false;
    }
}

// Left and Right move between columns unless the caret can still move inside the editor.
bool DBGrid::stepColumnFromKey(bool forward)
{
    // With "abc" and the caret at 2, Right stays in the editor; at 3 it goes to the next column.
    // Left leaves only from position 0, and a selection keeps both keys in the editor.
    if (isEditorOpen()
        && (m_editor->hasSelectedText() || m_editor->cursorPosition() != (forward ? m_editor->text().size() : 0))) {
        return false;
    }
    stepColumn(forward ? 1 : -1);
    return true;
}

// A typed character or Backspace replaces the cell's text in a newly opened editor.
void DBGrid::typeIntoCell(QKeyEvent* event)
{
    const GridColumn& current = column(m_currentColumn);
    const bool refused =
        isTypedCharacter(event) && current.field != nullptr && !current.field->isValidChar(event->text().at(0));
    // Refused before openEditor(), so a wrong character does not put the record into editing.
    // Backspace skips the character check.
    if (!current.isEditable() || refused) {
        beep();
        return;
    }
    openEditor(true);
    // The text was just selected, so sending the same key on to the editor replaces it.
    QApplication::sendEvent(m_editor, event);
}

void DBGrid::openEditor(bool selected)
{
    const GridColumn& current = column(m_currentColumn);
    if (!current.isEditable()) {
        beep();
        return;
    }
    // Comes before the editor is shown: if the table refuses by throwing, no editor appears.
    table()->edit();
    showCurrentColumn();
    m_editor->start(current.field, current.field->editText(), selected);
    m_editor->show();
    // Must follow show(), since placeEditor() does nothing while the editor is hidden.
    placeEditor();
    m_editor->setFocus(Qt::OtherFocusReason);
}

void DBGrid::placeEditor()
{
    const dataset::Table* open = table();
    if (!isEditorOpen() || open == nullptr) {
        return;
    }
    const QRect cell = cellRect(open->activeRow(), m_currentColumn);
    // One pixel is left free at the right and bottom, and the rest is clipped so that a partly
    // scrolled cell covers neither the indicator nor anything past the viewport.
    m_editor->setGeometry(
        cell.adjusted(0, 0, -1, -1)
            .intersected(QRect(kIndicatorWidth, 0, viewport()->width() - kIndicatorWidth, viewport()->height())));
}

// The editor's text goes into the field; a bad number keeps the editor with its text selected.
void DBGrid::writeEditor()
{
    // Text that was only looked at is not written, so opening and closing an editor leaves the
    // field alone.
    if (!isEditorOpen() || !m_editor->isModified()) {
        return;
    }
    try {
        m_editor->field()->setText(m_editor->text());
    } catch (...) {
        m_editor->setFocus(Qt::OtherFocusReason);
        m_editor->selectAll();
        // Passing the error on stops the callers: closeEditor() does not hide the editor, and
        // selectColumn() and tabColumn() do not move.
        throw;
    }
    m_editor->setModified(false);
}

void DBGrid::closeEditor()
{
    writeEditor();
    hideEditor();
}

void DBGrid::hideEditor()
{
    if (!isEditorOpen()) {
        return;
    }
    if (m_editor->hasFocus()) {
        // Done before hiding, because Qt moves the focus on to another widget when the focused one
        // is hidden.
        setFocus(Qt::OtherFocusReason);
    }
    m_editor->hide();
    m_editor->setModified(false);
}

void DBGrid::selectColumn(int index)
{
    // Negative means no column at that place. Choosing the current column again leaves an open
    // editor as it is.
    if (index < 0 || index == m_currentColumn) {
        return;
    }
    // The text belongs to the old column and is written before the index changes; a bad value
    // leaves the old column current.
    closeEditor();
    m_currentColumn = index;
    showCurrentColumn();
    viewport()->update();
    DBGridAccessible::announceCurrentCell(this);
}

void DBGrid::stepColumn(int delta)
{
    // At either end the clamp gives the same column again, which selectColumn() ignores.
    const int visual = std::clamp(m_header->visualIndex(m_currentColumn) + delta, 0, m_header->count() - 1);
    selectColumn(m_header->logicalIndex(visual));
}

// The first column from `visual` on (in steps of `step`) whose field can be typed into, or -1.
int DBGrid::editableColumnFrom(int visual, int step) const
{
    for (; visual >= 0 && visual < m_header->count(); visual += step) {
        if (column(m_header->logicalIndex(visual)).isEditable()) {
            return visual;
        }
    }
    return -1;
}

// Tab visits only the columns that can be typed into and wraps on to the next or prior row.
void DBGrid::tabColumn(bool forward)
{
    const int step = forward ? 1 : -1;
    // With columns 1 and 3 of 0 to 4 editable, Tab on 3 searches from 4 and finds none; the search
    // from 0 then finds 1, which is selected in the next row.
    const int visual = editableColumnFrom(m_header->visualIndex(m_currentColumn) + step, step);
    if (visual >= 0) {
        selectColumn(m_header->logicalIndex(visual));
        return;
    }
    const int wrapped = editableColumnFrom(forward ? 0 : m_header->count() - 1, step);
    dataset::Table& open = *table();
    // Focus leaves the grid when no column can be typed into, or when going back from the first
    // record.
    if (wrapped < 0 || (!forward && open.isFirst())) {
        QAbstractScrollArea::focusNextPrevChild(forward);
        return;
    }
    // Writes the text while its own record is still current.
    closeEditor();
    forward ? nextRow(open) : priorRow(open);
    selectColumn(m_header->logicalIndex(wrapped));
}

bool DBGrid::hasPendingText() const
{
    return isEditorOpen() && m_editor->isModified();
}

bool DBGrid::isUntouchedNewRecord(const dataset::Table& open) const
{
    // Typed text reaches the table only through writeEditor(), so text still in the editor has to
    // be asked for separately.
    return open.state() == dataset::State::Insert && !open.isModified() && !hasPendingText();
}

// Down on the last record appends one; on a new record nobody typed into it does not move on.
void DBGrid::nextRow(dataset::Table& open)
{
    if (isUntouchedNewRecord(open)) {
        if (!open.isLast()) {
            // Nothing was typed, so the editor is hidden without writing. The record is only
            // cancelled, with no next() after it.
            hideEditor();
            open.cancel();
        }
        return;
    }
    if (open.isLast()) {
        if (open.canInsert()) {
            open.append();
        }
        return;
    }
    open.next();
}

// Up from an untouched record appended at the end drops it.
void DBGrid::priorRow(dataset::Table& open)
{
    if (isUntouchedNewRecord(open) && open.isLast()) {
        hideEditor();
        open.cancel();
        return;
    }
    open.prior();
}

// Esc first puts back the cell being typed in, then cancels the record's edit or insertion.
void DBGrid::escape(dataset::Table& open)
{
    if (isEditorOpen() && m_editor->isModified()) {
        // Reloads the field's text and keeps the editor open; the record's other changes stay.
        m_editor->start(m_editor->field(), m_editor->field()->editText(), true);
        return;
    }
    hideEditor();
    open.cancel();
}

void DBGrid::deleteCurrent(dataset::Table& open)
{
    // A new record can be deleted even when the table holds no others.
    if (!open.canDelete() || (open.isEmpty() && open.state() != dataset::State::Insert)) {
        return;
    }
    if (confirmDelete(window())) {
        // Hidden only after the answer, so declining keeps the editor and its text; hiding writes
        // nothing into the record about to go.
        hideEditor();
        open.deleteRecord();
    }
}

}  // namespace controls
