/*
 * Draws a one-line progress bar on standard error if that is a terminal, redrawing it only when
 * the whole per cent changes and ending the line on destruction.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kBarWidth = 30;

}  // namespace

Progress::Progress(std::string label, std::uint64_t total)
    : m_label(std::move(label)),
      m_total(total),
      m_shown(isatty(STDERR_FILENO) == 1)
{}

Progress::~Progress()
{
    if (m_shown && m_percent >= 0) {
        std::fputc('\n', stderr);
    }
}

void Progress::advanceTo(std::uint64_t done)
{
    // A total of zero counts as finished, which also avoids dividing by it.
    const int percent = m_total == 0 ? 100 : static_cast<int>(done * 100 / m_total);
    if (!m_shown || percent == m_percent) {
        return;
    }
    m_percent = percent;
    draw(percent);
}

void Progress::draw(int percent) const
{
    // At 50 per cent, 15 of the 30 places are filled.
    const int filled = percent * kBarWidth / 100;
    std::fprintf(stderr, "\r%-10s [%s%s] %3d%%", m_label.c_str(),
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kBarWidth - filled), ' ').c_str(), percent);
    std::fflush(stderr);
}
