#pragma once

#include <progress.h>

#include <string>

// A progress bar for long work on a terminal: "Writing  [#######             ]  35%", redrawn
// in place on standard error as the percentage grows, a line for each label. Shows nothing when
// standard error is not a terminal. Lives as long as the work it shows.
class ProgressBar {
public:
    ProgressBar();
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Draws what it is told on this bar.
    ProgressReport report();

private:
    void draw(const std::string& label, int percent);

    bool m_shown;
    std::string m_label;  // drawn last; empty before the first
};
