/*
 * Collects benchmark results as they come in and, at the end, prints them as a Markdown table
 * followed by the targets missed. Each result is reduced to microseconds and a row count and
 * stored under its "<action>/<table>/<side>" name. The final pass goes through every action and
 * table, finds the sides that belong together by rebuilding those names, and compares them.
 * Printing a row also checks its targets and records the misses, so the verdict can only come
 * after the last row. Progress goes to the error stream, which keeps standard output for the
 * report.
 */
#include "ratioreporter.h"

#include <algorithm>
#include <charconv>
#include <iostream>

namespace bench {

namespace {

constexpr double kFloorTarget = 3.0;       // at most this many times the floor, on the big tables
constexpr double kGrowthTarget = 1.5;      // on the largest table of a kind, at most this many times the smallest
constexpr double kBeforeReadTarget = 1.5;  // a read at most this many times the floor before covering indexes
constexpr double kBeforeSaveTarget = 2.0;  // a save at most this many times the floor before covering indexes
// Smaller tables are printed but held to no time target; the round trip target applies at every
// size.
constexpr std::int64_t kFloorTargetFrom = 1000000;
constexpr double kHistoryTarget = 2.0;  // a record's history at most this many times a find by article
// These names are compared as text with the actions' own. If an action is renamed without them, it
// falls back to the general targets and no error is raised.
const char* const kHistory = "record history";
const char* const kFindArticle = "find article";
const char* const kSaves[] = {"post insert", "post edit", "delete"};
// Every action takes one round trip to a server at most, a refresh tick none; opening is not
// counted. A measured count misses when it is nearer the next whole number.
const char* const kOpen = "open, first rows";
const char* const kRefreshTick = "refresh tick";

std::string fixed(double value, int decimals)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    return std::string(text, end);
}

std::string duration(double micros)
{
    // 4.237 prints as "4.24 µs", 42.37 as "42.4 µs" and 4237 as "4.24 ms".
    return micros < 1000 ? fixed(micros, micros < 10 ? 2 : 1) + " µs" : fixed(micros / 1000, 2) + " ms";
}

bool isSave(const std::string& action)
{
    for (const char* save : kSaves) {
        if (action == save) {
            return true;
        }
    }
    return false;
}

std::string optionalRatio(std::optional<double> ratio)
{
    // An absent ratio leaves its cell empty, so the row keeps its number of columns.
    return ratio ? fixed(*ratio, 2) : std::string();
}

}  // namespace

RatioReporter::RatioReporter(std::vector<std::string> actions, std::vector<Table> tables, std::optional<int> rttMillis)
    : m_actions(std::move(actions)),
      m_tables(std::move(tables)),
      m_rttMillis(rttMillis)
{}

std::string RatioReporter::sizeLabel(std::int64_t size)
{
    // Rounds to whole units: 1000 gives "1k", but 1400000 gives "1M" just as 1000000 does. Labels
    // are part of the names results are stored under, so the sizes in one run need different ones.
    if (size >= 1000000) {
        return fixed(static_cast<double>(size) / 1e6, 0) + "M";
    }
    return size >= 1000 ? fixed(static_cast<double>(size) / 1e3, 0) + "k" : fixed(static_cast<double>(size), 0);
}

bool RatioReporter::ReportContext(const Context&)
{
    // Returning false would keep the benchmarks from running.
    return true;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        // A failed run stores no measure, so its row or cell stays out of the table; the message
        // is kept for the end.
        if (run.error_occurred) {
            m_errors.push_back(run.run_name.function_name + ": " + run.error_message);
            continue;
        }
        // With repetitions the library reports several aggregates, of which only the median is
        // kept; a run made just once is taken as it is.
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        if (!single && run.aggregate_name != "median") {
            continue;
        }
        Measure measure;
        // The multipliers are units per second, so 2.5 ms becomes 2.5 * 1000000 / 1000 = 2500 µs.
        measure.micros = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond)
                         / benchmark::GetTimeUnitMultiplier(run.time_unit);
        const auto rows = run.counters.find("rows");
        if (rows != run.counters.end()) {
            measure.rows = rows->second.value;
        }
        // This is the name as registered, without the suffixes the library adds for repetitions or
        // manual time, which lets find rebuild the key from its parts.
        m_measures[run.run_name.function_name] = measure;
        std::cerr << "  " << run.run_name.function_name << "  " << duration(measure.micros) << '\n';
    }
}

