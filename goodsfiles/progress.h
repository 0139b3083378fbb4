#pragma once

#include <cstdint>
#include <string>

// A progress bar for long work on a terminal: "Writing  [#######             ]  35%", redrawn
// in place on standard error as the percentage grows. Shows nothing when standard error is not a
// terminal.
class Progress {
public:
    Progress(std::string label, std::uint64_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void advanceTo(std::uint64_t done);

private:
    void draw(int percent) const;

    std::string m_label;
    std::uint64_t m_total;
    int m_percent = -1;
    bool m_shown;
};
