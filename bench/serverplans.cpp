/*
 * Checks that the server answers the driver's reads by walking an index. It first makes the reads
 * in all their combinations, so that the driver has prepared its statements, then goes through the
 * prepared SQL, asks the server for each plan and searches the plan's text. The reads must
 * therefore come before the list is taken. Their rows are not used: only the form of the
 * statements counts.
 */
#include "serverplans.h"

#include "ratioreporter.h"

#include <engine/location.h>
#include <engine/pg/pgconnection.h>
#include <engine/session.h>
#include <engine/sql/sqltable.h>
#include <stock/goodsschema.h>

#include <iostream>
#include <optional>

namespace bench {

namespace {

// A key in the middle of each index's range, and a range around it.
engine::KeyPosition middleOf(const engine::IndexDef& index, std::int64_t count)
{
    if (index.fields.front() == "Name") {
        return {std::string("м"), count / 2};
    }
    // The primary index is ordered by the number alone, so its key is blank. For the price, 500.0
    // lies inside the range 100.0 to 1000.0 that rangeOf gives.
    return {index.primary ? engine::Value() : engine::Value(500.0), count / 2};
}

engine::KeyRange rangeOf(const engine::IndexDef& index, std::int64_t count)
{
    if (index.fields.front() == "Name") {
        return {std::string("А"), std::string("Я")};
    }
    if (index.primary) {
        return {std::int64_t{1}, count};
    }
    return {100.0, 1000.0};
}

// Makes 12 reads for each index: with and without a range, in both directions, and each of those
// from the end, past a position and from the position itself.
void readEveryWay(engine::sql::SqlTable& table, std::int64_t count)
{
    for (const engine::IndexDef& index : table.indexes()) {
        for (const bool ranged : {false, true}) {
            const std::optional<engine::KeyRange> range =
                ranged ? std::optional<engine::KeyRange>(rangeOf(index, count)) : std::nullopt;
            for (const engine::Direction direction : {engine::Direction::Forward, engine::Direction::Backward}) {
                table.read(index, range, direction, std::nullopt, 9);
                for (const bool inclusive : {false, true}) {
                    table.read(index, range, direction, engine::ReadFrom{middleOf(index, count), inclusive}, 9);
                }
            }
        }
    }
}

// An index scan, or an index-only scan where the index carries every column read.
bool walksAnIndex(const std::string& plan)
{
    // A bitmap plan also contains the words "Index Scan", but it loses the index's order and needs
    // a Sort to restore it, which the second test turns down.
    return plan.find("Seq Scan") == std::string::npos && plan.find("Sort") == std::string::npos
           && (plan.find("Index Scan") != std::string::npos || plan.find("Index Only Scan") != std::string::npos);
}

}  // namespace

bool reportServerPlans(const Goods& goods)
{
    engine::Session& session = engine::standardSession();
    auto stored = session.open(session.locationOf(goods.serverUri), stock::kTableName);
    auto& table = dynamic_cast<engine::sql::SqlTable&>(*stored);
    readEveryWay(table, goods.count);
    int reads = 0;
    std::vector<std::string> offending;
    for (const std::string& sql : table.preparedReads()) {
        ++reads;
        const std::string plan = dynamic_cast<engine::PgConnection&>(table.connection()).planOf(sql);
        if (!walksAnIndex(plan)) {
            offending.push_back(sql + "\n" + plan);
        }
    }
    std::cout << "Server plans at " << RatioReporter::sizeLabel(goods.count) << " goods: " << reads
              << " kinds of read, "
              << (offending.empty() ? "each an index scan or index-only scan on its ordering's index (no Seq Scan, "
                                      "no Sort)"
                                    : std::to_string(offending.size()) + " not walking an index:")
              << '\n';
    for (const std::string& plan : offending) {
        std::cout << plan << '\n';
    }
    // True as well when no statement was listed; the printed line then says 0 kinds of read.
    return offending.empty();
}

}  // namespace bench
