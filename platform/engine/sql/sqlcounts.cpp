// Stock counts in two tables beside the rows (stockcount.h): the counts, and each count's
// counted lines keyed by (count, record). Every write is one transaction; the apply and the undo
// are sqlcountapply.cpp's.
#include "sqltable.h"

#include "seenvalues.h"
#include "sqlcalls.h"

#include <algorithm>

namespace engine::sql {

namespace {

// Lines read at once by record numbers.
constexpr std::size_t kNumbersAtOnce = 64;

}  // namespace

// `sql` with "$n" standing for the dialect's parameter n (1 to 9), "@C" for the counts' table and
// "@L" for their lines.
Statement SqlTable::countStatement(const std::string& sql, std::vector<SqlType> parameters) const
{
    std::string text;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] == '$' && i + 1 < sql.size() && sql[i + 1] >= '1' && sql[i + 1] <= '9') {
            text += m_dialect->parameter(sql[++i] - '0');
        } else if (sql.compare(i, 2, "@C") == 0) {
            text += m_dialect->countsTable();
            ++i;
        } else if (sql.compare(i, 2, "@L") == 0) {
            text += m_dialect->countLinesTable();
            ++i;
        } else {
            text += sql[i];
        }
    }
    return {text, std::move(parameters)};
}

CountState SqlTable::stateOf(std::int64_t count)
{
    const Value state = scalarOf(
        m_connection->query(countStatement("SELECT state FROM @C WHERE id = $1", {SqlType::Integer}), {count}));
    if (isBlank(state)) {
        throw EngineError(kRecordNotFound, kCountNotFoundText, m_connection->context());
    }
    return static_cast<CountState>(asInteger(state));
}

// After a write that an open count takes and that changed nothing: the count is gone or closed.
void SqlTable::throwNotWritable(std::int64_t count)
{
    if (stateOf(count) != CountState::Open) {
        throw EngineError(kRecordChanged, kCountNotOpenText, m_connection->context());
    }
    throw EngineError(kRecordNotFound, kCountNotFoundText, m_connection->context());
}

// One transaction, told as a save's failure where the storage fails; a write that the login may
// not make is refused naming the quantities right. What each statement did. Each of these
// writes but a count's start may be made twice over (a second try after a lost reply stores the
// same); a count started twice is one more open count.
std::vector<WriteResult> SqlTable::countWrite(const std::vector<BoundStatement>& statements)
{
    checkWritable();
    return withLockWait([&] {
        try {
            return m_connection->write(statements);
        } catch (const CommitInDoubt& failure) {
            fenceQuietly();
            throw m_connection->failedSave(failure, SaveDoubt::ThisSave);
        } catch (const ConnectionLost& failure) {
            throw m_connection->failedSave(failure, SaveDoubt::None);
        } catch (const EngineError& failure) {
            rethrowNamingRight(failure, Right::Quantities);
        }
    });
}

StockCount SqlTable::startCount(const std::string& title)
{
    const std::vector<SqlRow> rows = countWrite({m_dialect->newCount(title)}).front().rows;
    const SqlRow& row = rows.at(0);
    return {asInteger(row.at(0)), asText(row.at(1)), asText(row.at(2)), asText(row.at(3))};
}

std::vector<StockCount> SqlTable::openCounts()
{
    const Statement open = countStatement(
        "SELECT id, title, who, " + m_dialect->journalTime() + " FROM @C WHERE state = 0 ORDER BY id", {});
    std::vector<StockCount> counts;
    for (const SqlRow& row : withLockWait([&] { return m_connection->query(open, {}); })) {
        counts.push_back({asInteger(row.at(0)), asText(row.at(1)), asText(row.at(2)), asText(row.at(3))});
    }
    return counts;
}

CountState SqlTable::countState(std::int64_t count)
{
    return withLockWait([&] { return stateOf(count); });
}

void SqlTable::discardCount(std::int64_t count)
{
    const std::vector<SqlType> one = {SqlType::Integer};
    const std::string open = " AND EXISTS (SELECT 1 FROM @C WHERE id = $1 AND state = 0)";
    if (countWrite({{countStatement("DELETE FROM @L WHERE count_id = $1" + open, one), {count}},
                    {countStatement("DELETE FROM @C WHERE id = $1 AND state = 0", one), {count}}})
            .back()
            .changed
        == 0) {
        throwNotWritable(count);
    }
}

