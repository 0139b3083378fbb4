/*
 * Reads products from a table for exports and checks. forEachProduct finds the goods columns by
 * name, walks the first index in batches and passes each row through requireKeepable before
 * handing it on. Values are handed over as pointers into the current batch, so the callback has to
 * use or copy them before it returns.
 */
#include "goodsexport.h"

#include <engine/engineerror.h>
#include <engine/valuerules.h>

#include <optional>

namespace {

constexpr int kRowsPerRead = 10000;

}  // namespace

std::size_t columnNamed(const engine::StoredTable& table, const char* name)
{
    const auto& columns = table.columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == name) {
            return i;
        }
    }
    throw engine::EngineError(engine::kNotATable, std::string("The table has no column ") + name);
}

bool holdsArticle(engine::StoredTable& table, std::int64_t article)
{
    // The read starts at the article and may land on the next one above it: with articles 5 and 9,
    // a search for 7 finds 9. Hence the comparison below.
    const auto found = table.read(table.indexes().front(), std::nullopt, engine::Direction::Forward,
                                  engine::ReadFrom{{{}, article}, true}, 1);
    return !found.empty() && found.front().number == article;
}

std::uint64_t forEachProduct(engine::StoredTable& table, const std::function<void(const ExportedProduct&)>& write)
{
    std::array<std::size_t, stock::kFileColumns.size()> positions{};
    for (std::size_t i = 0; i < positions.size(); ++i) {
        positions[i] = columnNamed(table, stock::kFileColumns[i].name);
    }
    std::uint64_t written = 0;
    std::optional<engine::ReadFrom> from;
    for (;;) {
        const auto rows =
            table.read(table.indexes().front(), std::nullopt, engine::Direction::Forward, from, kRowsPerRead);
        for (const engine::Row& row : rows) {
            requireKeepable(table.columns(), row);
            ExportedProduct product{};
            for (std::size_t i = 0; i < positions.size(); ++i) {
                // at() throws for a row that has fewer values than the table has columns.
                product[i] = &row.values.at(positions[i]);
            }
            write(product);
        }
        written += rows.size();
        // A short batch is the last: 25000 products come as 10000, 10000 and 5000. Exactly 10000
        // take one more read, which is empty and returns here, so rows.back() below has a row to
        // refer to.
        if (rows.size() < static_cast<std::size_t>(kRowsPerRead)) {
            return written;
        }
        // The next batch starts after the last record handed over, so none is written twice.
        from = engine::ReadFrom{{{}, rows.back().number}, false};
    }
}

void requireKeepable(const std::vector<engine::ColumnDef>& columns, const engine::Row& row)
{
    for (std::size_t i = 0; i < columns.size() && i < row.values.size(); ++i) {
        const engine::ValueFault fault = engine::faultOf(columns[i], row.values[i]);
        if (fault != engine::ValueFault::None && fault != engine::ValueFault::BelowOne) {
            throw engine::EngineError(engine::kTableDamaged, "Record " + std::to_string(row.number) + ": "
                                                                 + engine::faultText(columns[i], fault));
        }
    }
}
