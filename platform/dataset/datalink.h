#pragma once

namespace dataset {

class Field;

// What a data-aware control hears from its data source. Every change of the current record,
// of the table's contents or of its state arrives here; controls redraw from the table.
class DataLink {
public:
    virtual ~DataLink() = default;

    // The table was opened or closed.
    virtual void activeChanged() {}
    // The records in the window were re-read: open, refresh, post, cancel, delete, order, range.
    virtual void dataSetChanged() {}
    // The current record moved by `distance` rows, possibly sliding the window.
    virtual void dataSetScrolled(int distance) { (void)distance; }
    // A field of the current record got a new value; null when the whole record changed.
    virtual void recordChanged(Field* field) { (void)field; }
    // Browse, edit or insert state changed.
    virtual void editingChanged() {}
    // Write unsaved typed text into the record now (before a post or a move). May throw.
    virtual void updateData() {}
    // Whether this control holds typed text that updateData would write.
    virtual bool hasPendingText() const { return false; }
    // Take the focus if this control edits `field`; return whether it did.
    virtual bool focusControl(Field* field)
    {
        (void)field;
        return false;
    }
    // Number of records this control shows at once; the table keeps at least so many in memory.
    virtual int bufferCount() const { return 1; }
};

}  // namespace dataset
