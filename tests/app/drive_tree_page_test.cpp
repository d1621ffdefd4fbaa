// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/drive_tree_page.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/partition_rows.h"
#include "support/scripted_prompter.h"

namespace salvora {
namespace {

// Answers the no-device dialog with a script: each entry is run before a press of "Retry"; when the
// script is used up the user presses "Exit".
struct ScriptedDialogs : DeviceDialogs {
    // One entry per Retry press, run before that press.
    std::vector<std::function<void()>> beforeRetry;
    int noDeviceShown = 0;
    int retries = 0;
    // Each call counts one showing of the dialog. It runs each step, counts a retry, and returns
    // true as soon as retry() succeeds. Once the script is used up it returns false, meaning Exit;
    // an empty script therefore exits at once.
    bool runNoDevice(const std::function<bool()>& retry) override {
        ++noDeviceShown;
        for (auto& step : beforeRetry) {
            step();
            ++retries;
            if (retry())
                return true;
        }
        return false;
    }
    bool confirmWholeMediumScan() override { return false; }
};

void attachTwoImages(Session& session) {
    session.sources.diskImages = {test::fixturePath("partitions/mbr-extended.img")};
    session.sources.volumeImages = {test::fixturePath("partitions/ntfs-volume.img")};
}

using test::childLabels;

// With images attached, open() finds a device and never shows the dialog. The tree starts with
// three fixed nodes, and only My Computer is expanded.
TEST(DriveTreePage, OpensOnTheThreeFixedNodesWithDisksPartitionsAndDrives) {
    Session session;
    attachTwoImages(session);
    ScriptedDialogs dialogs;
    DriveTreePage page(session, SearchMode::Basic);
    ASSERT_TRUE(page.open(dialogs));
    EXPECT_EQ(dialogs.noDeviceShown, 0);
    const DriveTree& tree = page.tree();
    const DriveTreeRoots& roots = page.roots();
    EXPECT_EQ(tree.node(roots.computer).label, "My Computer");
    EXPECT_EQ(tree.node(roots.computer).image, kImageComputer);
    EXPECT_EQ(tree.node(roots.physical).label, "Physical Drives");
    EXPECT_EQ(tree.node(roots.physical).image, kImageDisk);
    EXPECT_EQ(tree.node(roots.logical).label, "Logical Drives");
    EXPECT_EQ(tree.node(roots.logical).image, kImageLogicalBranch);
    EXPECT_TRUE(tree.node(roots.computer).expanded);

    auto disks = childLabels(tree, roots.physical);
    ASSERT_EQ(disks.size(), 1u);
    // The disk label gives its kind, its number and its size with two decimals.
    EXPECT_EQ(disks[0], "Removable Media (Disk0 - 200.00 MB)");
    NodeId disk = tree.node(roots.physical).children[0];
    // Partitions are numbered from 1, with their file system in parentheses.
    EXPECT_EQ(childLabels(tree, disk),
              (std::vector<std::string>{"Partition - 1 ( FAT32 )", "Partition - 2 ( FAT16 )",
                                        "Partition - 3 ( NTFS )"}));
    // The disk's three volumes, then the volume image.
    EXPECT_EQ(tree.node(roots.logical).children.size(), 4u);
    // The hint shows while nothing is selected.
    EXPECT_TRUE(page.hintVisible());
}

// select() returns a panel of a different length for each kind of node: 13 rows for a disk, 7 for
// a partition, 9 for a logical drive. It also writes the selection into session.driveList.
// Selecting a fixed root returns an empty panel and brings the hint back.
TEST(DriveTreePage, SelectingEachKindOfNodeShowsItsPanel) {
    Session session;
    attachTwoImages(session);
    ScriptedDialogs dialogs;
    DriveTreePage page(session, SearchMode::Photo);
    ASSERT_TRUE(page.open(dialogs));
    const DriveTree& tree = page.tree();
    NodeId disk = tree.node(page.roots().physical).children[0];

    const NodeSelection& diskPanel = page.select(disk);
    EXPECT_EQ(diskPanel.kind, NodeSelection::Kind::PhysicalDisk);
    ASSERT_EQ(diskPanel.panel.size(), 13u);
    EXPECT_EQ(diskPanel.panel[0].name, "1. Model :");
    // The disk panel's last row holds the device path in upper case.
    EXPECT_EQ(diskPanel.panel[12].value, "\\\\.\\PHYSICALDRIVE0");
    EXPECT_EQ(session.driveList.SelectionKind, "Hard Disk");
    EXPECT_FALSE(page.hintVisible());

    // The second partition of the disk, the FAT16 one. Its panel also names the search mode the
    // page was built with.
    const NodeSelection& partition = page.select(tree.node(disk).children[1]);
    EXPECT_EQ(partition.kind, NodeSelection::Kind::Partition);
    ASSERT_EQ(partition.panel.size(), 7u);
    EXPECT_EQ(partition.panel[2].value, "FAT16");
    EXPECT_EQ(partition.panel[3].value, "Photo Search");

    // The last logical drive is the volume image, since the images follow the disk's volumes.
    NodeId drive = tree.node(page.roots().logical).children.back();
    const NodeSelection& drivePanel = page.select(drive);
    EXPECT_EQ(drivePanel.kind, NodeSelection::Kind::LogicalDrive);
    ASSERT_EQ(drivePanel.panel.size(), 9u);
    EXPECT_EQ(drivePanel.panel[2].value, "NTFS");
    EXPECT_EQ(session.driveList.SelectionKind, "Logical");
    // The selected volume path is the device prefix followed by the panel's fourth value.
    EXPECT_EQ(session.driveList.selectedVolumePath, "\\\\.\\" + drivePanel.panel[3].value);

    EXPECT_TRUE(page.select(page.roots().computer).panel.empty());
    EXPECT_TRUE(page.hintVisible());
}

// With nothing attached, open() shows the dialog once. The first Retry finds nothing. The second
// attaches a GPT image, after which retry() lists it, so there are two retries and one disk.
TEST(DriveTreePage, NoDeviceDialogUntilRetryFindsAnAttachedImage) {
    Session session;
    ScriptedDialogs dialogs;
    DriveTreePage page(session, SearchMode::Basic);
    dialogs.beforeRetry = {
        [] {}, // nothing plugged in yet: the dialog stays
        [&] { ASSERT_TRUE(page.attachImage(test::fixturePath("partitions/gpt.img"), false)); }};
    ASSERT_TRUE(page.open(dialogs));
    EXPECT_EQ(dialogs.noDeviceShown, 1);
    EXPECT_EQ(dialogs.retries, 2);
    EXPECT_EQ(page.tree().node(page.roots().physical).children.size(), 1u);
}

// An empty script exits at once, so open() fails. refresh() with still nothing attached shows the
// dialog a second time and reports Exit.
TEST(DriveTreePage, ExitFromTheNoDeviceDialogClosesTheWindow) {
    Session session;
    ScriptedDialogs dialogs;
    DriveTreePage page(session, SearchMode::Signature);
    EXPECT_FALSE(page.open(dialogs));
    test::ScriptedPrompter prompter;
    EXPECT_EQ(page.refresh(prompter, dialogs), DriveTreePage::RefreshResult::Exit);
    EXPECT_EQ(dialogs.noDeviceShown, 2);
}

// refresh() picks up an image attached after open() without any message. It is refused while work
// runs or while recovered items are listed, with one message for each refusal, and a refused
// refresh leaves the tree as it was.
TEST(DriveTreePage, RefreshRebuildsTheTreeUnlessWorkHasStarted) {
    Session session;
    attachTwoImages(session);
    ScriptedDialogs dialogs;
    test::ScriptedPrompter prompter;
    DriveTreePage page(session, SearchMode::Deep);
    ASSERT_TRUE(page.open(dialogs));
    ASSERT_TRUE(page.attachImage(test::fixturePath("partitions/mbr-fat16.img"), false));
    EXPECT_EQ(page.refresh(prompter, dialogs), DriveTreePage::RefreshResult::Listed);
    EXPECT_EQ(page.tree().node(page.roots().physical).children.size(), 2u);
    EXPECT_TRUE(prompter.messages().empty());

    page.setWorkRunning(true);
    EXPECT_EQ(page.refresh(prompter, dialogs), DriveTreePage::RefreshResult::Refused);
    page.setWorkRunning(false);
    page.setRecoveredItemsListed(true);
    EXPECT_EQ(page.refresh(prompter, dialogs), DriveTreePage::RefreshResult::Refused);
    EXPECT_EQ(prompter.messages(), (std::vector<std::string>(2, kRefreshRefused)));
    EXPECT_EQ(page.tree().node(page.roots().physical).children.size(), 2u);
}

// A missing file and a folder are both refused, and neither source list grows.
TEST(DriveTreePage, AnImageThatCannotBeReadIsNotAttached) {
    Session session;
    DriveTreePage page(session, SearchMode::Basic);
    EXPECT_FALSE(page.attachImage("/nonexistent/card.img", false));
    EXPECT_FALSE(page.attachImage(test::makeTempDir(), true));
    EXPECT_TRUE(session.sources.diskImages.empty());
    EXPECT_TRUE(session.sources.volumeImages.empty());
}

} // namespace
} // namespace salvora
