#pragma once

#include <engine/namesearch.h>
#include <engine/storedtable.h>

#include <memory>

namespace testsupport {

// A stored table that fails on purpose: every call that reaches the storage (reads, writes,
// the look for others' changes) is counted, and the call numbered `failingCall` throws an
// engine error instead of going through. The others go through to the real table.
class FailingTable : public engine::StoredTable {
public:
    static constexpr const char* kFaultText = "Injected fault";

    explicit FailingTable(std::unique_ptr<engine::StoredTable> table) : m_table(std::move(table)) {}

    // From now on count the calls afresh; the call numbered `call` (from 1) fails, 0 for none.
    void failAtCall(int call);
    // The same, and every call after that one fails too, as while the server is away.
    void failFromCall(int call);
    int calls() const { return m_calls; }
    // Waits until the table has heard of a change another program committed (a server tells of
    // it a moment after the commit) and keeps that for the next look, uncounted, so that every
    // run of an operation makes the same calls however soon the server's notice comes.
    void awaitChangeElsewhere();

    const std::vector<engine::ColumnDef>& columns() const override { return m_table->columns(); }
    const std::vector<engine::IndexDef>& indexes() const override { return m_table->indexes(); }
    bool isReadOnly() const override { return m_table->isReadOnly(); }
    std::vector<engine::Row> read(const engine::IndexDef& index, const std::optional<engine::KeyRange>& range,
                                  engine::Direction direction, const std::optional<engine::ReadFrom>& from,
                                  int limit) override;
    engine::NameMatches findNames(const engine::IndexDef& index, const engine::NameSearch& search, int limit,
                                  std::int64_t countUpTo) override;
    std::int64_t insert(const engine::ColumnValues& values) override;
    void update(std::int64_t number, const engine::ColumnValues& expected,
                const engine::ColumnValues& changes) override;
    void remove(std::int64_t number, const engine::ColumnValues& expected) override;
    std::vector<std::int64_t> move(const engine::Movements& movements) override;
    void insertAll(const engine::RowSource& rows, engine::Numbering numbering) override;
    void abandonFailedSave() override { m_table->abandonFailedSave(); }
    void undo(Undone save, std::int64_t number, const engine::ColumnValues& expected,
              const engine::ColumnValues& values) override;
    engine::StockCount startCount(const std::string& title) override;
    std::vector<engine::StockCount> openCounts() override;
    engine::CountState countState(std::int64_t count) override;
    void discardCount(std::int64_t count) override;
    void setCounted(std::int64_t count, const engine::CountedLine& line) override;
    void clearCounted(std::int64_t count, std::int64_t record) override;
    void keepCounted(std::int64_t count, std::int64_t record) override;
    std::vector<engine::CountedLine> countedOf(std::int64_t count, const std::vector<std::int64_t>& records) override;
    std::vector<engine::CountedLine> readCounted(std::int64_t count, std::int64_t after, int limit) override;
    std::int64_t countedProducts(std::int64_t count) override;
    std::int64_t applyCount(std::int64_t count, const engine::CountColumns& columns) override;
    void undoCount(std::int64_t count, const engine::CountColumns& columns) override;
    bool hasJournal() const override { return m_table->hasJournal(); }
    std::vector<engine::JournalEntry> readJournal(const engine::JournalQuery& query) override;
    std::int64_t pruneJournal(const std::string& time) override;
    bool changedElsewhere() override;
    std::uint64_t rowsRead() const override { return m_table->rowsRead(); }

private:
    void count();

    std::unique_ptr<engine::StoredTable> m_table;
    int m_calls = 0;
    int m_failingCall = 0;
    bool m_failingOn = false;
    bool m_heardChange = false;
};

}  // namespace testsupport
