#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Collects every action's time on both sides and prints one table at the end: the action, the
// table size, the dataset's time, the floor's, their ratio, and the growth from the smallest
// table; then which targets were missed. Benchmarks are named "<action>/<size>/<side>", side
// being "ours" or "floor"; of repeated runs the median is taken.
class RatioReporter : public benchmark::BenchmarkReporter {
public:
    RatioReporter(std::vector<std::string> actions, std::vector<std::int64_t> sizes);

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    static std::string sizeLabel(std::int64_t size);

private:
    struct Measure {
        double micros = 0;
        double rows = -1;
    };
    const Measure* find(const std::string& action, std::int64_t size, const char* side) const;
    void printRow(const std::string& action, std::int64_t size);
    void printMisses() const;

    std::vector<std::string> m_actions;
    std::vector<std::int64_t> m_sizes;
    std::map<std::string, Measure> m_measures;
    std::vector<std::string> m_misses;
    std::vector<std::string> m_errors;
    bool m_growthChecked = false;
};

}  // namespace bench
