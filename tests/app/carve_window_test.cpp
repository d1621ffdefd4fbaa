// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/carve_window.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

#include "app/drive_tree_page.h"
#include "support/fixtures.h"

namespace salvora {
namespace {

// The no-device dialog returns false, which the drive page takes as Exit, and a whole-medium scan
// is never confirmed. A window built with these only gets past open() when a device is already
// attached.
struct NoDialogs : DeviceDialogs {
    bool runNoDevice(const std::function<bool()>&) override { return false; }
    bool confirmWholeMediumScan() override { return false; }
};

// A carving window's drive page over the camera card: an MBR disk with one FAT32 partition.
struct CardWindow {
    // The card image is attached before open() so that the page lists a disk and never shows the
    // no-device dialog. The same mode goes to the page, through searchModeOf, and to the window
    // state. The data directory defaults to SALVORA_DATA_DIR, where Next reads its type tables.
    explicit CardWindow(CarveMode mode, std::string dataDirectory = SALVORA_DATA_DIR)
        : page(session, searchModeOf(mode)), state(session, mode, std::move(dataDirectory)) {
        session.sources.diskImages = {test::fixturePath("carving/card.img")};
        NoDialogs dialogs;
        EXPECT_TRUE(page.open(dialogs));
    }
    // Targets as the drive page hands them: the whole card, and the card's partition whose summary
    // later reads FAT32.
    std::optional<Target> disk() const { return Target{Target::Kind::WholeDisk, 0, 0, 0}; }
    std::optional<Target> partition() const { return Target{Target::Kind::Partition, 0, 1, 0}; }
    // The page's tree goes with the target, and Start and End stay raw box text, so the state does
    // its own trimming and parsing.
    CarveWindowState::Decision next(const std::optional<Target>& target, const std::string& start,
                                    const std::string& end) {
        return state.nextOnDrivePage(page.tree(), target, start, end);
    }

