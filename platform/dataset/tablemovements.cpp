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

bool sameValues(const engine::ColumnValues& a, const engine::ColumnValues& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.column == y.column && x.value == y.value; });
}

// The same movements, but for their token.
bool sameMovements(const engine::Movements& a, const engine::Movements& b)
{
    const auto sameRow = [](const engine::Movement& x, const engine::Movement& y) {
        return x.number == y.number && x.change == y.change && x.comment == y.comment;
    };
    const auto sameAdded = [](const engine::AddedRow& x, const engine::AddedRow& y) {
        return sameValues(x.values, y.values) && x.change == y.change && x.comment == y.comment;
    };
    return std::string(a.kind) == b.kind && a.column == b.column
           && std::equal(a.rows.begin(), a.rows.end(), b.rows.begin(), b.rows.end(), sameRow)
           && std::equal(a.added.begin(), a.added.end(), b.added.begin(), b.added.end(), sameAdded);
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
    const InvariantGuard guard(*this);
    const Record record = m_window.current();
    const engine::Movements movements =
        movementOf({movementKind(change), columnOf(field), {{*record.number, change, comment.toStdString()}}, {}});
    writeMovements(movements, record);
    notifyDataSetChanged();
}

void Table::moveRecords(const std::function<engine::Movements(engine::StoredTable&)>& prepare)
{
    checkBrowseMode();
    checkModifiable();
    const InvariantGuard guard(*this);
    const engine::Movements movements = movementOf(prepare(*m_store));
    if (movements.rows.empty() && movements.added.empty()) {
        return;
    }
    if (m_window.isEmpty()) {
        // nothing to read around: the window is read afresh from the start
        std::optional<engine::ReadsAfterSave> none;
        const std::vector<std::int64_t> added = storeMovements(movements, none);
        const std::int64_t shown = movements.rows.empty() ? added.front() : movements.rows.front().number;
        m_ownSaves.push_back({OwnSave::Kind::Move, shown, {}, {}, oppositeOf(movements, added)});
        m_ordering.forgetKeySpan();
        resyncAt(-1);
    } else {
        const Record record = m_window.current();
        writeMovements(movements, record);
    }
    notifyDataSetChanged();
}

// Movements like the ones that last failed, with nothing saved since, are a second try of them:
// they keep that one's token, so that the table makes them once, however the first try ended.
engine::Movements Table::movementOf(engine::Movements movements)
{
    movements.token = m_failedMovement && m_failedMovement->savesBefore == m_ownSaves.size()
                              && sameMovements(m_failedMovement->movements, movements)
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
    const std::vector<std::int64_t> added = storeMovements(movements, then);
    m_ownSaves.push_back({OwnSave::Kind::Move, *record.number, {}, {}, oppositeOf(movements, added)});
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

// Stores the movements, with the reads `then` where given; a failure is kept for a second try.
// Returns the numbers of the rows they added.
std::vector<std::int64_t> Table::storeMovements(const engine::Movements& movements,
                                                std::optional<engine::ReadsAfterSave>& then)
{
    try {
        std::vector<std::int64_t> added = then ? m_store->moveThenRead(movements, *then) : m_store->move(movements);
        m_failedMovement.reset();
        return added;
    } catch (const engine::EngineError&) {
        m_failedMovement = FailedMovement{movements, m_ownSaves.size()};
        throw;
    }
}

// A movement is taken back by the opposite movement, whatever others moved since. A row it added
// (stored under `added`, in order) is moved back too, then removed, provided it then holds what
// it was stored with.
engine::Movements Table::oppositeOf(const engine::Movements& movements, const std::vector<std::int64_t>& added)
{
    Q_ASSERT(added.size() == movements.added.size());
    engine::Movements back{undoKind(movements), movements.column, movements.rows, engine::newMovementToken()};
    for (std::size_t i = 0; i < added.size(); ++i) {
        const engine::AddedRow& row = movements.added[i];
        back.rows.push_back({added[i], row.change, row.comment});
        back.removed.push_back({added[i], row.values});
    }
    for (engine::Movement& row : back.rows) {
        row.change = -row.change;
    }
    return back;
}

}  // namespace dataset
