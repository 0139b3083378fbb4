#pragma once

#include <engine/storedtable.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace engine::sql {

// One save of a row: a new row, a deleted row stored again under its number, changes to a row as
// it was read, its deletion, or movements of rows (the number then the first one's).
struct Save {
    enum class Kind { Insert, Restore, Update, Remove, Move };

    Kind kind = Kind::Insert;
    std::int64_t number = 0;  // for an insert, given when it is stored
    ColumnValues expected;    // the row as the writer read it (none for an insert or a restore)
    ColumnValues changes;     // what the save writes (none for a delete)
    bool undo = false;        // it takes back an earlier save of the writer's (StoredTable::undo);
                              // a Restore always does
    Movements movements{};    // for Move

    // The row's values once the save has taken effect.
    ColumnValues after() const { return withChanges(expected, changes); }
};

// A save whose outcome is unknown: the connection or the disk failed while it was being
// committed. Once the connection is back and the old one fenced off, the row as it now stands
// tells whether the save took effect; a later save of the same row is then made on top of it,
// so that saving again never stores a row twice and the writer's own earlier save never counts
// as another program's change.
class UnsettledSave {
public:
    // `numberOwned`: an insert's number was this writer's alone, so a row under it is its own.
    UnsettledSave(Save save, bool numberOwned) : m_save(std::move(save)), m_numberOwned(numberOwned) {}

    std::int64_t number() const { return m_save.number; }
    // Movements took effect when their journal holds their note (the journal's look, not the row's).
    bool isMovement() const { return m_save.kind == Save::Kind::Move; }
    const Movements& movements() const { return m_save.movements; }

    // Whether the save took effect, from the row its number now names, every column's value in
    // order (none when there is no such row). A row that holds what the save would have written
    // counts as saved, whoever wrote it; so does any row under a new row's own number.
    bool tookEffect(const std::optional<std::vector<Value>>& row) const;

    // Whether `next`, a save of the writer's, is another try of this one: another insert of a new
    // row, the same row stored again, or a change or deletion of the same row as it was read.
    bool isRetriedBy(const Save& next) const;

    // `next`, the writer's next save, made on top of this one that took effect: another insert
    // of the new row becomes a change of the row it became; a change or a deletion of the same
    // row as it was read compares with the row as this save left it. Returns false when `next`
    // has nothing left to write: it writes nothing new, deletes a row deleted already, or is a
    // second try of these movements (the same token).
    bool rebase(Save& next) const;

    // This save that took effect, and then `later`, made on top of it (rebase) and taking effect
    // too, as one save: another try of either is made on top of the row as `later` left it.
    UnsettledSave followedBy(const UnsettledSave& later) const;

private:
    Save m_save;
    bool m_numberOwned;
};

}  // namespace engine::sql
