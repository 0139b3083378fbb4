/*
 * Draws a percentage bar on standard error, going back to the start of the line for each redraw
 * and on to a new line when the label changes or the bar is destroyed.
 */
#include "progressbar.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kBarWidth = 30;

}  // namespace

ProgressBar::ProgressBar() : m_shown(isatty(STDERR_FILENO) == 1)
{}

ProgressBar::~ProgressBar()
{
    if (!m_label.empty()) {
        std::fputc('\n', stderr);
    }
}

ProgressReport ProgressBar::report()
{
    if (!m_shown) {
        return {};
    }
    // The callback holds this bar's address, so it must not be called once the bar is gone.
    return [this](const std::string& label, int percent) { draw(label, percent); };
}

void ProgressBar::draw(const std::string& label, int percent)
{
    if (!m_label.empty() && label != m_label) {
        std::fputc('\n', stderr);
    }
    m_label = label;
    // Rounded down: 35 percent fills 10 of the 30 places.
    const int filled = percent * kBarWidth / 100;
    std::fprintf(stderr, "\r%-10s [%s%s] %3d%%", label.c_str(),
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kBarWidth - filled), ' ').c_str(), percent);
    std::fflush(stderr);
}
