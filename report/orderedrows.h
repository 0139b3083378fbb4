#pragma once

#include <engine/storedtable.h>

#include <deque>
#include <optional>

namespace report {

// Every row of one index within a range, in its order, read a batch at a time: each read a
// seek from the last row of the batch before, so that memory holds one batch whatever the
// table's size. The table, index and range must outlive it; nothing may write through the
// same connection meanwhile.
class OrderedRows {
public:
    OrderedRows(engine::StoredTable& table, const engine::IndexDef& index, std::optional<engine::KeyRange> range,
                int batch);

    // Whether another row follows; reads the next batch when this one is used up. Throws
    // EngineError.
    bool hasRow();
    // The next row. Precondition: hasRow().
    engine::Row take();

private:
    engine::StoredTable& m_table;
    const engine::IndexDef& m_index;
    const std::optional<engine::KeyRange> m_range;
    const int m_batch;
    std::size_t m_keyColumn = 0;  // the leading key's; unused on the primary index
    std::deque<engine::Row> m_rows;
    std::optional<engine::ReadFrom> m_from;
    bool m_lastBatch = false;
};

// Where the column `name` (letter case aside) is in the table's rows. Throws EngineError when
// the table has none.
std::size_t columnIndex(const engine::StoredTable& table, const std::string& name);

}  // namespace report