// Null means that this side was not registered, was filtered out or failed; callers must expect
// it.
const RatioReporter::Measure* RatioReporter::find(const std::string& action, const Table& table,
                                                  const std::string& side) const
{
    const auto found = m_measures.find(action + "/" + table.label + "/" + side);
    return found == m_measures.end() ? nullptr : &found->second;
}

// Returns the first table of the same kind, which is the smallest only because the tables are
// passed in by rising size within each kind.
const RatioReporter::Table& RatioReporter::smallestLike(const Table& table) const
{
    for (const Table& other : m_tables) {
        if (other.halfAlike == table.halfAlike) {
            return other;
        }
    }
    return table;
}

bool RatioReporter::isLargestOfItsKind(const Table& table) const
{
    for (const Table& other : m_tables) {
        if (other.halfAlike == table.halfAlike && other.count > table.count) {
            return false;
        }
    }
    return true;
}

void RatioReporter::printRow(const std::string& action, const Table& table)
{
    const Measure* ours = find(action, table, "ours");
    const Measure* floor = find(action, table, "floor");
    // Without both sides there is nothing to compare, so the row is left out and no target is
    // checked for it.
    if (ours == nullptr || floor == nullptr) {
        return;
    }
    const Table& smallest = smallestLike(table);
    const Measure* smallestOurs = find(action, smallest, "ours");
    const Measure* before = find(action, table, "floor-layout1");
    const double ratio = ours->micros / floor->micros;
    std::optional<double> growth;
    // Compares addresses: both references point into m_tables, so the smallest table is recognised
    // as itself and gets no growth figure.
    if (smallestOurs != nullptr && &smallest != &table) {
        growth = ours->micros / smallestOurs->micros;
    }
    std::optional<double> againstBefore;
    if (before != nullptr) {
        againstBefore = ours->micros / before->micros;
    }
    // With a delay, four cells on the delayed runs replace the two on layout 1, in step with the
    // heading in Finalize. Building them also records round trip misses.
    std::cout << "| " << action << " | " << table.label << " | " << duration(ours->micros) << " | "
              << duration(floor->micros) << " | " << fixed(ratio, 2) << " | " << optionalRatio(growth) << " | "
              << (m_rttMillis ? delayedColumns(action, table)
                              : (before != nullptr ? duration(before->micros) : std::string()) + " | "
                                    + optionalRatio(againstBefore))
              << " | " << (ours->rows >= 0 ? fixed(ours->rows, 1) : std::string()) << " |\n";
    checkTargets(action, table, ratio, growth, againstBefore);
}

// Each side's time through the delayed connection, and the round trips it took.
std::string RatioReporter::delayedColumns(const std::string& action, const Table& table)
{
    std::string columns;
    for (const std::string side : {"ours", "floor"}) {
        const Measure* delayed = find(action, table, side + "-delayed");
        const std::optional<double> trips = roundTrips(action, table, side);
        columns += (columns.empty() ? "" : " | ") + (delayed != nullptr ? duration(delayed->micros) : std::string())
                   + " | " + (trips ? fixed(*trips, 1) : std::string());
        // Only our side is held to the target; the floor's count is shown for comparison.
        if (trips && side == "ours") {
            checkRoundTrips(action, table, *trips);
        }
    }
    return columns;
}

// What the delay added to a side's time, in round trips; a little less than none counts as none.
std::optional<double> RatioReporter::roundTrips(const std::string& action, const Table& table,
                                                const std::string& side) const
{
    const Measure* direct = find(action, table, side);
    const Measure* delayed = find(action, table, side + "-delayed");
    if (direct == nullptr || delayed == nullptr) {
        return std::nullopt;
    }
    // With a 20 ms delay, 300 µs direct and 20500 µs delayed give 20200 / 20000 = 1.01 round
    // trips. The delay must be set and above zero; printRow asks for these columns only when it is
    // set.
    return std::max(0.0, (delayed->micros - direct->micros) / (*m_rttMillis * 1000.0));
}

