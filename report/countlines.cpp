/*
 * Feeds the differences report from the table's stored count, holding at most one batch of lines
 * in memory. hasProduct() refills the queue when it runs dry, continuing after the last record
 * read, and takeProduct() converts the front line to field values.
 */
#include "countlines.h"

#include "orderedrows.h"

namespace report {

namespace {

// Lines read at once: about two pages of the report.
constexpr int kLinesPerRead = 100;

}  // namespace

CountLines::CountLines(engine::StoredTable& table, std::int64_t count, const stock::GoodsFields& fields,
                       QStringList title)
    : m_table(table),
      m_count(count),
      m_fields(fields),
      m_title(std::move(title))
{}

bool CountLines::hasProduct()
{
    // A call with lines still queued reads nothing, so hasProduct() may be repeated freely.
    if (m_lines.empty() && !m_lastBatch) {
        std::vector<engine::CountedLine> lines = m_table.readCounted(m_count, m_after, kLinesPerRead);
        // A short batch is the last: 250 lines take reads of 100, 100 and 50, while 200 need a
        // third, empty read to find the end.
        m_lastBatch = lines.size() < std::size_t(kLinesPerRead);
        if (!lines.empty()) {
            m_after = lines.back().record;
        }
        m_lines.assign(std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    }
    return !m_lines.empty();
}

CountedProduct CountLines::takeProduct()
{
    Q_ASSERT(!m_lines.empty());
    const engine::CountedLine line = std::move(m_lines.front());
    m_lines.pop_front();
    // Looks the column up by the field's name, which throws EngineError if the table lacks it, and
    // lets the field convert the value seen by the count.
    const auto seen = [&](const dataset::Field* field) {
        const int column = int(columnIndex(m_table, field->fieldName().toStdString()));
        return field->fromStored(engine::seenValue(line, column));
    };
    return {m_fields.number->fromStored(engine::Value(line.record)), seen(m_fields.name), seen(m_fields.kol),
            seen(m_fields.cena), line.counted};
}

}  // namespace report
