#pragma once

#include "record.h"

#include <engine/storedtable.h>

#include <vector>

namespace dataset {

class Field;

// A field object and the column of the stored table it reads and writes.
struct StoredField {
    const Field* field;
    int position;  // in the record
    int column;    // in the stored table
};

// The record being edited or inserted, beside what it was: which fields were given a value
// since the edit began, whether the pending edit is to be saved, and what a save writes.
class EditBuffer {
public:
    // Starts an edit of `original` (as stored), or an insertion in front of it (a blank
    // record when there is none), for a record of `fieldCount` fields. Nothing is assigned yet.
    void begin(const Record& original, int fieldCount);
    // Ends the edit: nothing assigned, nothing remembered.
    void clear(int fieldCount);

    // Edit: the record as it was read. Insert: the record the new one stands in front of.
    const Record& original() const { return m_original; }
    // A field of the record was given a value.
    void assign(int position) { m_assigned.at(static_cast<std::size_t>(position)) = true; }
    // Whether any field was given a value: the pending-edit rule saves such a record and drops
    // an untouched one.
    bool isModified() const;

    // What saving a new record writes: every stored field.
    engine::ColumnValues insertedColumns(const Record& record, const std::vector<StoredField>& fields) const;
    // What saving an edited record writes: the stored fields given a value that differs from
    // the one read. Every other column keeps its stored value.
    engine::ColumnValues changedColumns(const Record& record, const std::vector<StoredField>& fields) const;
    // What the stored record must still hold for the save to go ahead: the columns as read.
    const engine::ColumnValues& expectedColumns() const { return m_original.stored; }

private:
    Record m_original;
    std::vector<bool> m_assigned;
};

}  // namespace dataset