// The last write wins: a line another clerk stored for the product is replaced.
void SqlTable::setCounted(std::int64_t count, const CountedLine& line)
{
    const Statement upsert = countStatement(
        "INSERT INTO @L (count_id, record, counted, seen) SELECT $1, $2, $3, $4 FROM @C WHERE id = $1 AND state = 0"
        " ON CONFLICT (count_id, record) DO UPDATE SET counted = excluded.counted, seen = excluded.seen",
        {SqlType::Integer, SqlType::Integer, SqlType::Real, SqlType::Text});
    if (countWrite({{upsert, {count, line.record, line.counted, seenText(line.seen)}}}).back().changed == 0) {
        throwNotWritable(count);
    }
}

void SqlTable::clearCounted(std::int64_t count, std::int64_t record)
{
    const Statement clear =
        countStatement("DELETE FROM @L WHERE count_id = $1 AND record = $2", {SqlType::Integer, SqlType::Integer});
    const Statement open =
        countStatement("UPDATE @C SET state = state WHERE id = $1 AND state = 0", {SqlType::Integer});
    // The count's own row, written as it is, tells by its change that the count is open.
    if (countWrite({{clear, {count, record}}, {open, {count}}}).back().changed == 0) {
        throwNotWritable(count);
    }
}

void SqlTable::keepCounted(std::int64_t count, std::int64_t record)
{
    const std::optional<std::vector<Value>> row = withLockWait([&] { return rowNumbered(record); });
    if (!row) {
        throw EngineError(kRecordNotFound, kDeletedText, m_connection->context());
    }
    ColumnValues seen;
    for (std::size_t i = 0; i < row->size(); ++i) {
        seen.push_back({static_cast<int>(i), (*row)[i]});
    }
    const Statement restamp = countStatement(
        "UPDATE @L SET seen = $3 WHERE count_id = $1 AND record = $2 AND EXISTS (SELECT 1 FROM @C WHERE id = $1 AND"
        " state = 0)",
        {SqlType::Integer, SqlType::Integer, SqlType::Text});
    if (countWrite({{restamp, {count, record, seenText(seen)}}}).back().changed == 0
        && stateOf(count) != CountState::Open) {
        throwNotWritable(count);
    }
}

// A row that begins with (record, counted, seen).
CountedLine SqlTable::countedLineOf(const SqlRow& row)
{
    const auto* real = std::get_if<double>(&row.at(1));
    return {asInteger(row.at(0)), real != nullptr ? *real : static_cast<double>(asInteger(row.at(1))),
            seenValues(asText(row.at(2)))};
}

std::vector<CountedLine> SqlTable::countedLinesOf(const std::vector<SqlRow>& rows)
{
    std::vector<CountedLine> lines;
    for (const SqlRow& row : rows) {
        lines.push_back(countedLineOf(row));
    }
    return lines;
}

// A fixed number of numbers at a time, the last repeated to fill a batch: one statement, prepared
// once, whatever the count of numbers asked.
std::vector<CountedLine> SqlTable::countedOf(std::int64_t count, const std::vector<std::int64_t>& records)
{
    std::vector<std::int64_t> sorted = records;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    Statement some{"SELECT record, counted, seen FROM " + m_dialect->countLinesTable()
                       + " WHERE count_id = " + m_dialect->parameter(1) + " AND record IN (",
                   {SqlType::Integer}};
    for (std::size_t i = 0; i < kNumbersAtOnce; ++i) {
        some.sql += (i == 0 ? "" : ", ") + m_dialect->parameter(static_cast<int>(i) + 2);
        some.parameters.push_back(SqlType::Integer);
    }
    some.sql += ") ORDER BY record";
    std::vector<CountedLine> lines;
    for (std::size_t from = 0; from < sorted.size(); from += kNumbersAtOnce) {
        std::vector<Value> arguments = {count};
        for (std::size_t i = 0; i < kNumbersAtOnce; ++i) {
            arguments.emplace_back(sorted[std::min(from + i, sorted.size() - 1)]);
        }
        const auto rows = withLockWait([&] { return m_connection->query(some, arguments); });
        for (const SqlRow& row : rows) {
            lines.push_back(countedLineOf(row));
        }
    }
    return lines;
}

std::vector<CountedLine> SqlTable::readCounted(std::int64_t count, std::int64_t after, int limit)
{
    const Statement from = countStatement(
        "SELECT record, counted, seen FROM @L WHERE count_id = $1 AND record > $2 ORDER BY record LIMIT $3",
        {SqlType::Integer, SqlType::Integer, SqlType::Integer});
    return countedLinesOf(withLockWait([&] { return m_connection->query(from, {count, after, std::int64_t{limit}}); }));
}

std::int64_t SqlTable::countedProducts(std::int64_t count)
{
    const Statement all = countStatement("SELECT count(*) FROM @L WHERE count_id = $1", {SqlType::Integer});
    return asInteger(scalarOf(withLockWait([&] { return m_connection->query(all, {count}); })));
}

}  // namespace engine::sql
