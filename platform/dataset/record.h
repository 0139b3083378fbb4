#pragma once

#include <engine/storedtable.h>

#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

namespace dataset {

// One record in a table's memory window: a value per field object, in field order.
struct Record {
    std::vector<QVariant> values;
    // The stored record's number; empty for a new record not yet stored.
    std::optional<std::int64_t> number;
    // The stored fields' columns exactly as read, which a save expects to find unchanged;
    // empty for a new record.
    engine::ColumnValues stored;
    // Deleted by another program since it was read: still shown, marked, while it is current,
    // so that what the clerk does next never falls on another record; never edited again.
    bool deletedElsewhere = false;
};

}  // namespace dataset
