/*
 * Keeps one table in memory: the rows in a map by number, and for every index a set of row numbers
 * whose comparator looks the keys up in those rows. Because the sets hold no keys of their own, a
 * row has to be in the map while it is listed, and must be unlisted before its values change or it
 * goes. Writes check their input first, then alter row and sets, raise the version and add journal
 * lines. Reads cut a stretch out of one sorted set and copy the rows it points to.
 */
#include "memorystore.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include <engine/engineerror.h>
#include <engine/utf8.h>

#include <algorithm>

namespace engine {

// The fixed width, zero-padded and largest unit first, makes text order the same as time order;
// readJournal and pruneJournal compare these texts directly.
std::string utcNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // gmtime_r fills the caller's struct, where gmtime would hand out a buffer shared by the whole
    // process. Its years count from 1900 and its months from 0.
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(milliseconds));
    return text;
}

// The comparators made here keep the address of this store and of elements of m_indexes, so the
// store must stay where it was built and m_indexes must not change afterwards.
MemoryStore::MemoryStore(std::vector<ColumnDef> columns, const std::vector<IndexDef>& indexes,
                         std::vector<std::string> context)
    : m_columns(std::move(columns)),
      m_context(std::move(context))
{
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].type == ColumnType::AutoInc) {
            m_numberColumn = static_cast<int>(i);
        }
    }
    // The row number is the identity every write and index relies on, so a table without such a
    // column is refused. With several, the last one is taken.
    if (m_numberColumn < 0) {
        throw EngineError(kNotATable, "Table has no auto-increment column", m_context);
    }
    // Each definition is copied to name the number column as its tie-break. All copies are in
    // place before the next loop takes their addresses, as a growing vector would move them.
    for (IndexDef index : indexes) {
        index.tieBreakField = m_columns[static_cast<std::size_t>(m_numberColumn)].name;
        m_indexes.push_back(index);
    }
    m_sorted.reserve(m_indexes.size());
    for (const IndexDef& index : m_indexes) {
        m_sorted.emplace_back(Order(this, &index));
    }
}

// Gives the place of a stored row in this index. Only the index's first field serves as the key,
// and the primary index leaves the key empty because the number says it all. For other indexes the
// row must still be in m_rows, or at() throws.
KeyPosition MemoryStore::Order::position(std::int64_t number) const
{
    if (m_index->primary) {
        return {{}, number};
    }
    const auto& row = m_store->m_rows.at(number);
    return {row[static_cast<std::size_t>(m_store->columnOf(m_index->fields.front()))], number};
}

// Equal keys fall back to the number, so two rows with the same key are never equivalent and the
// set keeps both.
int MemoryStore::Order::compare(const KeyPosition& a, const KeyPosition& b) const
{
    if (!m_index->primary) {
        if (const int order = compareKeys(*m_index, a.key, b.key); order != 0) {
            return order;
        }
    }
    return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
}

// Throws for an unknown name. As Order::position calls this, an index on a missing column shows up
// when keys are first compared, not when the store is built.
int MemoryStore::columnOf(const std::string& name) const
{
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name == name) {
            return static_cast<int>(i);
        }
    }
    throw EngineError(kNotATable, "Index on an unknown column: " + name, m_context);
}

MemoryStore::Sorted& MemoryStore::sortedBy(const IndexDef& index)
{
    // The index is found by its address, so the caller must pass an element of indexes() itself; a
    // copy with the same contents would give a meaningless offset.
    return m_sorted.at(static_cast<std::size_t>(&index - m_indexes.data()));
}

const MemoryStore::Sorted& MemoryStore::sortedBy(const IndexDef& index) const
{
    return m_sorted.at(static_cast<std::size_t>(&index - m_indexes.data()));
}

// A place in the index for a key bound; the primary index's key is the number itself.
KeyPosition MemoryStore::boundOf(const IndexDef& index, const Value& key, std::int64_t number)
{
    if (!index.primary) {
        return {key, number};
    }
    // A primary key that comes as a double is turned into a whole number, so 7.0 finds row 7.
    if (const auto* real = std::get_if<double>(&key)) {
        return {{}, static_cast<std::int64_t>(*real)};
    }
    const auto* integer = std::get_if<std::int64_t>(&key);
    // A key that is no number falls back to the given lowest or highest number, which leaves that
    // side of the range open.
    return {{}, integer != nullptr ? *integer : number};
}

