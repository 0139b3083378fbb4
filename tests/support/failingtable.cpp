/*
 * Wraps a stored table and throws an engine error at a chosen call. Each forwarding method here
 * runs count() first, so an injected fault comes before the real table is touched and that call
 * changes nothing in it. awaitChangeElsewhere() goes round the counter and leaves what it heard in
 * m_heardChange, which the next changedElsewhere() that gets past count() uses up.
 */
#include "failingtable.h"

#include <engine/engineerror.h>

#include <chrono>
#include <thread>
#include <utility>

namespace testsupport {

// Clears m_failingOn as well, so an earlier failFromCall() no longer holds. A change already heard
// is kept.
void FailingTable::failAtCall(int call)
{
    m_calls = 0;
    m_failingCall = call;
    m_failingOn = false;
}

void FailingTable::failFromCall(int call)
{
    // failAtCall() resets m_failingOn, so the flag has to be set after it.
    failAtCall(call);
    m_failingOn = true;
}

void FailingTable::count()
{
    ++m_calls;
    // After failFromCall(3), calls 1 and 2 pass, call 3 fails by the equality and call 4 onwards
    // by the second part. Without the test for above 0, failFromCall(0) would fail every call.
    if (m_calls == m_failingCall || (m_failingOn && m_failingCall > 0 && m_calls > m_failingCall)) {
        throw engine::EngineError(engine::kStorage, kFaultText);
    }
}

std::vector<engine::Row> FailingTable::read(const engine::IndexDef& index, const std::optional<engine::KeyRange>& range,
                                            engine::Direction direction, const std::optional<engine::ReadFrom>& from,
                                            int limit)
{
    count();
    return m_table->read(index, range, direction, from, limit);
}

std::int64_t FailingTable::insert(const engine::ColumnValues& values)
{
    count();
    return m_table->insert(values);
}

void FailingTable::update(std::int64_t number, const engine::ColumnValues& expected,
                          const engine::ColumnValues& changes)
{
    count();
    m_table->update(number, expected, changes);
}

void FailingTable::remove(std::int64_t number, const engine::ColumnValues& expected)
{
    count();
    m_table->remove(number, expected);
}

std::vector<std::int64_t> FailingTable::move(const engine::Movements& movements)
{
    // All the movements count as one call, so a fault falls before the whole batch and not between
    // two of them.
    count();
    return m_table->move(movements);
}

engine::StockCount FailingTable::startCount(const std::string& title)
{
    count();
    return m_table->startCount(title);
}

std::vector<engine::StockCount> FailingTable::openCounts()
{
    count();
    return m_table->openCounts();
}

engine::CountState FailingTable::countState(std::int64_t id)
{
    count();
    return m_table->countState(id);
}

void FailingTable::discardCount(std::int64_t id)
{
    count();
    m_table->discardCount(id);
}

void FailingTable::setCounted(std::int64_t id, const engine::CountedLine& line)
{
    count();
    m_table->setCounted(id, line);
}

void FailingTable::clearCounted(std::int64_t id, std::int64_t record)
{
    count();
    m_table->clearCounted(id, record);
}

void FailingTable::keepCounted(std::int64_t id, std::int64_t record)
{
    count();
    m_table->keepCounted(id, record);
}

std::vector<engine::CountedLine> FailingTable::countedOf(std::int64_t id, const std::vector<std::int64_t>& records)
{
    count();
    return m_table->countedOf(id, records);
}

std::vector<engine::CountedLine> FailingTable::readCounted(std::int64_t id, std::int64_t after, int limit)
{
    count();
    return m_table->readCounted(id, after, limit);
}

std::int64_t FailingTable::countedProducts(std::int64_t id)
{
    count();
    return m_table->countedProducts(id);
}

std::int64_t FailingTable::applyCount(std::int64_t id, const engine::CountColumns& columns)
{
    count();
    return m_table->applyCount(id, columns);
}

void FailingTable::undoCount(std::int64_t id, const engine::CountColumns& columns)
{
    count();
    m_table->undoCount(id, columns);
}

void FailingTable::insertAll(const engine::RowSource& rows, engine::Numbering numbering)
{
    // One call however many rows there are; when it fails, no row has been taken from the source.
    count();
    m_table->insertAll(rows, numbering);
}

void FailingTable::undo(Undone save, std::int64_t number, const engine::ColumnValues& expected,
                        const engine::ColumnValues& values)
{
    count();
    m_table->undo(save, number, expected, values);
}

engine::NameMatches FailingTable::findNames(const engine::IndexDef& index, const engine::NameSearch& search, int limit,
                                            std::int64_t countUpTo)
{
    count();
    return m_table->findNames(index, search, limit, countUpTo);
}

std::vector<engine::JournalEntry> FailingTable::readJournal(const engine::JournalQuery& query)
{
    count();
    return m_table->readJournal(query);
}

std::int64_t FailingTable::pruneJournal(const std::string& time)
{
    count();
    return m_table->pruneJournal(time);
}

bool FailingTable::changedElsewhere()
{
    // Counting comes before the flag is read, so a fault injected here leaves the heard change for
    // the next look.
    count();
    // The exchange hands over the remembered change once and clears it. When it was set, the real
    // table is not asked at all in this look.
    return std::exchange(m_heardChange, false) || m_table->changedElsewhere();
}

void FailingTable::awaitChangeElsewhere()
{
    // A steady clock keeps the 30 second limit independent of changes to the system time. Running
    // out of time raises no error: m_heardChange just stays false.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!m_heardChange && std::chrono::steady_clock::now() < giveUp) {
        // Asks the real table directly, since the number of polls depends on timing and would
        // shift the numbers of the calls that follow.
        m_heardChange = m_table->changedElsewhere();
        if (!m_heardChange) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

}  // namespace testsupport
