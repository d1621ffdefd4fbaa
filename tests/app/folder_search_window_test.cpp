// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/folder_search_window.h"

#include <gtest/gtest.h>

#include "app/deep_search_run.h"
#include "carving/carving_scan.h"
#include "recoverylog/recovery_log_reader.h"
#include "recoverylog/recovery_log_writer.h"

namespace salvora {
namespace {

using State = FolderSearchWindowState;
using Action = State::NextAction;

const Target kPartition{Target::Kind::Partition, 0, 1, 0};
const Target kDisk{Target::Kind::WholeDisk, 0, 0, 0};

// Every case runs on one state. A whole disk returns ConfirmWholeMedium until the call passes
// confirmed as true. A partition is refused only for End 0; the disk cases are not refused for
// their End.
TEST(FolderSearchWindow, BasicNextChecksTheSelectionInOrder) {
    struct Case {
        std::optional<Target> target;
        std::uint64_t end;
        bool confirmed;
        Action action;
        const char* message;
    };
    const Case cases[] = {
        {std::nullopt, 100, false, Action::Message,
         kSelectDriveFirstMessage}, // "Physical Drives" and the like
        {kDisk, 100, false, Action::ConfirmWholeMedium, ""},
        {kDisk, 100, true, Action::Start, ""},
        {kPartition, 0, false, Action::Message, kEndSectorMessage},
        {kPartition, 100, false, Action::Start, ""},
    };
    State state(SearchMode::Basic);
    for (const Case& c : cases) {
        const auto decision = state.decideBasicNext(c.target, c.end, c.confirmed);
        EXPECT_EQ(decision.action, c.action);
        EXPECT_EQ(decision.message, c.message);
    }
}

// Start and End are box text here. Equal, backwards, empty and non-numeric values all get the End
// message. The file system is checked only after the range passes: "Unknown" is refused and
// focuses the box. " 0 " is trimmed and accepted.
TEST(FolderSearchWindow, DeepNextChecksTheRangeAndTheFileSystem) {
    struct Case {
        const char* start;
        const char* end;
        const char* fileSystem;
        Action action;
        const char* message;
        bool focusBox;
    };
    const Case cases[] = {
        {"100", "100", "FAT32", Action::Message, kEndSectorMessage, false},
        {"200", "100", "FAT32", Action::Message, kEndSectorMessage, false},
        {"", "100", "FAT32", Action::Message, kEndSectorMessage, false},
        {"1x", "100", "FAT32", Action::Message, kEndSectorMessage, false},
        {" 0 ", "100", "Unknown", Action::Message, kChooseFileSystemMessage, true},
        {" 0 ", "100", "NTFS", Action::Start, "", false},
    };
    State state(SearchMode::Deep);
    for (const Case& c : cases) {
        const auto decision = state.decideDeepNext(kPartition, c.start, c.end, c.fileSystem);
        EXPECT_EQ(decision.action, c.action) << c.start << "-" << c.end;
        EXPECT_EQ(decision.message, c.message);
        EXPECT_EQ(decision.focusFileSystemBox, c.focusBox);
    }
    EXPECT_EQ(state.decideDeepNext(std::nullopt, "0", "100", "NTFS").message, kSelectDriveFirstMessage);
}

// A running partition search blocks Next. So does a scan that has started, whether or not it has
// ended, even when the selection is valid.
TEST(FolderSearchWindow, NextDoesNothingWhileAPartitionSearchRunsOrAfterAScan) {
    State state(SearchMode::Basic);
    state.busy.partitionSearch = true;
    EXPECT_EQ(state.decideBasicNext(kPartition, 100, false).action, Action::Nothing);
    state.busy.partitionSearch = false;
    state.scanStarted();
    state.scanEnded(false);
    EXPECT_EQ(state.decideBasicNext(kPartition, 100, false).action, Action::Nothing);
    State deep(SearchMode::Deep);
    deep.scanStarted();
    EXPECT_EQ(deep.decideDeepNext(kPartition, "0", "100", "NTFS").action, Action::Nothing);
    // The selection message still comes first in Deep Search.
    EXPECT_EQ(deep.decideDeepNext(std::nullopt, "0", "100", "NTFS").action, Action::Message);
}

// Back, Save and the log commands through a window's life: choosing, scanning, results, back.
TEST(FolderSearchWindow, RefusalsFollowThePhase) {
    // A fresh window closes on Back, has nothing to save, and needs a scan before a log can be
    // saved, but it allows loading a log.
    State state(SearchMode::Basic);
    EXPECT_EQ(state.decideBack().action, State::BackAction::Close);
    EXPECT_EQ(state.refuseSave(true), kSaveNotAvailableMessage);
    EXPECT_EQ(refuseSaveLog(state.logWindow()), kSaveLogNeedsScan);
    EXPECT_EQ(refuseLoadLog(state.logWindow()), std::nullopt);

    // During a scan, Back and Save are refused with their scanning messages, and Stop applies.
    state.scanStarted();
    EXPECT_EQ(state.decideBack().action, State::BackAction::Message);
    EXPECT_EQ(state.decideBack().message, kBackWhileScanningMessage);
    EXPECT_EQ(state.refuseSave(true), kSaveWhileScanningMessage);
    EXPECT_TRUE(state.stopApplies());

    // scanEnded(false) means items were found, so Save depends only on whether anything is ticked.
    // Saving the log is allowed, but loading one is not.
    state.scanEnded(false);
    EXPECT_FALSE(state.stopApplies());
    EXPECT_EQ(state.refuseSave(false), kNothingTickedMessage);
    EXPECT_EQ(state.refuseSave(true), std::nullopt);
    EXPECT_EQ(refuseSaveLog(state.logWindow()), std::nullopt);
    EXPECT_EQ(refuseLoadLog(state.logWindow()), kLoadLogNotNow);
    // A listing in progress also holds Back.
    state.busy.listing = true;
    EXPECT_EQ(state.decideBack().action, State::BackAction::Message);
    state.busy.listing = false;
    EXPECT_EQ(state.decideBack().action, State::BackAction::ReturnToDrives);

    // Back on the drive tree closes the window again, and Next may start a new scan.
    state.returnedToDrives();
    EXPECT_EQ(state.decideBack().action, State::BackAction::Close);
    EXPECT_EQ(state.decideBasicNext(kPartition, 100, false).action, Action::Start);

    // A loaded log is left for the drive tree like a scan's result.
    state.logLoaded();
    EXPECT_EQ(state.decideBack().action, State::BackAction::ReturnToDrives);
    EXPECT_EQ(refuseLoadLog(state.logWindow()), kLoadLogNotNow);
}

// scanEnded(true) arms the nothing-found window for a single take. After an empty scan the log
// still cannot be saved. A following scan that finds items does not arm the window.
TEST(FolderSearchWindow, TheNothingFoundWindowShowsOncePerScan) {
    State state(SearchMode::Deep);
    state.scanStarted();
    state.scanEnded(true);
    EXPECT_TRUE(state.takeNothingFoundWindow());
    EXPECT_FALSE(state.takeNothingFoundWindow()); // Root selected a second time
    EXPECT_EQ(refuseSaveLog(state.logWindow()), kSaveLogNeedsScan);
    state.scanStarted();
    state.scanEnded(false);
    EXPECT_FALSE(state.takeNothingFoundWindow());
    EXPECT_STREQ(nothingFoundMessage(SearchMode::Deep),
                 "Recovery is not possible in Deep Search Mode, use other search mode to recover your data.");
}

TEST(FolderSearchWindow, TheFileSystemBoxFollowsTheSelectedName) {
    // "FAT", "FAT16" and "FAT16B" share entry 0. FAT32, NTFS and exFAT take entries 1 to 3. Any
    // other name, the empty one included, takes entry 4.
    const std::pair<const char*, int> cases[] = {{"FAT16", 0}, {"FAT", 0},   {"FAT16B", 0},  {"FAT32", 1},
                                                 {"NTFS", 2},  {"exFAT", 3}, {"Unknown", 4}, {"", 4}};
    for (const auto& [name, entry] : cases)
        EXPECT_EQ(fileSystemChoiceFor(name), entry) << name;
}

} // namespace
} // namespace salvora