std::vector<Row> MemoryStore::read(const IndexDef& index, const std::optional<KeyRange>& range, Direction direction,
                                   const std::optional<ReadFrom>& from, int limit) const
{
    const Sorted& sorted = sortedBy(index);
    // Tests for the end first, since end() must not be dereferenced. An end iterator comes before
    // nothing, and every other place comes before it.
    const auto comes = [&](Iterator a, Iterator b) {  // whether a comes before b
        return a != sorted.end() && (b == sorted.end() || sorted.key_comp()(*a, *b));
    };
    // The rows to read lie in [begin, end), in the index's order.
    Iterator begin = range ? sorted.lower_bound(boundOf(index, range->low, kLowestNumber)) : sorted.begin();
    // Pairing the low key with the lowest number and the high key with the highest takes in all
    // rows that share a bound's key. A range from "A" to "A" thus starts at the first "A" row and
    // ends just past the last.
    Iterator end = range ? sorted.upper_bound(boundOf(index, range->high, kHighestNumber)) : sorted.end();
    // Going forward, the starting position can only move the beginning later, and going backward
    // it can only move the end earlier, so a position outside the range never widens it.
    if (from && direction == Direction::Forward) {
        const Iterator start =
            from->inclusive ? sorted.lower_bound(from->position) : sorted.upper_bound(from->position);
        begin = comes(begin, start) ? start : begin;
    } else if (from) {
        const Iterator stop = from->inclusive ? sorted.upper_bound(from->position) : sorted.lower_bound(from->position);
        end = comes(stop, end) ? stop : end;
    }
    std::vector<Row> rows;
    // Covers an empty stretch and also bounds that have crossed, as when the position lies past
    // the range. Without this the loops below would miss their stopping point and run off the set.
    if (!comes(begin, end)) {
        return rows;
    }
    const auto take = [&](std::int64_t number) { rows.push_back({number, m_rows.at(number)}); };
    if (direction == Direction::Forward) {
        for (Iterator it = begin; it != end && static_cast<int>(rows.size()) < limit; ++it) {
            take(*it);
        }
    } else {
        // The end is one past the last row, so the iterator steps back before it is read.
        for (Iterator it = end; it != begin && static_cast<int>(rows.size()) < limit;) {
            take(*--it);
        }
    }
    return rows;
}

void MemoryStore::assign(std::vector<Value>& row, const ColumnValues& values) const
{
    for (const ColumnValue& value : values) {
        // The number column is passed over: store() sets it for a new row, and no update can
        // renumber a row.
        if (value.column == m_numberColumn) {
            continue;
        }
        const ColumnType type = m_columns.at(static_cast<std::size_t>(value.column)).type;
        const auto* integer = std::get_if<std::int64_t>(&value.value);
        // Whole numbers bound for a real column become doubles, so 5 is held as 5.0. move() reads
        // its column only as a double and would count an integer there as 0.
        const bool real = type == ColumnType::Float || type == ColumnType::Currency;
        row[static_cast<std::size_t>(value.column)] =
            real && integer != nullptr ? Value(static_cast<double>(*integer)) : value.value;
    }
}

// The checks a table file declares: required columns, and text no longer than its column.
void MemoryStore::checkConstraints(const std::vector<Value>& row) const
{
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const ColumnDef& column = m_columns[i];
        const auto* text = std::get_if<std::string>(&row[i]);
        const bool missing = column.required && isBlank(row[i]);
        // The length is counted in characters, not bytes: "Болты" takes 10 bytes in UTF-8 but
        // fills only 5 places.
        const bool tooLong = column.type == ColumnType::String && text != nullptr
                             && characterCount(*text) > static_cast<std::size_t>(column.size);
        if (missing || tooLong) {
            std::vector<std::string> lines = {"Detail: constraint failed: " + column.name};
            lines.insert(lines.end(), m_context.begin(), m_context.end());
            throw EngineError(kKeyViolation, "Key violation", lines);
        }
    }
}

// Must run while the row still holds the values it was listed under, because the sets find the
// number by comparing keys read from m_rows.
void MemoryStore::unlist(std::int64_t number)
{
    for (Sorted& sorted : m_sorted) {
        sorted.erase(number);
    }
}