    // Declared before page and state because both take the session in the constructor's
    // initialiser list. Members are built in declaration order, so moving this below them would
    // hand them an unbuilt session.
    Session session;
    DriveTreePage page;
    CarveWindowState state;
};

// Each case fails one check while every earlier check passes, so the expected texts show the order
// of the checks: the selection first, then the Start text, then the End text. One window serves
// all cases because a refusal leaves the step at Drive. End must be a number above Start, so "10"
// to "10" and "0" to "0" are refused as well as "100" to "99".
TEST(CarveWindow, TheDrivePageRefusesWithTheTextsInTheirOrder) {
    CardWindow window(CarveMode::Photo);
    struct Case {
        bool target;
        const char* start;
        const char* end;
        const char* message;
    };
    const Case cases[] = {
        {false, "0", "1000", kSelectDriveFirstMessage}, // a fixed node of the tree
        {true, "", "1000", kEnterStartSectorMessage},
        {true, " x ", "1000", kEnterStartSectorMessage},
        {true, "10", "", kEndSectorMessage},
        {true, "10", "10", kEndSectorMessage},   // End equal to Start
        {true, "0", "0", kEndSectorMessage},     // End 0
        {true, "100", "99", kEndSectorMessage},  // backwards
        {true, "0", "12abc", kEndSectorMessage}, // not a number
    };
    for (const Case& c : cases) {
        // Tags any failure inside the loop with the range being tried.
        SCOPED_TRACE(std::string(c.start) + " to " + c.end);
        const auto decision = window.next(c.target ? window.partition() : std::nullopt, c.start, c.end);
        EXPECT_EQ(decision.action, CarveWindowState::Action::Message);
        EXPECT_EQ(decision.message, c.message);
        EXPECT_EQ(window.state.step(), CarveWindowState::Step::Drive);
    }
}

// " 2048 " is accepted, so the Start text is trimmed before it is parsed. A Proceed moves the step
// to Options and fixes the device path and the range for the later pages.
TEST(CarveWindow, NextSelectsTheDriveAndSummarisesTheSearch) {
    CardWindow partition(CarveMode::Photo);
    auto decision = partition.next(partition.partition(), " 2048 ", "4095");
    ASSERT_EQ(decision.action, CarveWindowState::Action::Proceed) << decision.message;
    EXPECT_EQ(partition.state.step(), CarveWindowState::Step::Options);
    EXPECT_EQ(partition.state.devicePath(), "\\\\.\\PhysicalDrive0");
    EXPECT_EQ(partition.state.range().start, 2048u);
    EXPECT_EQ(partition.state.range().end, 4095u);
    // A partition gives four rows: mode, partition type, start and end. Each name carries its own
    // number and the " : " separator.
    const std::vector<std::pair<std::string, std::string>> fourRows = {{"1. Search Type : ", "Photo Search"},
                                                                       {"2. Partition Type : ", "FAT32"},
                                                                       {"3. Start Sector : ", "2048"},
                                                                       {"4. End Sector : ", "4095"}};
    ASSERT_EQ(partition.state.summary().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(partition.state.summary()[i].name, fourRows[i].first);
        EXPECT_EQ(partition.state.summary()[i].value, fourRows[i].second);
    }
    // On the Options page the help line is the results-folder notice of the window's mode.
    EXPECT_EQ(partition.state.helpLine(), resultsFolderNotice(CarveMode::Photo));
    // A filled PhotoTypeTable shows that Next, not the constructor, read the data files.
    EXPECT_FALSE(partition.session.carving.PhotoTypeTable.empty()); // the data files were read

    // A whole disk has no partition type; Signature Search names itself and fills its chooser.
    CardWindow disk(CarveMode::Signature);
    // For a whole disk the partition-type row is dropped and the remaining rows are renumbered, so
    // End moves to the third row.
    decision = disk.next(disk.disk(), "0", "98303");
    ASSERT_EQ(decision.action, CarveWindowState::Action::Proceed) << decision.message;
    ASSERT_EQ(disk.state.summary().size(), 3u);
    EXPECT_EQ(disk.state.summary()[0].value, "Signature Search");
    EXPECT_EQ(disk.state.summary()[1].name, "2. Start Sector : ");
    EXPECT_EQ(disk.state.summary()[2].value, "98303");
    // Signature Search fills its type chooser on Next, with every row ticked.
    ASSERT_FALSE(disk.session.carving.typeChooser.rows.empty());
    for (const TypeChooserRow& row : disk.session.carving.typeChooser.rows)
        EXPECT_TRUE(row.checked);
}

// The temporary folder is empty, so the first data file cannot be opened. Next reports Fatal with
// a message naming the file, and the step stays at Drive.
TEST(CarveWindow, AMissingDataFileIsFatal) {
    CardWindow window(CarveMode::Signature, test::makeTempDir());
    const auto decision = window.next(window.partition(), "2048", "4095");
    EXPECT_EQ(decision.action, CarveWindowState::Action::Fatal);
    EXPECT_NE(decision.message.find("Couldn't open source file: "), std::string::npos);
    EXPECT_EQ(window.state.step(), CarveWindowState::Step::Drive);
}

// The destination must be a whole path to a folder that exists or can be made; Signature Search first
// needs a ticked type. Nothing is made on disk for a refused Next.
TEST(CarveWindow, TheOptionsPageRefusesWhatCannotBeCarvedInto) {
    const std::string root = test::makeTempDir();
    // A regular file inside root, so that a path below it can never be made into a folder.
    std::ofstream(root + "/a-file") << "not a folder";
    CardWindow window(CarveMode::Signature);
    ASSERT_EQ(window.next(window.partition(), "2048", "4095").action, CarveWindowState::Action::Proceed);

    // With no type ticked, even a usable destination is refused, so the type check comes before
    // the destination checks.
    window.session.carving.typeChooser.checkAll(false);
    auto decision = window.state.nextOnOptionsPage(root + "/out");
    EXPECT_EQ(decision.message, kNoTypeCheckedMessage);
    // A refused Next creates nothing on disk.
    EXPECT_FALSE(std::filesystem::exists(root + "/out"));
    window.session.carving.typeChooser.find("JPG")->checked = true;
    window.session.carving.typeChooser.find("PNG")->checked = true;

    // Empty, blank and relative paths all get the same message.
    for (const std::string& typed : {std::string(), std::string("   "), std::string("relative/folder")}) {
        decision = window.state.nextOnOptionsPage(typed);
        EXPECT_EQ(decision.message, kChooseDestinationMessage) << typed;
    }
    // A folder under a regular file cannot be made, which gives a separate message. The step stays
    // at Options.
    decision = window.state.nextOnOptionsPage(root + "/a-file/below");
    EXPECT_EQ(decision.message, kDestinationUnusableMessage);
    EXPECT_EQ(window.state.step(), CarveWindowState::Step::Options);

    // Surrounding spaces and the trailing slash are stripped, so the destination is stored as
    // root/out. A Proceed creates the folder and moves to Scanning. The containing folder is the
    // destination plus two fixed subfolders, the last named after the mode.
    decision = window.state.nextOnOptionsPage(" " + root + "/out/ ");
    ASSERT_EQ(decision.action, CarveWindowState::Action::Proceed) << decision.message;
    EXPECT_EQ(window.state.step(), CarveWindowState::Step::Scanning);
    EXPECT_EQ(window.state.destination(), root + "/out");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/out"));
    EXPECT_EQ(window.state.containingFolder(), root + "/out/Quillwort Salvora/Signature Search");
    // One results row for each ticked type, in chooser order: JPG, then PNG.
    ASSERT_EQ(window.session.carving.TypeResultsTable.size(), 2u);
    EXPECT_EQ(window.session.carving.TypeResultsTable[0].fileTypes, "JPG");
    EXPECT_EQ(window.session.carving.TypeResultsTable[1].fileTypes, "PNG");
    EXPECT_EQ(window.state.helpLine(), kCarveScanningHelp);
    // The help line follows the scan flags: the scanning help while the scan runs, and the ended
    // text once setScanEnded(true) is called.
    window.state.setScanEnded(true);
    EXPECT_EQ(window.state.helpLine(), kCarveScanEndedText);
}

// While a scan runs, Back and Next both return Nothing. Once the scan stops, each Back goes one
// page back, Scanning to Options to Drive, and returning to Drive clears the summary. At Drive a
// running partition search again blocks both. Without one, Back closes the window.
TEST(CarveWindow, BackWalksThePagesAndWaitsForWork) {
    const std::string root = test::makeTempDir();
    CardWindow window(CarveMode::Photo);
    ASSERT_EQ(window.next(window.partition(), "2048", "4095").action, CarveWindowState::Action::Proceed);
    ASSERT_EQ(window.state.nextOnOptionsPage(root).action, CarveWindowState::Action::Proceed);

    window.state.setScanRunning(true);
    EXPECT_EQ(window.state.back(), CarveWindowState::BackAction::Nothing);
    EXPECT_EQ(window.state.nextOnOptionsPage(root).action, CarveWindowState::Action::Nothing);
    window.state.setScanRunning(false);
    EXPECT_EQ(window.state.back(), CarveWindowState::BackAction::ToOptions);
    EXPECT_EQ(window.state.back(), CarveWindowState::BackAction::ToDrive);
    EXPECT_TRUE(window.state.summary().empty());
    EXPECT_EQ(window.state.helpLine(), kCarveDrivePageHelp);
    window.state.setPartitionSearchRunning(true);
    EXPECT_EQ(window.next(window.partition(), "2048", "4095").action, CarveWindowState::Action::Nothing);
    EXPECT_EQ(window.state.back(), CarveWindowState::BackAction::Nothing);
    window.state.setPartitionSearchRunning(false);
    EXPECT_EQ(window.state.back(), CarveWindowState::BackAction::Close);
}

// The Video label starts with a space that the Photo label lacks. Each clearing note names its
// mode's item with the same count of 2000.
TEST(CarveWindow, EachModeHasItsOwnNotes) {
    EXPECT_EQ(destinationLabel(CarveMode::Photo),
              "Browse path where the recovered data will be saved by Quillwort Salvora");
    EXPECT_EQ(destinationLabel(CarveMode::Video),
              " Browse path where the recovered data will be saved by Quillwort Salvora");
    EXPECT_NE(clearingNote(CarveMode::Photo).find("2000 thumbnails."), std::string::npos);
    EXPECT_NE(clearingNote(CarveMode::Signature).find("2000 files."), std::string::npos);
    EXPECT_NE(clearingNote(CarveMode::Video).find("2000 videos."), std::string::npos);
}

// The counts are summed, and only types with a nonzero count are listed, in the map's key order.
// For example, BMP 1, JPG 0 and PNG 3 give "4 header(s) (BMP 1, PNG 3)". A total of zero gives an
// empty string, even when a type is present with count 0.
TEST(CarveRun, ThePassedOverLineCountsEachTypeAndIsLeftOutWhenNothingWasPassedOver) {
    struct Case {
        std::map<std::string, std::uint64_t> passedOver;
        const char* summary;
    };
    const Case cases[] = {
        {{}, ""},
        {{{"JPG", 0}}, ""},
        {{{"JPG", 2}}, "Passed over 2 header(s) that cannot belong to their type (JPG 2)"},
        {{{"BMP", 1}, {"JPG", 0}, {"PNG", 3}},
         "Passed over 4 header(s) that cannot belong to their type (BMP 1, PNG 3)"},
    };
    for (const Case& c : cases) {
        CarveScanOutcome outcome;
        outcome.passedOver = c.passedOver;
        EXPECT_EQ(passedOverSummary(outcome), c.summary);
    }
}

} // namespace
} // namespace salvora
