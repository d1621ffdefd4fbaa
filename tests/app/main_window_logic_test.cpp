// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window_logic.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "app/startup_log.h"
#include "support/fixtures.h"

namespace salvora {
namespace {

// A launch clears FoundFolderTable and records the mode as a number: Photo is 3 and Basic is 1.
// Further launches are refused until modeWindowClosed() runs, even for the same mode.
TEST(ModeLaunch, OnlyTheFirstGoOpensAWindowUntilItCloses) {
    Session session;
    MainWindowState state;
    session.tables.FoundFolderTable.appendRow();
    EXPECT_TRUE(requestModeLaunch(state, session, SearchMode::Photo));
    EXPECT_EQ(state.SearchMode, 3);
    EXPECT_EQ(session.tables.FoundFolderTable.rowCount(), 0u);
    EXPECT_FALSE(requestModeLaunch(state, session, SearchMode::Photo));
    modeWindowClosed(state);
    EXPECT_TRUE(requestModeLaunch(state, session, SearchMode::Basic));
    EXPECT_EQ(state.SearchMode, 1);
}

// While a Deep log loads, a launch changes nothing: the mode stays 0 and no window opens.
TEST(ModeLaunch, GoButtonsDoNothingWhileALogLoads) {
    Session session;
    MainWindowState state;
    state.deepLogLoading = true;
    EXPECT_FALSE(requestModeLaunch(state, session, SearchMode::Basic));
    EXPECT_EQ(state.SearchMode, 0);
    EXPECT_FALSE(state.modeWindowOpen);
}

// The argument is cleared so that it is handled by this launch only.
TEST(ModeLaunch, TheCommandLineArgumentIsForgottenOnLaunch) {
    Session session;
    MainWindowState state;
    state.commandLineArgument = "/tmp/a.SLV";
    EXPECT_TRUE(requestModeLaunch(state, session, SearchMode::Signature));
    EXPECT_EQ(state.commandLineArgument, "");
}

// Only regular files directly in the folder whose names contain upper-case "QFX", anywhere in the
// name, are deleted, and the count is returned. Here that is 2. A lower-case name, a folder, a
// file inside a folder and a link all survive. A missing folder gives 0.
TEST(TemporaryCopies, OnlyQfxFilesAtTheTopLevelAreDeleted) {
    namespace fs = std::filesystem;
    std::string dir = test::makeTempDir();
    for (const char* name : {"QFX1_photo.jpg", "noteQFX.txt", "keep.txt", "qfx-lower.txt"})
        std::ofstream(dir + "/" + name) << "x";
    fs::create_directory(dir + "/QFXfolder");
    std::ofstream(dir + "/QFXfolder/QFX_inside.txt") << "x";
    fs::create_symlink(dir + "/keep.txt", dir + "/QFXlink");

    EXPECT_EQ(removeTemporaryCopies(dir), 2);
    EXPECT_FALSE(fs::exists(dir + "/QFX1_photo.jpg"));
    EXPECT_FALSE(fs::exists(dir + "/noteQFX.txt"));
    EXPECT_TRUE(fs::exists(dir + "/keep.txt"));
    EXPECT_TRUE(fs::exists(dir + "/qfx-lower.txt"));
    EXPECT_TRUE(fs::exists(dir + "/QFXfolder/QFX_inside.txt"));
    EXPECT_TRUE(fs::is_symlink(dir + "/QFXlink"));
    EXPECT_EQ(removeTemporaryCopies(dir + "/absent"), 0);
}

// The folder must exist, with no permission bits for group or others.
TEST(TemporaryCopies, ThePrivateFolderIsClosedToOthers) {
    std::string folder = privateTemporaryFolder();
    ASSERT_FALSE(folder.empty());
    auto perms = std::filesystem::status(folder).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::group_all, std::filesystem::perms::none);
    EXPECT_EQ(perms & std::filesystem::perms::others_all, std::filesystem::perms::none);
}

// A log header as the log writer lays it out: three strings (FF FE FF, a count, UTF-16LE) and the mode.
std::string logHeader(const std::string& kind, const std::string& magic, std::uint32_t mode) {
    std::string bytes;
    // The count is one byte, so each text here must be shorter than 256 characters. Each character
    // is followed by a zero byte, which is UTF-16LE for ASCII.
    for (const std::string& text : {kind, magic, std::string("Model")}) {
        bytes += "\xFF\xFE\xFF";
        bytes += static_cast<char>(text.size());
        for (char c : text) {
            bytes += c;
            bytes += '\0';
        }
    }
    // The mode follows the third string as four bytes, least significant first.
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((mode >> (8 * i)) & 0xFF);
    return bytes;
}

// Mode 1 opens Basic and mode 2 opens Deep; any other mode is an invalid log. A different magic, a
// header cut at 50 bytes, an empty file and a count running past the end are also invalid. A
// missing file exits without a message.
TEST(StartupLog, TheHeaderChoosesTheWindowOrTheInvalidLogMessage) {
    std::string dir = test::makeTempDir();
    struct Case {
        std::string content;
        StartupLogAction action;
    } cases[] = {
        {logHeader("Hard Disk", std::string(kRecoveryLogMagic), 1), StartupLogAction::OpenBasic},
        {logHeader("Logical", std::string(kRecoveryLogMagic), 2), StartupLogAction::OpenDeep},
        {logHeader("Hard Disk", std::string(kRecoveryLogMagic), 3), StartupLogAction::InvalidLog},
        {logHeader("Hard Disk", "QuillwortWIN7SR2014", 1), StartupLogAction::InvalidLog},
        {logHeader("Hard Disk", std::string(kRecoveryLogMagic), 1).substr(0, 50),
         StartupLogAction::InvalidLog}, // ends early
        {"", StartupLogAction::InvalidLog},
        {"\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", StartupLogAction::InvalidLog}, // a count past the end
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file, because of trunc.
        std::ofstream(dir + "/log.SLV", std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(classifyStartupLog(dir + "/log.SLV"), c.action) << c.content.size();
    }
    EXPECT_EQ(classifyStartupLog(dir + "/missing.SLV"), StartupLogAction::ExitSilently);
}

} // namespace
} // namespace salvora
