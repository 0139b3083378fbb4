#pragma once

#include "tabledef.h"
#include "value.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace engine {

// One stored row: its auto-increment number and every column's value, in column order
// (the AutoInc column holds the number as well).
struct Row {
    std::int64_t number = 0;
    std::vector<Value> values;
};

enum class Direction { Forward, Backward };

// A place in an index's order: the leading key value and the row number that breaks ties.
// For the primary index the key is the number itself and `key` is ignored.
struct KeyPosition {
    Value key;
    std::int64_t number = 0;
};

// Where a read starts relative to a position: the rows strictly beyond it, or it included.
struct ReadFrom {
    KeyPosition position;
    bool inclusive = false;
};

// A restriction of an index to the rows whose leading key lies between two values, both included.
struct KeyRange {
    Value low;
    Value high;
};

// An open table of the engine. Every read is a seek on one of the table's indexes:
// the rows come in the index's order (reversed for Backward), never more than `limit`.
// Owned by whoever opened it; used from one thread.
class StoredTable {
public:
    virtual ~StoredTable() = default;

    virtual const std::vector<ColumnDef>& columns() const = 0;
    // The indexes as stored with the table, primary first.
    virtual const std::vector<IndexDef>& indexes() const = 0;
    virtual bool isReadOnly() const = 0;

    // Reads from the start (Forward) or the end (Backward) of the index, or from `from` on.
    virtual std::vector<Row> read(const IndexDef& index, const std::optional<KeyRange>& range, Direction direction,
                                  const std::optional<ReadFrom>& from, int limit) = 0;

    // Each write is one durable transaction. Values are in column order; the AutoInc value is ignored.
    virtual std::int64_t insert(const std::vector<Value>& values) = 0;
    virtual void update(std::int64_t number, const std::vector<Value>& values) = 0;
    virtual void remove(std::int64_t number) = 0;
    // Inserts many rows at once (demo data, fixtures); the default stores them one by one.
    virtual void insertAll(const std::vector<std::vector<Value>>& rows)
    {
        for (const auto& values : rows) {
            insert(values);
        }
    }

    // Rows handed out by reads since the table was opened.
    virtual std::uint64_t rowsRead() const = 0;
};

}  // namespace engine
