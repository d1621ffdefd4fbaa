// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/interrupt.h"

#include <csignal>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/terminal_progress.h"

namespace salvora::cli {
namespace {

TEST(StopOnInterrupt, CtrlCSetsTheStopFlagWhileInstalled) {
    StopFlag stop{false};
    {
        StopOnInterrupt interrupt(stop);
        std::raise(SIGINT);
        EXPECT_TRUE(stop.load());
    }
    // Afterwards SIGINT is back to its default action (it would end the process): it is not raised here.
    struct sigaction current {};
    sigaction(SIGINT, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

TEST(TerminalProgress, SilentWhenStderrIsNotATerminal) {
    std::ostringstream err;
    TerminalProgress progress(err, false);
    progress.setStatus("Searching");
    progress.setRange(0, 100);
    progress.setPosition(50);
    progress.finish();
    EXPECT_TRUE(err.str().empty());
}

TEST(TerminalProgress, ShowsStatusAndPercentage) {
    std::ostringstream err;
    TerminalProgress progress(err, true);
    progress.setStatus("Searching Lost Directories. Please wait...");
    progress.setRange(1000, 2000);
    progress.setStatus("scan");
    progress.setPosition(1500);
    progress.setStatus("scan");
    EXPECT_NE(err.str().find("scan  50%"), std::string::npos) << err.str();
    EXPECT_EQ(durationText(65), "1:05");
    EXPECT_EQ(durationText(3723), "1:02:03");
}

// The line a terminal shows last, after the bar was redrawn over itself.
std::string lastLine(const std::ostringstream& err) {
    const std::string text = err.str();
    const std::size_t start = text.rfind("\r\x1b[K");
    return start == std::string::npos ? text : text.substr(start + 4);
}

TEST(TerminalProgress, ShowsThePositionBeforeWhatItCountsUntilTheNextRangeOrStep) {
    std::ostringstream err;
    TerminalProgress progress(err, true);
    progress.setStatus("Searching partitions");
    progress.setRange(0, 25);
    progress.setTotalText(" / 25 reading");
    EXPECT_EQ(lastLine(err), "Searching partitions 0 / 25 reading  0%");
    progress.setPosition(12);
    progress.setTotalText(" / 25 reading"); // drawn at once, whatever the time since the last drawing
    EXPECT_EQ(lastLine(err), "Searching partitions 12 / 25 reading  48%");

    progress.setRange(0, 100); // rows now, no longer cylinders
    EXPECT_EQ(lastLine(err), "Searching partitions  0%");
    progress.setTotalText(sectorsScannedText(100));
    progress.setStatus("Storing directory information");
    EXPECT_EQ(lastLine(err), "Storing directory information  0%");
}

} // namespace
} // namespace salvora::cli
