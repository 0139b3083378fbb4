#pragma once

#include <cstdint>
#include <functional>
#include <string>

// How far long work has got: told what it does ("Checking", "Importing") and the share done in
// whole per cent, each time that grows. The tool draws it as a bar on the terminal, the window as
// a progress dialog; an empty one is told nothing.
using ProgressReport = std::function<void(const std::string& label, int percent)>;

// Counts work done towards a total and tells `report` each time the percentage grows.
class Progress {
public:
    Progress(ProgressReport report, std::string label, std::uint64_t total)
        : m_report(std::move(report)),
          m_label(std::move(label)),
          m_total(total)
    {}

    void advanceTo(std::uint64_t done)
    {
        const int percent = m_total == 0 ? 100 : static_cast<int>(done * 100 / m_total);
        if (m_report && percent != m_percent) {
            m_percent = percent;
            m_report(m_label, percent);
        }
    }

private:
    ProgressReport m_report;
    std::string m_label;
    std::uint64_t m_total;
    int m_percent = -1;
};
