// The table's journal: the current record's history, and undo of the table's own saves.
#include "table.h"

#include "errors.h"

#include <engine/engineerror.h>

namespace dataset {

bool Table::hasJournal() const
{
    return isActive() && m_store->hasJournal();
}

std::vector<engine::JournalEntry> Table::currentRecordHistory(int limit)
{
    // A new record not yet stored has no number to look up.
    if (!hasJournal() || m_window.isEmpty() || !m_window.current().number) {
        return {};
    }
    engine::JournalQuery query;
    query.record = *m_window.current().number;
    query.newestFirst = true;
    query.limit = limit;
    return m_store->readJournal(query);
}

bool Table::canUndo() const
{
    return canModify() && !m_ownSaves.empty();
}

// Takes back the newest entry of m_ownSaves and adds none of its own, so calling again takes back
// the save before it.
void Table::undoLastSave()
{
    checkActive();
    checkModifiable();
    // Tested ahead of cancel(), so an edit under way is kept when there is nothing to undo.
    if (m_ownSaves.empty()) {
        raise(QStringLiteral("There is no change of this window's to undo"));
    }
    // The pending-edit rule would post the edit, which then would be the save taken back.
    cancel();
    const InvariantGuard guard(*this);
    // Copied, since it is read after pop_back; the entry goes only once undo() has returned, so a
    // failed undo can be tried again.
    const OwnSave save = m_ownSaves.back();
    undo(save);
    m_ownSaves.pop_back();
    m_ordering.forgetKeySpan();
    // For a count, number is the count's and not a record's, so no record can be looked up by it.
    if (save.kind == OwnSave::Kind::Count) {
        resyncAt(std::max(m_window.activeRow(), 0));
        notifyDataSetChanged();
        return;
    }
    // The read may give the next record instead: after undoing the insert of 7 it can return 8,
    // hence the comparison, and the window is then read around its current row.
    const auto rows = m_store->read(m_store->indexes().front(), std::nullopt, engine::Direction::Forward,
                                    engine::ReadFrom{{{}, save.number}, true}, 1);
    if (!rows.empty() && rows.front().number == save.number) {
        m_window.loadAround(positionOf(toRecord(rows.front())), std::max(m_window.activeRow(), 0), wantedWindowSize());
    } else {
        resyncAt(std::max(m_window.activeRow(), 0));
    }
    notifyDataSetChanged();
}

// The save's inverse, through the same check as any save: the record must still be as the save
// left it.
void Table::undo(const OwnSave& save)
{
    try {
        using Undone = engine::StoredTable::Undone;
        switch (save.kind) {
        case OwnSave::Kind::Update:
            m_store->undo(Undone::Update, save.number, save.after, save.before);
            break;
        case OwnSave::Kind::Insert:
            m_store->undo(Undone::Insert, save.number, save.after, {});
            break;
        case OwnSave::Kind::Delete:
            m_store->undo(Undone::Delete, save.number, {}, save.before);
            break;
        case OwnSave::Kind::Move:
            // The opposite movements were made at the save, token included, so a retry sends the
            // same token; a receipt of 5 goes back as -5.
            m_store->move(save.undoMovements);
            break;
        case OwnSave::Kind::Count:
            m_store->undoCount(save.number, save.countColumns);
            break;
        }
    } catch (const engine::LostSave& lost) {
        throw lost.asUndo();
    } catch (const engine::CountConflict& conflict) {
        raise(QString::fromStdString(conflict.what()));
    } catch (const engine::EngineError& error) {
        const int code = error.code();
        if (code == engine::kRecordNotFound) {
            raise(QStringLiteral("Cannot undo the last change: the record was deleted by another program since"));
        }
        // A key violation is told as a change elsewhere too; any other code reaches the caller
        // unchanged.
        if (code != engine::kRecordChanged && code != engine::kKeyViolation) {
            throw;
        }
        raise(QStringLiteral("Cannot undo the last change: the record was changed by another program since"));
    }
}

}  // namespace dataset