// The counterpart of unlist: the row must already be in m_rows with its new values.
void MemoryStore::list(std::int64_t number)
{
    for (Sorted& sorted : m_sorted) {
        sorted.insert(number);
    }
}

// Walks the whole index in order and gathers two things at once: up to `limit` rows, and a count
// that stops at countUpTo + 1. With limit 2, countUpTo 3 and ten matches, it returns two rows and
// a count of 4, leaving the loop at the fifth match.
NameMatches MemoryStore::findNames(const IndexDef& index, const NameSearch& search, int limit,
                                   std::int64_t countUpTo) const
{
    NameMatches matches;
    const ColumnDef* column = searchColumnOf(m_columns);
    if (column == nullptr) {
        return matches;
    }
    const auto at = static_cast<std::size_t>(columnOf(column->name));
    const auto matching = [&](std::int64_t number) {
        const auto* name = std::get_if<std::string>(&m_rows.at(number)[at]);
        return name != nullptr && nameMatches(search, *name);
    };
    for (const std::int64_t number : sortedBy(index)) {
        if (!matching(number)) {
            continue;
        }
        const bool rowsComplete = static_cast<int>(matches.rows.size()) == limit;
        if (!rowsComplete) {
            matches.rows.push_back({number, m_rows.at(number)});
        }
        // The walk ends only when both the count has passed its bound and the rows are full; a
        // small bound alone does not cut the rows short.
        if (matches.count <= countUpTo) {
            ++matches.count;
        } else if (rowsComplete) {
            break;
        }
    }
    return matches;
}

std::int64_t MemoryStore::insert(const ColumnValues& values)
{
    // The row is checked before the counter moves, so a refused row uses up no number.
    std::vector<Value> row = checkedRow(values);
    const std::int64_t number = store(std::move(row), ++m_lastNumber);
    journal(journalLines(kJournalInsert, number, {}, values, m_columns));
    return number;
}

void MemoryStore::restoreRow(std::int64_t number, const ColumnValues& values)
{
    // store() would overwrite a row already there while the sets still had it sorted by its old
    // keys.
    if (m_rows.count(number) != 0) {
        throw EngineError(kKeyViolation, "Key violation", m_context);
    }
    store(checkedRow(values), number);
    // Keeps the counter at or above every number in use, so a later insert cannot be given this
    // one.
    m_lastNumber = std::max(m_lastNumber, number);
    journal(journalLines(kJournalUndoDelete, number, {}, values, m_columns));
}

// Numbers and checks the whole batch first and stores it in a second pass, with one journal line
// for the load. Numbers given under Numbering::Keep are kept, and rows without one continue from
// the highest so far: after 5, a row with 9 and a row with none become 9 and 10.
void MemoryStore::insertAll(const std::vector<ColumnValues>& rows, Numbering numbering)
{
    std::vector<std::pair<std::int64_t, std::vector<Value>>> checked;
    std::set<std::int64_t> numbers;
    std::int64_t last = m_lastNumber;
    for (const ColumnValues& values : rows) {
        std::int64_t number = numbering == Numbering::Keep ? givenNumber(values) : 0;
        if (number == 0) {
            number = ++last;
        }
        // The second test catches a repeat within the batch, including a given number that an
        // earlier row was just assigned: after 5, a row with none takes 6, and a following row
        // that asks for 6 is refused.
        if (m_rows.count(number) != 0 || !numbers.insert(number).second) {
            const std::string& column = m_columns[static_cast<std::size_t>(m_numberColumn)].name;
            std::vector<std::string> lines = {"Detail: UNIQUE constraint failed: " + column};
            lines.insert(lines.end(), m_context.begin(), m_context.end());
            throw EngineError(kKeyViolation, "Key violation", lines);
        }
        last = std::max(last, number);
        checked.emplace_back(number, checkedRow(values));
    }
    for (auto& [number, row] : checked) {
        store(std::move(row), number);
    }
    m_lastNumber = last;
    journal({wholeTableLine(kJournalLoad, static_cast<std::int64_t>(checked.size()))});
}