void RatioReporter::checkRoundTrips(const std::string& action, const Table& table, double roundTrips)
{
    const double target = action == kRefreshTick ? 0 : 1;
    // At a target of one, 1.4 passes and 1.6 misses; a refresh tick already misses at 0.6.
    if (action != kOpen && roundTrips > target + 0.5) {
        m_misses.push_back(action + " at " + table.label + ": " + fixed(roundTrips, 1) + " round trips (target "
                           + fixed(target, 0) + ")");
    }
}

void RatioReporter::checkTargets(const std::string& action, const Table& table, double ratio,
                                 std::optional<double> growth, std::optional<double> againstBefore)
{
    const std::string where = action + " at " + table.label + ": ";
    // The unrounded ratio is judged, so 3.004 misses although it prints as "3.00x".
    if (table.count >= kFloorTargetFrom && ratio > kFloorTarget) {
        m_misses.push_back(where + fixed(ratio, 2) + "x the floor");
    }
    // Every table but the smallest of its kind shows its growth, but only the largest is judged.
    // 12 µs against 8 µs is exactly 1.5 and still passes.
    if (growth && isLargestOfItsKind(table) && table.count >= kFloorTargetFrom && *growth > kGrowthTarget) {
        m_misses.push_back(where + fixed(*growth, 2) + "x the time at " + smallestLike(table).label);
    }
    if (action == kHistory && table.count >= kFloorTargetFrom) {
        // Never null here, because printRow returns early when our side is missing. The find by
        // article may be absent, and the check is then skipped.
        const Measure* history = find(action, table, "ours");
        const Measure* findArticle = find(kFindArticle, table, "ours");
        if (findArticle != nullptr && history->micros > kHistoryTarget * findArticle->micros) {
            m_misses.push_back(where + fixed(history->micros / findArticle->micros, 2) + "x a find by article");
        }
    }
    const double beforeTarget = isSave(action) ? kBeforeSaveTarget : kBeforeReadTarget;
    // Half-alike tables and server runs have no layout 1 copy, so they carry no such ratio and
    // skip this check.
    if (againstBefore && table.count >= kFloorTargetFrom && *againstBefore > beforeTarget) {
        m_misses.push_back(where + fixed(*againstBefore, 2) + "x the floor on layout 1");
    }
}

void RatioReporter::printMisses() const
{
    std::cout << '\n';
    for (const std::string& error : m_errors) {
        std::cout << "Failed: " << error << '\n';
    }
    if (m_misses.empty()) {
        // The figures come from the constants, so the sentence follows when a target is changed.
        std::cout << "Every action is within " << fixed(kFloorTarget, 0) << "x its floor from "
                  << sizeLabel(kFloorTargetFrom) << " goods on, within " << fixed(kGrowthTarget, 1)
                  << "x its time on the smallest table of its kind on the largest, and within "
                  << fixed(kBeforeReadTarget, 1) << "x (a save " << fixed(kBeforeSaveTarget, 1)
                  << "x) the floor on layout 1; a record's history within " << fixed(kHistoryTarget, 0)
                  << "x a find by article.\n";
        if (m_rttMillis) {
            std::cout << "Every action but opening takes one round trip to the server at most, a refresh tick none.\n";
        }
        return;
    }
    std::cout << "Targets missed:\n";
    for (const std::string& miss : m_misses) {
        std::cout << "- " << miss << '\n';
    }
}

void RatioReporter::Finalize()
{
    const std::string delay = m_rttMillis ? std::to_string(*m_rttMillis) + " ms" : std::string();
    // Needs at least one table, as the first one's label heads the growth column. There are nine
    // columns, or eleven with a delay, and the alignment row grows by the same two.
    std::cout << "| action | goods | ours | floor | ratio | vs " << m_tables.front().label << " | "
              << (m_rttMillis ? "ours at " + delay + " | round trips | floor at " + delay + " | floor's round trips"
                              : "floor, layout 1 | vs layout 1")
              << " | rows read |\n|---|---|--:|--:|--:|--:|--:|--:|" << (m_rttMillis ? "--:|--:|" : "") << "--:|\n";
    for (const std::string& action : m_actions) {
        for (const Table& table : m_tables) {
            printRow(action, table);
        }
    }
    // Comes last because the rows above fill the list of misses.
    printMisses();
}

}  // namespace bench
