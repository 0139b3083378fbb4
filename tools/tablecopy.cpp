/*
 * Copies one stored table into another with a single insertAll call, whose callback pulls the
 * source rows in batch by batch. copyTable opens or creates the target, and copyRows checks its
 * columns and emptiness before the first write. The flag set by openTarget comes back to
 * copyTable, which on failure drops the target only if this call created it.
 */
#include "tablecopy.h"

#include "goodsexport.h"
#include "progressbar.h"

#include <engine/engineerror.h>
#include <engine/storedtable.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Rows read from the source at a time: each batch is one seek past the last number copied.
constexpr int kBatch = 10000;

std::int64_t lastNumberIn(engine::StoredTable& table)
{
    // One row read backward from the end of the first index holds the highest number, as that
    // index runs by record number. An empty table gives 0.
    const auto last = table.read(table.indexes().front(), std::nullopt, engine::Direction::Backward, std::nullopt, 1);
    return last.empty() ? 0 : last.front().number;
}

// Opens the target, creating it like the source when it is missing; tells whether it did.
std::unique_ptr<engine::StoredTable> openTarget(engine::Session& session, const TableRef& to,
                                                const engine::StoredTable& source, bool& created)
{
    try {
        created = false;
        return session.open(to.location, to.tableName);
    } catch (const engine::EngineError& error) {
        // Only a missing table leads to creation. Any other engine error goes on to the caller, so
        // a table that exists but cannot be opened is not created over.
        if (error.code() != engine::kTableNotFound) {
            throw;
        }
    }
    session.create(to.location, to.tableName, source.columns(), source.indexes());
    created = true;
    return session.open(to.location, to.tableName);
}

bool sameColumns(const std::vector<engine::ColumnDef>& a, const std::vector<engine::ColumnDef>& b)
{
    // With both end iterators given, std::equal compares the lengths too, so an extra column is a
    // difference, as is another order.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const engine::ColumnDef& x, const engine::ColumnDef& y) {
                          return x.name == y.name && x.type == y.type && x.size == y.size;
                      });
}

void copyRows(engine::StoredTable& source, engine::StoredTable& target, std::uint64_t& copied)
{
    if (!sameColumns(source.columns(), target.columns())) {
        throw engine::EngineError(engine::kWriteFailed, "The table to copy into has other columns");
    }
    if (!target.read(target.indexes().front(), std::nullopt, engine::Direction::Forward, std::nullopt, 1).empty()) {
        throw engine::EngineError(engine::kWriteFailed, "The table to copy into is not empty");
    }
    ProgressBar bar;
    Progress progress(bar.report(), "Copying", static_cast<std::uint64_t>(lastNumberIn(source)));
    const engine::IndexDef& byNumber = source.indexes().front();
    std::vector<engine::Row> batch;
    std::size_t next = 0;
    std::optional<engine::ReadFrom> from;  // from the first record, whatever its number
    target.insertAll(
        [&](std::vector<engine::Value>& row) {
            if (next == batch.size()) {
                batch = source.read(byNumber, std::nullopt, engine::Direction::Forward, from, kBatch);
                next = 0;
                if (batch.empty()) {
                    return false;
                }
                // The next batch starts after this number and leaves it out: if a batch ends at
                // 12000, the next begins with the first number above that, whatever gaps lie
                // between.
                from = engine::ReadFrom{{{}, batch.back().number}, false};
                // Progress follows record numbers, not a count of rows. A negative number is
                // raised to 0, since the unsigned cast would make it enormous.
                progress.advanceTo(static_cast<std::uint64_t>(std::max<std::int64_t>(batch.back().number, 0)));
            }
            requireKeepable(source.columns(), batch[next]);
            row = std::move(batch[next++].values);
            ++copied;
            return true;
        },
        engine::Numbering::Keep);
}

// Drops a table the copy made. When that fails too, the copy's own failure is the one to tell.
void dropQuietly(engine::Session& session, const TableRef& table)
{
    try {
        session.drop(table.location, table.tableName);
    } catch (const engine::EngineError&) {}
}

}  // namespace

std::uint64_t copyTable(engine::Session& session, engine::StoredTable& source, const TableRef& to)
{
    bool created = false;
    auto target = openTarget(session, to, source, created);
    std::uint64_t copied = 0;
    try {
        copyRows(source, *target, copied);
    } catch (...) {
        // The target is closed before the drop, so the table is not still held open by this
        // function.
        target.reset();
        if (created) {
            dropQuietly(session, to);
        }
        throw;
    }
    return copied;
}
