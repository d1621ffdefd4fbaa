// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/terminal_progress.h"

#include <cstdio>

#include "base/size_text.h"
#include "base/text.h"

namespace salvora::cli {

// For example, 65 seconds gives "1:05" and 3723 seconds gives "1:02:03". Minutes are padded only
// after an hour.
std::string durationText(std::uint64_t seconds) {
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    return text;
}

TerminalProgress::TerminalProgress(std::ostream& err, bool enabled) : m_err(err), m_enabled(enabled) {}

// Clears the line on destruction, so an early return still leaves a clean terminal.
TerminalProgress::~TerminalProgress() {
    finish();
}

// Resets the baseline of the rate and time left, so an earlier range does not skew them.
void TerminalProgress::setRange(std::uint64_t first, std::uint64_t last) {
    m_total.clear();
    m_first = first;
    m_last = last;
    m_position = first;
    m_rangeStartPosition = first;
    m_rangeStart = Clock::now();
    draw(true);
}

void TerminalProgress::setPosition(std::uint64_t position) {
    m_position = position;
    draw(false);
}

// A new status drops the old total text until it is set again.
void TerminalProgress::setStatus(const std::string& text) {
    m_status = trim(text);
    m_total.clear();
    draw(true);
}

void TerminalProgress::setTotalText(const std::string& text) {
    m_total = trim(text);
    draw(true);
}

// Writes only when a line was drawn, so a disabled bar never prints anything.
void TerminalProgress::finish() {
    if (m_enabled && m_drawn) {
        m_err << "\r\x1b[K" << std::flush;
        m_drawn = false;
    }
}

void TerminalProgress::draw(bool force) {
    if (!m_enabled)
        return;
    const auto now = Clock::now();
    // Position updates redraw at most every 200 ms. Status and range changes are forced through.
    if (!force && now - m_lastDraw < std::chrono::milliseconds(200))
        return;
    m_lastDraw = now;

    std::string line = m_status;
    if (!m_total.empty())
        line += (line.empty() ? "" : " ") + std::to_string(m_position) + " " + m_total;
    if (m_last > m_first) {
        // Clamps the position into the range. For example, a range of 100 to 300 at position 150
        // gives done 50, total 200 and 25%.
        const std::uint64_t done = m_position > m_first ? std::min(m_position, m_last) - m_first : 0;
        const std::uint64_t total = m_last - m_first;
        const unsigned percent = static_cast<unsigned>(done * 100 / total);
        line += "  " + std::to_string(percent) + "%";
        const double seconds = std::chrono::duration<double>(now - m_rangeStart).count();
        const std::uint64_t moved = m_position > m_rangeStartPosition ? m_position - m_rangeStartPosition : 0;
        // The rate is held back for the first half second, and shown only once the position has
        // moved.
        if (seconds > 0.5 && moved > 0) {
            const double perSecond = static_cast<double>(moved) / seconds;
            // Positions per second times sectors per position times 512 gives bytes per second.
            const double bytesPerSecond = perSecond * static_cast<double>(m_sectorsPerPosition) * 512;
            line += "  " + trim(FormatSize(static_cast<std::uint64_t>(bytesPerSecond))) + "/s";
            const double left = static_cast<double>(total - done) / perSecond;
            line += "  ETA " + durationText(static_cast<std::uint64_t>(left));
        }
    }
    // "\r" goes back to the start of the line and ESC [K erases to its end, so each draw replaces
    // the last one.
    m_err << "\r\x1b[K" << line << std::flush;
    m_drawn = true;
}

} // namespace salvora::cli
