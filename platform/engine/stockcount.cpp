/*
 * Judges whether counted lines still match the stored rows they were counted against, and words
 * the refusal when some do not. It touches no storage itself: holdsForChange tests one line
 * against its row, ConflictList gathers conflicts, and raise turns them into a single
 * CountConflict. Because raise uses the total gathered so far, every line has to be tested and
 * added before it is called.
 */
#include "stockcount.h"

#include "keyorder.h"

#include <algorithm>

namespace engine {

namespace {

// "3 products changed since they were counted: 12 Гвозди, 15 Скобы and 1 more"
std::string namedProducts(const std::vector<NamedProduct>& first, std::int64_t changed)
{
    std::string text;
    for (const NamedProduct& product : first) {
        text += (text.empty() ? "" : ", ") + std::to_string(product.record)
                + (product.name.empty() ? " (deleted)" : " " + product.name);
    }
    // With 5 products named out of 8 changed, this is 3 and the text ends in "and 3 more"; with 5
    // of 5 nothing is added.
    const auto more = changed - static_cast<std::int64_t>(first.size());
    return more > 0 ? text + " and " + std::to_string(more) + " more" : text;
}

std::string productsText(std::int64_t changed)
{
    return std::to_string(changed) + (changed == 1 ? " product" : " products");
}

}  // namespace

CountConflict::CountConflict(const std::string& text, std::vector<NamedProduct> first, std::int64_t changed,
                             const std::vector<std::string>& context)
    : EngineError(kRecordChanged, text, context),
      m_first(std::move(first)),
      m_changed(changed)
{}

std::string countChangedText(const std::vector<NamedProduct>& first, std::int64_t changed)
{
    return "Cannot apply the count: " + productsText(changed) + " changed since counted: "
           + namedProducts(first, changed) + ". Count them again or keep the counted quantities";
}

std::string undoCountChangedText(const std::vector<NamedProduct>& first, std::int64_t changed)
{
    return "Cannot undo the last change: " + productsText(changed)
           + " of the count changed since it was applied: " + namedProducts(first, changed);
}

void ConflictList::add(std::int64_t record, const std::vector<Value>* row, int nameColumn)
{
    // Keeps the first ones in the order they are added, so lines must be walked by record number
    // for the lowest numbers to be named. The total goes on counting past them.
    if (static_cast<int>(m_first.size()) < kConflictsNamed) {
        m_first.push_back({record, row != nullptr ? asText(row->at(static_cast<std::size_t>(nameColumn))) : ""});
    }
    ++m_changed;
}

void ConflictList::raise(std::string (*textOf)(const std::vector<NamedProduct>&, std::int64_t),
                         const std::vector<std::string>& context) const
{
    throw CountConflict(textOf(m_first, m_changed), m_first, m_changed, context);
}

bool holdsSeen(const std::vector<Value>& row, const ColumnValues& seen)
{
    // A column beyond the row's end is a mismatch, tested before the row is indexed. Empty `seen`
    // matches any row.
    return std::all_of(seen.begin(), seen.end(), [&](const ColumnValue& value) {
        return static_cast<std::size_t>(value.column) < row.size()
               && sameValue(row[static_cast<std::size_t>(value.column)], value.value);
    });
}

Value seenValue(const CountedLine& line, int column)
{
    const auto found = std::find_if(line.seen.begin(), line.seen.end(),
                                    [&](const ColumnValue& value) { return value.column == column; });
    return found != line.seen.end() ? found->value : Value();
}

ColumnValues seenAfterApply(const CountedLine& line, int countedColumn)
{
    ColumnValues after = line.seen;
    for (ColumnValue& value : after) {
        if (value.column == countedColumn) {
            value.value = line.counted;
        }
    }
    return after;
}

bool holdsForChange(const CountedLine& line, const std::vector<Value>* row, int countedColumn, bool undo)
{
    if (row == nullptr) {
        return false;
    }
    if (undo) {
        // Seen 10 and counted 10 passes whatever the row holds now; seen 10 and counted 7 needs
        // the row to hold 7 and the other seen values unchanged.
        return !countChanges(line, countedColumn) || holdsSeen(*row, seenAfterApply(line, countedColumn));
    }
    // Compares every seen column, so a renamed product conflicts even when its quantity is the
    // same.
    return holdsSeen(*row, line.seen);
}

JournalEntry countJournalLine(bool undo, std::int64_t count, std::int64_t changed, const std::string& title)
{
    // Filled by position, so the order must follow JournalEntry's fields.
    return {0,
            {},
            {},
            0,
            undo ? kJournalUndoCount : kJournalCount,
            kCountNoteMark + std::to_string(count),
            journalText(changed),
            title};
}

bool countChanges(const CountedLine& line, int countedColumn)
{
    // An undo skips the lines for which this is false, so it must agree with which rows the apply
    // wrote.
    return !sameValue(seenValue(line, countedColumn), Value(line.counted));
}

}  // namespace engine
