// Goods in and out: the current record's quantity changed by an amount, and the undo of that.
#include "table.h"

#include "errors.h"

#include <engine/engineerror.h>

#include <algorithm>

namespace dataset {

namespace {

const char* movementKind(double change)
{
    return change < 0 ? engine::kJournalIssue : engine::kJournalReceipt;
}

const char* undoKind(const engine::Movements& movements)
{
    return std::string(movements.kind) == engine::kJournalIssue ? engine::kJournalUndoIssue
                                                                : engine::kJournalUndoReceipt;
}

}  // namespace

void Table::moveQuantity(const Field* field, double change, const QString& comment)
{
    checkBrowseMode();
    checkModifiable();
    if (m_window.isEmpty()) {
        raise(QStringLiteral("Cannot perform this operation on an empty dataset"));
    }
    if (m_window.current().deletedElsewhere) {
        throw engine::EngineError(engine::kRecordNotFound, engine::kDeletedText);
    }
    const auto stored = std::find_if(m_storedFields.begin(), m_storedFields.end(),
                                     [field](const StoredField& each) { return each.field == field; });
    Q_ASSERT(stored != m_storedFields.end());
    const InvariantGuard guard(*this);
    const Record record = m_window.current();
    const engine::Movements movements =
        movementOf({movementKind(change), stored->column, {{*record.number, change, comment.toStdString()}}, {}});
    writeMovements(movements, record);
    notifyDataSetChanged();
}

// A movement like the one that last failed, with nothing saved since, is a second try of it: it
// keeps that one's token, so that the table makes it once, however the first try ended.
engine::Movements Table::movementOf(engine::Movements movements)
{
    const auto same = [&](const engine::Movements& failed) {
        const engine::Movement& a = failed.rows.front();
        const engine::Movement& b = movements.rows.front();
        return std::string(failed.kind) == movements.kind && failed.column == movements.column && a.number == b.number
               && a.change == b.change && a.comment == b.comment;
    };
    movements.token =
        m_failedMovement && m_failedMovement->savesBefore == m_ownSaves.size() && same(m_failedMovement->movements)
            ? m_failedMovement->movements.token
            : engine::newMovementToken();
    return movements;
}

// The window is read along with the movement where the table sends reads together, unless the
// moved field orders the records: then the record's new place is looked up after it (and the
// ends of the order are no longer known). The movement counts as this table's own save as soon
// as it is stored.
void Table::writeMovements(const engine::Movements& movements, const Record& record)
{
    const int row = m_window.activeRow();
    const std::string& moved = m_store->columns().at(static_cast<std::size_t>(movements.column)).name;
    std::optional<engine::ReadsAfterSave> then;
    if (m_ordering.index().fields.front() != moved) {
        then = readsAfterSaving(positionOf(record), row);
    }
    try {
        if (then) {
            m_store->moveThenRead(movements, *then);
        } else {
            m_store->move(movements);
        }
    } catch (const engine::EngineError&) {
        m_failedMovement = FailedMovement{movements, m_ownSaves.size()};
        throw;
    }
    m_failedMovement.reset();
    m_ownSaves.push_back({OwnSave::Kind::Move, *record.number, {}, {}, oppositeOf(movements)});
    try {
        if (then) {
            loadAroundAfterSave(positionOf(record), row, then);
        } else {
            m_ordering.forgetKeySpan();
            loadAroundStored(record, row);
        }
    } catch (const engine::EngineError& error) {
        notifyDataSetChanged();
        raise(QStringLiteral("The record was saved, but the table could not be read again:\n") + messageOf(error));
    }
}

// A movement is taken back by the opposite movement, whatever others moved since.
engine::Movements Table::oppositeOf(const engine::Movements& movements)
{
    engine::Movements back{undoKind(movements), movements.column, movements.rows, engine::newMovementToken()};
    for (engine::Movement& row : back.rows) {
        row.change = -row.change;
    }
    return back;
}

}  // namespace dataset
