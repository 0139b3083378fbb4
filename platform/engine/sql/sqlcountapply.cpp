// Stock counts applied and undone: one transaction each, the count's lines walked with the rows
// beside them, a batch at a time (sqlcounts.cpp keeps the counts and their lines).
#include "sqltable.h"

#include "sqlcalls.h"

namespace engine::sql {

namespace {

// Lines walked at once.
constexpr int kLinesAtOnce = 500;

std::int64_t stateNumber(CountState state)
{
    return static_cast<std::int64_t>(state);
}

// A large write's settings in force while it lives (SqlDialect::beforeLargeWrite). A setting that
// cannot be made or taken back leaves the connection as it is: the write is as sound either way.
class LargeWrite {
public:
    LargeWrite(SqlConnection& connection, const SqlDialect& dialect) : m_connection(connection), m_dialect(dialect)
    {
        run(m_dialect.beforeLargeWrite());
    }
    ~LargeWrite() { run(m_dialect.afterLargeWrite()); }
    LargeWrite(const LargeWrite&) = delete;
    LargeWrite& operator=(const LargeWrite&) = delete;

private:
    void run(const std::vector<std::string>& statements) noexcept
    {
        try {
            for (const std::string& sql : statements) {
                m_connection.execute(sql);
            }
        } catch (const std::exception&) {
            // the connection is lost: its next use connects again with the defaults
        }
    }

    SqlConnection& m_connection;
    const SqlDialect& m_dialect;
};

}  // namespace

std::int64_t SqlTable::applyCount(std::int64_t count, const CountColumns& columns)
{
    return changeByCount(count, columns, false);
}

void SqlTable::undoCount(std::int64_t count, const CountColumns& columns)
{
    changeByCount(count, columns, true);
}

// One transaction: the count's state looked at, its lines walked and written, the state moved
// on. A count that is where the change would bring it already is left as it is: a second try of
// a change that took effect. A commit left in doubt is settled by the count's state.
std::int64_t SqlTable::changeByCount(std::int64_t count, const CountColumns& columns, bool undo)
{
    checkWritable();
    const CountState from = undo ? CountState::Applied : CountState::Open;
    const CountState to = undo ? CountState::Undone : CountState::Applied;
    return withLockWait([&] {
        if (m_countInDoubt == count) {
            settleCountInDoubt();
        }
        const LargeWrite largeWrite(*m_connection, *m_dialect);
        std::int64_t changed = 0;
        try {
            m_connection->begin();
            const CountState state = stateOf(count);
            if (state != to) {
                if (state != from) {
                    throw EngineError(kRecordChanged, undo ? kCountNotAppliedText : kCountNotOpenText,
                                      m_connection->context());
                }
                changed = writeCount(count, columns, undo);
            }
            m_connection->commit();
            m_countInDoubt.reset();
            return changed;
        } catch (const CommitInDoubt& failure) {
            return countChangeSettled(count, to, changed, failure);
        } catch (const ConnectionLost& failure) {
            m_connection->rollback();
            throw m_connection->failedSave(failure, m_countInDoubt == count ? SaveDoubt::EarlierSave : SaveDoubt::None);
        } catch (const EngineError& failure) {
            m_connection->rollback();
            rethrowNamingRight(failure, Right::Quantities);
        } catch (...) {
            m_connection->rollback();
            throw;
        }
    });
}

// Before another try of a change left in doubt: the connection made again and the earlier one
// fenced off, so that the try's look at the count's state tells whether the earlier one stands.
void SqlTable::settleCountInDoubt()
{
    try {
        m_connection->reconnectAndFence();
    } catch (const EngineError& failure) {
        throw m_connection->failedSave(ConnectionLost(failure), SaveDoubt::EarlierSave);
    }
}

std::int64_t SqlTable::countChangeSettled(std::int64_t count, CountState wanted, std::int64_t changed,
                                          const CommitInDoubt& failure)
{
    bool tookEffect = false;
    try {
        m_connection->reconnectAndFence();
        tookEffect = stateOf(count) == wanted;
    } catch (const EngineError&) {
        m_countInDoubt = count;
        throw m_connection->failedSave(failure, SaveDoubt::ThisSave);
    }
    if (!tookEffect) {
        throw m_connection->failedSave(failure, m_countInDoubt == count ? SaveDoubt::EarlierSave : SaveDoubt::None);
    }
    m_countInDoubt.reset();
    return changed;
}

// The count's lines from a record on, each with every column of its row beside it (blank where
// the row is gone): a seek on the lines' key, and one on the rows' for each.
Statement SqlTable::countWalk() const
{
    std::string goods;
    for (std::size_t i = 0; i < columns().size(); ++i) {
        goods += ", g." + m_statements.columnName(static_cast<int>(i));
    }
    return countStatement("SELECT l.record, l.counted, l.seen" + goods + " FROM @L l LEFT JOIN " + m_dialect->table()
                              + " g ON g." + m_statements.columnName(m_statements.numberColumn())
                              + " = l.record WHERE l.count_id = $1 AND l.record > $2 ORDER BY l.record LIMIT $3",
                          {SqlType::Integer, SqlType::Integer, SqlType::Integer});
}

// Within the transaction begun: every line whose row does not hold what the change compares is a
// conflict, and once the walk has found them all the count is refused, the transaction taken
// back. Journal lines go in a batch at a time, then the count's own line and its new state.
std::int64_t SqlTable::writeCount(std::int64_t count, const CountColumns& columns, bool undo)
{
    const Statement walk = countWalk();
    ConflictList conflicts;
    std::int64_t changed = 0;
    for (std::int64_t after = kLowestNumber;;) {
        const std::vector<SqlRow> rows = m_connection->query(walk, {count, after, std::int64_t{kLinesAtOnce}});
        if (rows.empty()) {
            break;
        }
        after = asInteger(rows.back().at(0));
        changed += writeCountBatch(rows, columns, undo, conflicts);
    }
    if (!conflicts.empty()) {
        conflicts.raise(undo ? undoCountChangedText : countChangedText, m_connection->context());
    }
    closeCount(count, undo, changed);
    return changed;
}

// One batch of the walk: the lines whose rows hold and change are written together (a server is
// sent them at once), then journalled; each whose row does not hold, or no longer held at its
// write, is a conflict. Once there is one, nothing more is written. Returns how many changed.
std::int64_t SqlTable::writeCountBatch(const std::vector<SqlRow>& rows, const CountColumns& columns, bool undo,
                                       ConflictList& conflicts)
{
    std::vector<std::pair<CountedLine, std::vector<Value>>> changes;  // with the row as read
    for (const SqlRow& row : rows) {
        CountedLine line = countedLineOf(row);
        std::vector<Value> values(row.begin() + 3, row.end());
        const bool gone = isBlank(values.at(static_cast<std::size_t>(m_statements.numberColumn())));
        if (!holdsForChange(line, gone ? nullptr : &values, columns.counted, undo)) {
            conflicts.add(line.record, gone ? nullptr : &values, columns.name);
        } else if (countChanges(line, columns.counted)) {
            changes.emplace_back(std::move(line), std::move(values));
        }
    }
    if (!conflicts.empty() || changes.empty()) {
        return 0;
    }
    std::vector<BoundStatement> writes;
    for (const auto& [line, stored] : changes) {
        writes.push_back(quantityWrite(line, columns.counted, undo));
    }
    const std::vector<std::vector<SqlRow>> written = m_connection->queryEach(writes);
    std::vector<JournalEntry> lines;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const CountedLine& line = changes[i].first;
        if (written.at(i).empty()) {
            conflicts.add(line.record, &changes[i].second, columns.name);
        } else {
            const Value before = undo ? Value(line.counted) : seenValue(line, columns.counted);
            const Value after = undo ? seenValue(line, columns.counted) : Value(line.counted);
            lines.push_back({0,
                             {},
                             {},
                             line.record,
                             undo ? kJournalUndoCount : kJournalCount,
                             this->columns().at(static_cast<std::size_t>(columns.counted)).name,
                             journalText(before),
                             journalText(after)});
        }
    }
    if (!conflicts.empty()) {
        return 0;
    }
    journalWithin(lines);
    return static_cast<std::int64_t>(lines.size());
}

