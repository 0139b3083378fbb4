/*
 * Keeps stock counts in memory, from the first counted line to applying the count and undoing it.
 * Counted lines can be changed only while the count is open, which openCount checks for each
 * method that edits them. applyCount and undoCount both run through changeByCount, which checks
 * the lines against the stored rows, writes the quantities through writeQuantity and journals the
 * result. Editing a count leaves m_version alone; applying or undoing it raises the version once.
 */
#include "memorystore.h"

#include <engine/engineerror.h>

#include <set>

namespace engine {

MemoryStore::Count& MemoryStore::countFor(std::int64_t count)
{
    // as_const picks the const overload, which does the lookup; without it this method would call
    // itself for ever. Casting const away is sound because this object is not const here.
    return const_cast<Count&>(std::as_const(*this).countFor(count));
}

const MemoryStore::Count& MemoryStore::countFor(std::int64_t count) const
{
    const auto found = m_counts.find(count);
    if (found == m_counts.end()) {
        throw EngineError(kRecordNotFound, kCountNotFoundText, m_context);
    }
    return found->second;
}

MemoryStore::Count& MemoryStore::openCount(std::int64_t count)
{
    Count& found = countFor(count);
    if (found.state != CountState::Open) {
        throw EngineError(kRecordChanged, kCountNotOpenText, m_context);
    }
    return found;
}

StockCount MemoryStore::startCount(const std::string& title)
{
    // The number comes from a counter that discardCount does not turn back, so the number of a
    // discarded count is not given out again.
    Count& count = m_counts[++m_lastCount];
    count.count = {m_lastCount, title, "tests@memory", utcNow()};
    return count.count;
}

std::vector<StockCount> MemoryStore::openCounts() const
{
    std::vector<StockCount> open;
    for (const auto& [id, count] : m_counts) {
        if (count.state == CountState::Open) {
            open.push_back(count.count);
        }
    }
    return open;
}

CountState MemoryStore::countState(std::int64_t count) const
{
    return countFor(count).state;
}

void MemoryStore::discardCount(std::int64_t count)
{
    // Called for its check alone: a count that is unknown, applied or undone throws here and is
    // not erased.
    openCount(count);
    m_counts.erase(count);
}

void MemoryStore::setCounted(std::int64_t count, const CountedLine& line)
{
    // A second line for the same record replaces the first one whole.
    openCount(count).lines[line.record] = line;
}

void MemoryStore::clearCounted(std::int64_t count, std::int64_t record)
{
    openCount(count).lines.erase(record);
}

void MemoryStore::keepCounted(std::int64_t count, std::int64_t record)
{
    Count& open = openCount(count);
    const std::vector<Value>& row = rowFor(record, {}, kDeletedText);
    const auto line = open.lines.find(record);
    if (line == open.lines.end()) {
        return;
    }
    // What was seen is replaced by the whole row as it stands now, column number beside value, so
    // the line is afterwards checked against this row. The counted quantity stays as it was
    // entered.
    line->second.seen.clear();
    for (std::size_t i = 0; i < row.size(); ++i) {
        line->second.seen.push_back({static_cast<int>(i), row[i]});
    }
}

std::vector<CountedLine> MemoryStore::countedOf(std::int64_t count, const std::vector<std::int64_t>& records) const
{
    const Count& found = countFor(count);
    // The set sorts the records and drops repeats: asking for 7, 3, 7 gives the lines of 3 and 7.
    // Records without a line are left out, so results do not match the request by position.
    const std::set<std::int64_t> sorted(records.begin(), records.end());
    std::vector<CountedLine> lines;
    for (const std::int64_t record : sorted) {
        const auto line = found.lines.find(record);
        if (line != found.lines.end()) {
            lines.push_back(line->second);
        }
    }
    return lines;
}

std::vector<CountedLine> MemoryStore::readCounted(std::int64_t count, std::int64_t after, int limit) const
{
    const Count& found = countFor(count);
    std::vector<CountedLine> lines;
    // Starts strictly after the given record, so the last record of one page is the start of the
    // next: with lines for 3, 5, 8 and 9, after 5 and limit 2 give 8 and 9.
    for (auto line = found.lines.upper_bound(after);
         line != found.lines.end() && static_cast<int>(lines.size()) < limit; ++line) {
        lines.push_back(line->second);
    }
    return lines;
}

std::int64_t MemoryStore::countedProducts(std::int64_t count) const
{
    return static_cast<std::int64_t>(countFor(count).lines.size());
}

void MemoryStore::writeQuantity(std::int64_t number, int column, const Value& quantity, const char* kind,
                                std::vector<JournalEntry>& lines)
{
    Value& field = m_rows.at(number).at(static_cast<std::size_t>(column));
    // The line must be made before the field is overwritten, as it takes the old value from it.
    lines.push_back({0,
                     {},
                     {},
                     number,
                     kind,
                     m_columns.at(static_cast<std::size_t>(column)).name,
                     journalText(field),
                     journalText(quantity)});
    // unlist sees the row with its old quantity and list sees it with the new one, so the two
    // calls have to stay on either side of the assignment.
    unlist(number);
    field = quantity;
    list(number);
}

std::int64_t MemoryStore::applyCount(std::int64_t count, const CountColumns& columns)
{
    return changeByCount(count, columns, false);
}

void MemoryStore::undoCount(std::int64_t count, const CountColumns& columns)
{
    changeByCount(count, columns, true);
}

// Checks every line before anything is written: the count changes whole or not at all. A count
// where the change would bring it already is left as it is.
std::int64_t MemoryStore::changeByCount(std::int64_t count, const CountColumns& columns, bool undo)
{
    Count& found = countFor(count);
    // A count goes from Open to Applied to Undone and no further: applying an undone count throws,
    // as does undoing an open one.
    const CountState from = undo ? CountState::Applied : CountState::Open;
    const CountState to = undo ? CountState::Undone : CountState::Applied;
    if (found.state == to) {
        return 0;
    }
    if (found.state != from) {
        throw EngineError(kRecordChanged, undo ? kCountNotAppliedText : kCountNotOpenText, m_context);
    }
    ConflictList conflicts;
    for (const auto& [record, line] : found.lines) {
        const auto row = m_rows.find(record);
        const std::vector<Value>* stored = row == m_rows.end() ? nullptr : &row->second;
        if (!holdsForChange(line, stored, columns.counted, undo)) {
            conflicts.add(record, stored, columns.name);
        }
    }
    if (!conflicts.empty()) {
        // All conflicts are gathered first so that one error names them together. The writes below
        // rely on raise not returning.
        conflicts.raise(undo ? undoCountChangedText : countChangedText, m_context);
    }
    std::vector<JournalEntry> lines;
    for (const auto& [record, line] : found.lines) {
        if (countChanges(line, columns.counted)) {
            // With 10 seen and 8 counted, applying writes 8 and undoing writes 10 back.
            const Value quantity = undo ? seenValue(line, columns.counted) : Value(line.counted);
            writeQuantity(record, columns.counted, quantity, undo ? kJournalUndoCount : kJournalCount, lines);
        }
    }
    // Taken before the count's own line is added: three changed products give 3, though four lines
    // are journalled. A count that changes nothing still becomes Applied and journals its one
    // line.
    const auto changed = static_cast<std::int64_t>(lines.size());
    lines.push_back(countJournalLine(undo, count, changed, found.count.title));
    found.state = to;
    ++m_version;
    journal(std::move(lines));
    return changed;
}

}  // namespace engine
