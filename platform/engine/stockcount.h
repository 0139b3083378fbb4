#pragma once

#include "engineerror.h"
#include "journal.h"
#include "value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// A stock count kept with a table (StoredTable::startCount and the calls after it): the clerks
// type the quantity of each product they find on the shelves, and the count, once applied, makes
// those the stored quantities. Kept in the table's own storage, beside its rows, so that a count
// in progress outlives the program that typed it.
struct StockCount {
    std::int64_t id = 0;    // its identity within the table, handed out once
    std::string title;      // as its starter gave it ("Пересчёт 04.01.2027 10:15")
    std::string startedBy;  // who started it, as JournalEntry::who tells a writer
    std::string startedAt;  // when, in UTC, as JournalEntry::at
};

// Where a count stands. Open counts take counted quantities and can be applied or discarded; an
// applied one can be undone; an undone one is kept only for the journal's sake.
enum class CountState {
    Open,     // quantities are being counted
    Applied,  // the counted quantities were written into the rows
    Undone,   // its apply was taken back
};

// One product's counted quantity in a count, and the product's values as the clerk saw them when
// it was counted: every column of the row, in column order. At apply a row no longer holding
// them has changed since it was counted.
struct CountedLine {
    std::int64_t record = 0;
    double counted = 0;
    ColumnValues seen;
};

// Which column a count counts (a quantity), and which column names a product where a refusal
// names the products it is refused for.
struct CountColumns {
    int counted = 0;
    int name = 0;
};

// A product a refusal names: its number and its name as stored now (empty when deleted).
struct NamedProduct {
    std::int64_t record = 0;
    std::string name;
};

// An apply or undo of a count refused as a whole, nothing written, because products changed since
// they were counted (or since the count was applied, for an undo) or were deleted: the first few
// of them by number, and how many in all. Its text is countChangedText's or undoCountChangedText's.
class CountConflict : public EngineError {
public:
    CountConflict(const std::string& text, std::vector<NamedProduct> first, std::int64_t changed,
                  const std::vector<std::string>& context);

    const std::vector<NamedProduct>& first() const { return m_first; }
    std::int64_t changed() const { return m_changed; }

private:
    std::vector<NamedProduct> m_first;
    std::int64_t m_changed;
};

// How many products a refusal names at most.
inline constexpr int kConflictsNamed = 5;

// "Cannot apply the count: 3 products changed since they were counted: 12 Гвозди, 15 Скобы, 20 Шурупы",
// the first kConflictsNamed by number, "and N more" after them.
std::string countChangedText(const std::vector<NamedProduct>& first, std::int64_t changed);
// "Cannot undo the last change: 2 products of the count changed since it was applied: ..."
std::string undoCountChangedText(const std::vector<NamedProduct>& first, std::int64_t changed);

// The conflicts found so far while a count's lines are walked: remembers the first few, counts all.
class ConflictList {
public:
    void add(std::int64_t record, const std::vector<Value>* row, int nameColumn);
    bool empty() const { return m_changed == 0; }
    // Throws CountConflict with the text `textOf` makes.
    [[noreturn]] void raise(std::string (*textOf)(const std::vector<NamedProduct>&, std::int64_t),
                            const std::vector<std::string>& context) const;

private:
    std::vector<NamedProduct> m_first;
    std::int64_t m_changed = 0;
};

// Whether `row` (every column, in column order) holds what `line` saw, value for value.
bool holdsSeen(const std::vector<Value>& row, const ColumnValues& seen);
// The seen values as they stand after the count's apply: its column holds the counted quantity.
ColumnValues seenAfterApply(const CountedLine& line, int countedColumn);
// Whether `row` (every column, in column order; none where the product is gone) holds what an
// apply compares (what the line was counted against) or, for an undo, what the apply left. A line
// the apply did not change is no part of its undo.
bool holdsForChange(const CountedLine& line, const std::vector<Value>* row, int countedColumn, bool undo);
// The count's own journal line of an apply or an undo (journal.h, kJournalCount).
JournalEntry countJournalLine(bool undo, std::int64_t count, std::int64_t changed, const std::string& title);
// Whether an apply changes the row: the counted quantity differs from the one seen (a blank one
// differs from every quantity).
bool countChanges(const CountedLine& line, int countedColumn);
// The value of `column` among the seen values; blank when they hold none.
Value seenValue(const CountedLine& line, int column);

// Failures of the count calls that are not conflicts.
inline constexpr const char* kCountNotFoundText = "The count does not exist: it was discarded by another program";
inline constexpr const char* kCountNotOpenText = "The count was applied already and takes no more changes";
inline constexpr const char* kCountNotAppliedText = "Cannot undo the count: it is not applied";

}  // namespace engine
