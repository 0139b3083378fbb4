#include "ratioreporter.h"

#include <charconv>
#include <iostream>

namespace bench {

namespace {

constexpr double kFloorTarget = 3.0;   // at most this many times the floor, on the big tables
constexpr double kGrowthTarget = 1.5;  // at most this many times the same action on the smallest table
constexpr std::int64_t kFloorTargetFrom = 1000000;
constexpr std::int64_t kGrowthTargetAt = 10000000;

std::string fixed(double value, int decimals)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    return std::string(text, end);
}

std::string duration(double micros)
{
    return micros < 1000 ? fixed(micros, micros < 10 ? 2 : 1) + " µs" : fixed(micros / 1000, 2) + " ms";
}

std::string key(const std::string& action, std::int64_t size, const std::string& side)
{
    return action + "/" + RatioReporter::sizeLabel(size) + "/" + side;
}

}  // namespace

RatioReporter::RatioReporter(std::vector<std::string> actions, std::vector<std::int64_t> sizes)
    : m_actions(std::move(actions)), m_sizes(std::move(sizes))
{
}

std::string RatioReporter::sizeLabel(std::int64_t size)
{
    if (size >= 1000000) {
        return fixed(static_cast<double>(size) / 1e6, 0) + "M";
    }
    return size >= 1000 ? fixed(static_cast<double>(size) / 1e3, 0) + "k" : fixed(static_cast<double>(size), 0);
}

bool RatioReporter::ReportContext(const Context&)
{
    return true;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        if (run.error_occurred) {
            m_errors.push_back(run.run_name.function_name + ": " + run.error_message);
            continue;
        }
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        if (!single && run.aggregate_name != "median") {
            continue;
        }
        Measure measure;
        measure.micros = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond)
                         / benchmark::GetTimeUnitMultiplier(run.time_unit);
        const auto rows = run.counters.find("rows");
        if (rows != run.counters.end()) {
            measure.rows = rows->second.value;
        }
        m_measures[run.run_name.function_name] = measure;
        std::cerr << "  " << run.run_name.function_name << "  " << duration(measure.micros) << '\n';
    }
}

const RatioReporter::Measure* RatioReporter::find(const std::string& action, std::int64_t size,
                                                  const char* side) const
{
    const auto found = m_measures.find(key(action, size, side));
    return found == m_measures.end() ? nullptr : &found->second;
}

void RatioReporter::printRow(const std::string& action, std::int64_t size)
{
    const Measure* ours = find(action, size, "ours");
    const Measure* floor = find(action, size, "floor");
    const Measure* smallest = find(action, m_sizes.front(), "ours");
    if (ours == nullptr || floor == nullptr) {
        return;
    }
    const double ratio = ours->micros / floor->micros;
    const bool hasGrowth = smallest != nullptr && size != m_sizes.front();
    const double growth = hasGrowth ? ours->micros / smallest->micros : 0;
    std::cout << "| " << action << " | " << sizeLabel(size) << " | " << duration(ours->micros) << " | "
              << duration(floor->micros) << " | " << fixed(ratio, 2) << " | "
              << (hasGrowth ? fixed(growth, 2) : std::string()) << " | "
              << (ours->rows >= 0 ? fixed(ours->rows, 1) : std::string()) << " |\n";
    if (size >= kFloorTargetFrom && ratio > kFloorTarget) {
        m_misses.push_back(action + " at " + sizeLabel(size) + ": " + fixed(ratio, 2) + "x the floor");
    }
    m_growthChecked = m_growthChecked || (hasGrowth && size >= kGrowthTargetAt);
    if (hasGrowth && size >= kGrowthTargetAt && growth > kGrowthTarget) {
        m_misses.push_back(action + " at " + sizeLabel(size) + ": " + fixed(growth, 2) + "x the time at "
                           + sizeLabel(m_sizes.front()));
    }
}

void RatioReporter::printMisses() const
{
    std::cout << '\n';
    for (const std::string& error : m_errors) {
        std::cout << "Failed: " << error << '\n';
    }
    if (m_misses.empty()) {
        std::cout << "Every action is within " << fixed(kFloorTarget, 0) << "x its floor from "
                  << sizeLabel(kFloorTargetFrom) << " goods on";
        if (m_growthChecked) {
            std::cout << " and, at " << sizeLabel(kGrowthTargetAt) << " goods, within " << fixed(kGrowthTarget, 1)
                      << "x its time at " << sizeLabel(m_sizes.front());
        }
        std::cout << ".\n";
        return;
    }
    std::cout << "Targets missed:\n";
    for (const std::string& miss : m_misses) {
        std::cout << "- " << miss << '\n';
    }
}

void RatioReporter::Finalize()
{
    std::cout << "| action | goods | ours | floor | ratio | vs " << sizeLabel(m_sizes.front())
              << " | rows read |\n|---|---|--:|--:|--:|--:|--:|\n";
    for (const std::string& action : m_actions) {
        for (const std::int64_t size : m_sizes) {
            printRow(action, size);
        }
    }
    printMisses();
}

}  // namespace bench