// A value in the number column counts only when it is an integer. A given 0 reads the same as
// none, so such a row gets a fresh number.
std::int64_t MemoryStore::givenNumber(const ColumnValues& values) const
{
    for (const ColumnValue& value : values) {
        const auto* number = std::get_if<std::int64_t>(&value.value);
        if (number != nullptr && value.column == m_numberColumn) {
            return *number;
        }
    }
    return 0;
}

// A new row with the given columns, the others blank, checked as the table file would check it.
std::vector<Value> MemoryStore::checkedRow(const ColumnValues& values) const
{
    std::vector<Value> row(m_columns.size());
    assign(row, values);
    checkConstraints(row);
    return row;
}

// Does no checking: callers must pass a checked row and a free number. The row goes into the map
// before it is listed, since listing reads its keys.
std::int64_t MemoryStore::store(std::vector<Value> row, std::int64_t number)
{
    row[static_cast<std::size_t>(m_numberColumn)] = number;
    m_rows[number] = std::move(row);
    list(number);
    ++m_version;
    return number;
}

// The row to write, provided it still holds what the writer read.
std::vector<Value>& MemoryStore::rowFor(std::int64_t number, const ColumnValues& expected, const char* changedText)
{
    const auto found = m_rows.find(number);
    if (found == m_rows.end()) {
        throw EngineError(kRecordNotFound, kDeletedText, m_context);
    }
    // With nothing expected, only the row's existence is tested. The reference returned stays
    // valid until that row is erased, as other changes to a std::map do not move it.
    for (const ColumnValue& value : expected) {
        if (!sameValue(found->second.at(static_cast<std::size_t>(value.column)), value.value)) {
            throw EngineError(kRecordChanged, changedText, m_context);
        }
    }
    return found->second;
}

void MemoryStore::update(std::int64_t number, const ColumnValues& expected, const ColumnValues& changes,
                         const char* kind)
{
    std::vector<Value>& row = rowFor(number, expected, kChangedBeforeSaveText);
    // Changes are made to a copy, so a failed constraint leaves both the row and its place in the
    // indexes as they were.
    std::vector<Value> changed = row;
    assign(changed, changes);
    checkConstraints(changed);
    unlist(number);
    row = std::move(changed);
    list(number);
    ++m_version;
    journal(journalLines(kind, number, expected, withChanges(expected, changes), m_columns));
}

// A row to remove must hold, once moved, what the writer expects of it.
void MemoryStore::checkRemovals(const Movements& movements)
{
    const auto column = static_cast<std::size_t>(movements.column);
    for (const RemovedRow& removed : movements.removed) {
        // Works on a copy, adding up every movement of this row before comparing. A row holding 10
        // with movements of -4 and -6 matches an expected 0. A blank quantity starts from 0.
        std::vector<Value> row = rowFor(removed.number, {}, kDeletedText);
        for (const Movement& movement : movements.rows) {
            if (movement.number == removed.number) {
                const double* held = std::get_if<double>(&row.at(column));
                row.at(column) = (held != nullptr ? *held : 0.0) + movement.change;
            }
        }
        for (const ColumnValue& value : removed.expected) {
            if (!sameValue(row.at(static_cast<std::size_t>(value.column)), value.value)) {
                throw EngineError(kRecordChanged, kChangedBeforeDeleteText, m_context);
            }
        }
    }
}

