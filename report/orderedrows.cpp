/*
 * Walks an index in batches, resuming each read from the last row of the one before. hasRow() does
 * the reading and must come before each take(), which just empties the queue.
 */
#include "orderedrows.h"

#include <engine/engineerror.h>

#include <QString>

namespace report {

std::size_t columnIndex(const engine::StoredTable& table, const std::string& name)
{
    const auto& columns = table.columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Compared as QString so that case is ignored in non-Latin names too.
        if (QString::fromStdString(columns[i].name).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    throw engine::EngineError(engine::kNotATable, "The table has no column " + name);
}

OrderedRows::OrderedRows(engine::StoredTable& table, const engine::IndexDef& index,
                         std::optional<engine::KeyRange> range, int batch)
    : m_table(table),
      m_index(index),
      m_range(std::move(range)),
      m_batch(batch),
      m_keyColumn(index.primary ? 0 : columnIndex(table, index.fields.front()))
{}

bool OrderedRows::hasRow()
{
    if (m_rows.empty() && !m_lastBatch) {
        auto rows = m_table.read(m_index, m_range, engine::Direction::Forward, m_from, m_batch);
        // Fewer rows than asked for means the end; a full final batch costs one more, empty read.
        m_lastBatch = rows.size() < std::size_t(m_batch);
        if (!rows.empty()) {
            const engine::Row& last = rows.back();
            // The row number goes with the key because rows may share a key value; the primary
            // index needs the number alone. Built before the rows are moved out below, as `last`
            // refers into them.
            m_from =
                engine::ReadFrom{{m_index.primary ? engine::Value() : last.values.at(m_keyColumn), last.number}, false};
        }
        m_rows.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    return !m_rows.empty();
}

engine::Row OrderedRows::take()
{
    Q_ASSERT(!m_rows.empty());
    engine::Row row = std::move(m_rows.front());
    m_rows.pop_front();
    return row;
}

}  // namespace report
