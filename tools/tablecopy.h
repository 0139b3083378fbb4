#pragma once

#include <engine/location.h>
#include <engine/session.h>
#include <engine/storedtable.h>

#include <cstdint>
#include <string>

// A table as the administrator names it: where it is and its name there.
struct TableRef {
    engine::Location location;
    std::string tableName;
};

// Copies every row of `source` into `to`, keeping the rows' numbers, and returns how many there
// were. `to` is created with the columns and indexes of `source` when it does not exist, and
// must be empty and have the same columns when it does. The rows go in as one transaction, all or none: when the copy
// fails a table it created is dropped again, so nothing is left written. On a terminal a progress bar follows the row
// numbers.
std::uint64_t copyTable(engine::Session& session, engine::StoredTable& source, const TableRef& to);
