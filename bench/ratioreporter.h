#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Collects every action's time on every side and prints one table at the end: the action, the
// table, the dataset's time, the floor's, their ratio, the growth from the smallest table of the
// same kind, the floor on the file layout before covering indexes and the dataset's time against
// it; then which targets were missed. Benchmarks are named "<action>/<table>/<side>", side being
// "ours", "floor" or "floor-layout1"; of repeated runs the median is taken.
// Given a round trip's delay, the sides "ours-delayed" and "floor-delayed" are the same actions
// through a connection delayed by it: the table then shows each side's time there and the round
// trips it took, (delayed - direct) / delay, in place of the layout-1 columns.
class RatioReporter : public benchmark::BenchmarkReporter {
public:
    struct Table {
        std::string label;
        std::int64_t count = 0;
        bool halfAlike = false;
    };

    RatioReporter(std::vector<std::string> actions, std::vector<Table> tables, std::optional<int> rttMillis);

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    static std::string sizeLabel(std::int64_t size);

private:
    struct Measure {
        double micros = 0;
        double rows = -1;
    };
    const Measure* find(const std::string& action, const Table& table, const std::string& side) const;
    const Table& smallestLike(const Table& table) const;
    bool isLargestOfItsKind(const Table& table) const;
    void printRow(const std::string& action, const Table& table);
    std::string delayedColumns(const std::string& action, const Table& table);
    std::optional<double> roundTrips(const std::string& action, const Table& table, const std::string& side) const;
    void checkRoundTrips(const std::string& action, const Table& table, double roundTrips);
    void checkTargets(const std::string& action, const Table& table, double ratio, std::optional<double> growth,
                      std::optional<double> againstBefore);
    void printMisses() const;

    std::vector<std::string> m_actions;
    std::vector<Table> m_tables;
    std::optional<int> m_rttMillis;
    std::map<std::string, Measure> m_measures;
    std::vector<std::string> m_misses;
    std::vector<std::string> m_errors;
};

}  // namespace bench