// The write of a line's quantity (the counted one, or the one seen for an undo), made only while
// the row still holds what was compared; it gives back a row where it wrote one.
BoundStatement SqlTable::quantityWrite(const CountedLine& line, int counted, bool undo) const
{
    const ColumnValues expected = undo ? seenAfterApply(line, counted) : line.seen;
    const ColumnValues changes = {{counted, undo ? seenValue(line, counted) : Value(line.counted)}};
    Statement write = m_statements.update(changes, expected);
    write.sql += " RETURNING 1";
    std::vector<Value> arguments = argumentsOf(changes);
    arguments.emplace_back(line.record);
    return {std::move(write), argumentsOf(expected, std::move(arguments))};
}

void SqlTable::journalWithin(const std::vector<JournalEntry>& lines)
{
    if (m_hasJournal && !lines.empty()) {
        const BoundStatement insert = m_dialect->journalInsert(lines);
        m_connection->query(insert.statement, insert.arguments);
    }
}

// The count's own journal line (its title after, how many products changed before) and its new
// state, within the change's transaction.
void SqlTable::closeCount(std::int64_t count, bool undo, std::int64_t changed)
{
    const std::vector<SqlType> one = {SqlType::Integer};
    const std::string title =
        asText(scalarOf(m_connection->query(countStatement("SELECT title FROM @C WHERE id = $1", one), {count})));
    journalWithin({{0,
                    {},
                    {},
                    0,
                    undo ? kJournalUndoCount : kJournalCount,
                    kCountNoteMark + std::to_string(count),
                    journalText(changed),
                    title}});
    m_connection->query(countStatement("UPDATE @C SET state = $2 WHERE id = $1", {SqlType::Integer, SqlType::Integer}),
                        {count, stateNumber(undo ? CountState::Undone : CountState::Applied)});
}

}  // namespace engine::sql
