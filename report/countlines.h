#pragma once

#include "countdifferences.h"

#include <engine/storedtable.h>

#include <deque>

namespace report {

// The counted products of one count of a table, in article order, read a batch at a time
// (StoredTable::readCounted), each with the values it was counted against. The table and the
// fields' owner must outlive it.
class CountLines : public CountedProducts {
public:
    // `title`: the lines naming the table and the count.
    CountLines(engine::StoredTable& table, std::int64_t count, const stock::GoodsFields& fields, QStringList title);

    bool hasProduct() override;
    CountedProduct takeProduct() override;
    QStringList describe() const override { return m_title; }

private:
    engine::StoredTable& m_table;
    std::int64_t m_count;
    const stock::GoodsFields& m_fields;
    QStringList m_title;
    std::deque<engine::CountedLine> m_lines;
    std::int64_t m_after = 0;
    bool m_lastBatch = false;
};

}  // namespace report