// Every row to move, add or remove is checked before the first write. Then come the added rows,
// the movements and the removals, in that order, so that a removed row has had its movements by
// the time it goes. Returns the numbers of the added rows in the order given.
std::vector<std::int64_t> MemoryStore::move(const Movements& given)
{
    for (const Movement& movement : given.rows) {
        rowFor(movement.number, {}, kDeletedText);
    }
    for (const AddedRow& added : given.added) {
        checkedRow(added.values);
    }
    checkRemovals(given);
    Movements movements = given;
    std::vector<std::int64_t> numbers;
    for (const AddedRow& added : given.added) {
        numbers.push_back(insert(added.values));
        // The first quantity of an added row is treated as one more movement, so the loop below
        // writes and journals it like the others. insert() has already journalled the row itself,
        // ahead of these lines.
        movements.rows.push_back({numbers.back(), added.change, added.comment});
    }
    std::vector<JournalEntry> lines;
    for (const Movement& movement : movements.rows) {
        Value& field = m_rows.at(movement.number).at(static_cast<std::size_t>(movements.column));
        // Copied because the field is overwritten before the journal line is made, which needs
        // both values.
        const Value before = field;
        const double* held = std::get_if<double>(&before);
        // The moved column may be the key of an index, so the row is taken out and put back around
        // the change.
        unlist(movement.number);
        field = (held != nullptr ? *held : 0.0) + movement.change;
        list(movement.number);
        // The entry number, time and writer stay empty here; journal() fills them in.
        lines.push_back({0,
                         {},
                         {},
                         movement.number,
                         movements.kind,
                         m_columns.at(static_cast<std::size_t>(movements.column)).name,
                         journalText(before),
                         journalText(field)});
        lines.push_back(
            movementNote(movements.kind, movement.number, movement.change, movement.comment, movements.token));
    }
    for (const RemovedRow& removed : movements.removed) {
        unlist(removed.number);
        m_rows.erase(removed.number);
        for (JournalEntry& line : journalLines(kJournalUndoInsert, removed.number, removed.expected, {}, m_columns)) {
            lines.push_back(std::move(line));
        }
    }
    ++m_version;
    journal(std::move(lines));
    return numbers;
}

void MemoryStore::remove(std::int64_t number, const ColumnValues& expected, const char* kind)
{
    // Called only for its checks: it throws when the row is gone or no longer holds the expected
    // values.
    rowFor(number, expected, kChangedBeforeDeleteText);
    unlist(number);
    m_rows.erase(number);
    ++m_version;
    journal(journalLines(kind, number, expected, {}, m_columns));
}

// The lines are written at once, with one time for them all, and who filled in: the tables in
// memory serve the tests.
void MemoryStore::journal(std::vector<JournalEntry> lines)
{
    const std::string at = utcNow();
    for (JournalEntry& line : lines) {
        // Pruned lines still count, so numbers run on without reuse: after ten lines with four
        // pruned, 6 + 4 + 1 gives 11.
        line.entry = static_cast<std::int64_t>(m_journal.size()) + m_journalPruned + 1;
        line.at = at;
        line.who = "tests@memory";
        m_journal.push_back(std::move(line));
    }
}

std::vector<JournalEntry> MemoryStore::readJournal(const JournalQuery& query) const
{
    std::vector<JournalEntry> lines;
    const auto wanted = [&](const JournalEntry& line) {
        // `beyond` is the last entry the caller already has and is itself left out. Reading on
        // means smaller numbers when the newest come first and larger ones otherwise; 0 starts
        // from the end the order begins at.
        const bool beyond =
            query.beyond == 0 || (query.newestFirst ? line.entry < query.beyond : line.entry > query.beyond);
        return beyond && (!query.record || line.record == *query.record) && line.at >= query.since;
    };
    const auto take = [&](const JournalEntry& line) {
        if (static_cast<int>(lines.size()) < query.limit && wanted(line)) {
            lines.push_back(line);
        }
    };
    if (query.newestFirst) {
        std::for_each(m_journal.rbegin(), m_journal.rend(), take);
    } else {
        std::for_each(m_journal.begin(), m_journal.end(), take);
    }
    return lines;
}

// Removes the lines older than `time` and keeps those at exactly that time. The search stops at
// the first line to keep, which relies on the journal being oldest first.
std::int64_t MemoryStore::pruneJournal(const std::string& time)
{
    const auto kept =
        std::find_if(m_journal.begin(), m_journal.end(), [&](const JournalEntry& line) { return line.at >= time; });
    // Counted before the erase, which invalidates the iterator.
    const auto pruned = static_cast<std::int64_t>(kept - m_journal.begin());
    m_journal.erase(m_journal.begin(), kept);
    // Raised before the prune is journalled, so that its own line gets the next number in
    // sequence. That line is written even when nothing was removed.
    m_journalPruned += pruned;
    journal({wholeTableLine(kJournalPrune, pruned)});
    return pruned;
}

// Compares the size of each index's set with the number of rows and names the indexes that differ;
// an empty result means all sizes agree.
std::vector<std::string> MemoryStore::faults() const
{
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < m_indexes.size(); ++i) {
        if (m_sorted[i].size() != m_rows.size()) {
            faults.push_back("Index \"" + m_indexes[i].name + "\" does not hold every row");
        }
    }
    return faults;
}

}  // namespace engine
