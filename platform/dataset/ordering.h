#pragma once

#include "record.h"

#include <engine/storedtable.h>

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace dataset {

class Field;

// Which index orders a table's records, the keys on it and the range that narrows it.
//
// A table has one Ordering. While the table is closed it holds only the requested field list;
// from the open on it also holds the index in force and the field that holds its key. Changing
// the index drops the range.
class Ordering {
public:
    // The field list as requested, such as "Name"; several fields are separated by ";".
    const QString& fieldList() const { return m_fieldList; }
    void setFieldList(const QString& fieldList) { m_fieldList = fieldList; }

    // The index a field list selects among `indexes`: first one whose fields are exactly the
    // list, else one whose fields begin with it up to a ";"; letter case is ignored; a
    // descending or expression index is never chosen; in each pass the first in the list wins.
    // Null when no index fits.
    static const engine::IndexDef* chooseIndex(const std::vector<engine::IndexDef>& indexes, const QString& fieldList);

    // Orders by `index` from now on; `keyField` holds its key (the number field for the
    // primary index) and sits at `keyPosition` in a record. Drops the range.
    void use(const engine::IndexDef& index, const Field& keyField, int keyPosition);
    // Forgets the index: the table closed.
    void release();
    bool isInUse() const { return m_index != nullptr; }
    const engine::IndexDef& index() const { return *m_index; }
    const Field& keyField() const { return *m_keyField; }

    // A record's place in the order: its key and its number.
    engine::KeyPosition positionOf(const Record& record) const;
    engine::Value keyOf(const Record& record) const;
    // A key given to a search or a range, read by the key field. Throws ConvertError.
    engine::Value keyFor(const QVariant& given) const;
    // Where a search for `key` starts reading: at the first record whose key is at or after it.
    // A blank key sorts before every other, so that search starts at the beginning (nothing).
    std::optional<engine::ReadFrom> seekFrom(const engine::Value& key) const;

    const std::optional<engine::KeyRange>& range() const { return m_range; }
    // The range between two given keys, both included. On the primary index a blank bound
    // leaves its side open. Throws ConvertError for a key that cannot be read.
    engine::KeyRange rangeFor(const QVariant& start, const QVariant& end) const;
    // Puts `range` in force. False, and nothing changes, when that very range is in force.
    bool setRange(const engine::KeyRange& range);
    // Drops the range; false when none was in force.
    bool clearRange();

    // The lowest and the highest key within the range (on the primary index, record numbers),
    // blank when no record lies within it: the span a scroll thumb measures along.
    struct KeySpan {
        engine::Value low;
        engine::Value high;
    };
    // The span as last read, kept until the index or the range changes or the table forgets it
    // (records changed); none until read.
    const std::optional<KeySpan>& keySpan() const { return m_keySpan; }
    void setKeySpan(KeySpan span) { m_keySpan = std::move(span); }
    void forgetKeySpan() { m_keySpan.reset(); }

private:
    QString m_fieldList;
    const engine::IndexDef* m_index = nullptr;
    const Field* m_keyField = nullptr;
    int m_keyPosition = -1;
    std::optional<engine::KeyRange> m_range;
    std::optional<KeySpan> m_keySpan;
};

}  // namespace dataset
