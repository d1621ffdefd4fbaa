// SPDX-License-Identifier: GPL-3.0-or-later
#include "save/open_found_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "save/current_file_bar.h"
#include "save/scanned_card.h"

namespace salvora {
namespace fs = std::filesystem;
namespace {

using test::FixedAnswer;
using test::ScannedCard;

// Stands in for the desktop. It records every path handed to the default application and to the
// chooser, so the tests can check which of the two OpenFoundFile used and with which copy.
class RecordingOpener : public DesktopOpener {
public:
    explicit RecordingOpener(bool associated) : m_associated(associated) {}
    // Returns the flag given at construction. False acts as a file type with no associated
    // application, and the third test expects the chooser to be called then.
    bool openWithDefaultApplication(const std::string& path) override {
        opened.push_back(path);
        return m_associated;
    }
    void chooseApplication(const std::string& path) override { chosen.push_back(path); }
    std::vector<std::string> opened;
    std::vector<std::string> chosen;

private:
    bool m_associated;
};

// Fills a list the way the file panel would, for the folder found by its tree name.
FileList listOf(ScannedCard& card, const std::string& folder) {
    FileList list;
    PopulateList(card.folders, card.item(folder), card.walker.get(), list);
    return list;
}

// A linear search by the Name cell. It throws instead of returning a reference to nothing, so a
// fixture row that is missing fails the test and names the row.
const FileListRow& rowNamed(const FileList& list, const std::string& name) {
    for (const FileListRow& row : list.rows)
        if (row.cells[file_list::Name] == name)
            return row;
    throw std::runtime_error("no row " + name);
}

// The cases pin down temporaryCopyName: "QFX" plus the counter, then whatever follows the name's
// last dot. A trailing dot gives no extension. A leading dot is kept as the extension
// (".profile"). Spaces around the extension are dropped: "archive.tar. gz " with counter 12
// becomes "QFX12.gz".
TEST(TemporaryCopyName, NumbersTheCopyAndKeepsTheExtension) {
    struct Case {
        int counter;
        const char* name;
        const char* copy;
    } cases[] = {
        {0, "photo.JPG", "QFX0.JPG"}, {1, "README", "QFX1"},           {12, "archive.tar. gz ", "QFX12.gz"},
        {3, "trailing.", "QFX3"},     {4, ".profile", "QFX4.profile"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(temporaryCopyName(c.counter, c.name), c.copy) << c.name;
}

// The counter runs across calls on one context: the first copy is QFX0 and the second QFX1, each
// keeping ".JPG".
TEST(OpenFoundFile, CopiesTheFileQuietlyAndOpensIt) {
    ScannedCard card;
    // Answers SkipAll and cancel if ever asked. Any conflict question would therefore both show in
    // asked and stop the work, so asked staying 0 proves the stale copy was replaced without the
    // prompter.
    FixedAnswer never({ConflictAnswer::SkipAll, "", true});
    SaveContext context = card.saveContext(never);
    const std::string folder = test::makeTempDir();
    const FileList list = listOf(card, "100DEMO");
    RecordingOpener opener(true);

    // A stale copy of the same name from an earlier run is replaced without a question.
    std::ofstream(folder + "/QFX0.JPG") << "stale";
    OpenFoundFileOutcome first = OpenFoundFile(context, rowNamed(list, "IMG_0001.JPG"), folder, opener);
    OpenFoundFileOutcome second = OpenFoundFile(context, rowNamed(list, "IMG_0002.JPG"), folder, opener);

    ASSERT_EQ(first.kind, OpenFoundFileOutcome::Kind::File);
    EXPECT_EQ(first.copyPath, folder + "/QFX0.JPG");
    EXPECT_EQ(second.copyPath, folder + "/QFX1.JPG");
    EXPECT_EQ(test::readWholeFile(first.copyPath),
              test::readWholeFile(test::fixturePath("save/files/tree/DCIM/100DEMO/IMG_0001.JPG")));
    EXPECT_EQ(test::readWholeFile(second.copyPath),
              test::readWholeFile(test::fixturePath("save/files/tree/DCIM/100DEMO/IMG_0002.JPG")));
    EXPECT_EQ(opener.opened, (std::vector<std::string>{first.copyPath, second.copyPath}));
    // The stale QFX0.JPG written above was overwritten, yet the conflict prompter was never
    // consulted.
    EXPECT_EQ(never.asked, 0);
    // Opening goes through the save machinery, but it must leave the save counters alone and must
    // not leave QuietSave set afterwards.
    EXPECT_EQ(card.state.FilesSaved, 0u); // opening is not saving
    EXPECT_FALSE(card.state.QuietSave);
}

// A folder row gives Kind::Folder with that folder's tree item. A blank row, or a row whose Type
// the opener does not handle, gives Nothing and must write no copy.
TEST(OpenFoundFile, FolderRowsSelectTheirFolderAndOtherRowsDoNothing) {
    ScannedCard card;
    FixedAnswer never({ConflictAnswer::SkipAll, "", true});
    SaveContext context = card.saveContext(never);
    RecordingOpener opener(true);
    const std::string folder = test::makeTempDir();

    const FileList root = listOf(card, "Root");
    OpenFoundFileOutcome outcome = OpenFoundFile(context, rowNamed(root, "DCIM"), folder, opener);
    EXPECT_EQ(outcome.kind, OpenFoundFileOutcome::Kind::Folder);
    EXPECT_EQ(outcome.folderItem, card.item("DCIM"));

    // Every cell of a default-constructed row is empty.
    FileListRow blank;
    EXPECT_EQ(OpenFoundFile(context, blank, folder, opener).kind, OpenFoundFileOutcome::Kind::Nothing);
    FileListRow unknownType = rowNamed(listOf(card, "Docs"), "notes.txt");
    unknownType.cells[file_list::Type] = "Shortcut";
    EXPECT_EQ(OpenFoundFile(context, unknownType, folder, opener).kind, OpenFoundFileOutcome::Kind::Nothing);
    EXPECT_TRUE(opener.opened.empty());
    // An empty temporary folder shows that neither Nothing outcome made a copy.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(OpenFoundFile, UnassociatedFilesGoToTheChooserAndUnwritableCopiesAreReported) {
    ScannedCard card;
    FixedAnswer never({ConflictAnswer::SkipAll, "", true});
    SaveContext context = card.saveContext(never);
    const FileListRow notes = rowNamed(listOf(card, "Docs"), "notes.txt");

    // With no associated application the copy is still made, and its path goes to
    // chooseApplication.
    RecordingOpener unassociated(false);
    const std::string folder = test::makeTempDir();
    OpenFoundFileOutcome outcome = OpenFoundFile(context, notes, folder, unassociated);
    EXPECT_EQ(unassociated.chosen, (std::vector<std::string>{outcome.copyPath}));

    // A temporary folder that cannot be made (a file stands in its place): nothing to open, and the user
    // is told.
    const std::string blocked = test::makeTempDir() + "/not-a-folder";
    std::ofstream(blocked) << "in the way";
    RecordingOpener opener(true);
    outcome = OpenFoundFile(context, notes, blocked, opener);
    EXPECT_TRUE(outcome.copyPath.empty());
    EXPECT_TRUE(opener.opened.empty());
    // The failure is reported once, through the prompter's inform message, and no copy path is
    // returned.
    EXPECT_EQ(card.prompter.informed(), (std::vector<std::string>{kOpenedFileMissing}));
}

// In "evil./../../escaped" the last dot is followed by "/escaped", so even the extension alone
// carries a separator. The copy must still land directly inside the copies folder.
TEST(OpenFoundFile, AHostileNameStaysInsideTheTemporaryFolder) {
    ScannedCard card;
    FixedAnswer never({ConflictAnswer::SkipAll, "", true});
    SaveContext context = card.saveContext(never);
    FileListRow row = rowNamed(listOf(card, "Docs"), "notes.txt");
    row.cells[file_list::Name] = "evil./../../escaped";
    const fs::path parent = test::makeTempDir();
    const fs::path folder = parent / "copies";
    RecordingOpener opener(true);
    OpenFoundFileOutcome outcome = OpenFoundFile(context, row, folder.string(), opener);
    ASSERT_FALSE(outcome.copyPath.empty());
    EXPECT_EQ(fs::path(outcome.copyPath).parent_path(), folder);
    // The parent must hold exactly one entry, the copies folder itself, so nothing was written
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(parent), fs::directory_iterator{}), 1);
}

// The byte counter's argument is the total done so far, not an increment. After 1,500,000,000 (50
// %), a call with 1,000,000,000 would mean 33 %, and it is refused because the bar never moves
// back. advance returns true only when the position changes.
TEST(CurrentFileBar, CountsBytesUntilTheControlsLimitThenPercent) {
    CurrentFileBar bar;
    // A file no larger than one block is shown as done right away: the position equals the range
    // end.
    bar.prepare(100, 512); // smaller than one block: full at once
    EXPECT_FALSE(bar.percentageMode());
    EXPECT_EQ(bar.rangeEnd(), 100u);
    EXPECT_EQ(bar.position(), 100u);

    // Up to 0x7FFFFFFE bytes the range is the size itself. The next case, at 3,000,000,000,
    // switches to a range of 100.
    bar.prepare(0x7FFFFFFE, 65536); // the largest size counted in bytes
    EXPECT_FALSE(bar.percentageMode());
    EXPECT_TRUE(bar.advance(65536));
    EXPECT_EQ(bar.position(), 65536u);

    bar.prepare(3'000'000'000, 65536);
    EXPECT_TRUE(bar.percentageMode());
    EXPECT_EQ(bar.rangeEnd(), 100u);
    EXPECT_EQ(bar.position(), 0u);
    // 65536 of 3,000,000,000 rounds down to 0 %, the position the bar already has, so nothing
    // changes.
    EXPECT_FALSE(bar.advance(65536));        // 0 %: no change
    EXPECT_TRUE(bar.advance(1'500'000'000)); // 50 %
    EXPECT_EQ(bar.position(), 50u);
    EXPECT_FALSE(bar.advance(1'000'000'000)); // never backwards
    EXPECT_TRUE(bar.advance(3'000'000'000));
    EXPECT_EQ(bar.position(), 100u);

    // Computing done × 100 at this size would overflow 64 bits, yet half of UINT64_MAX must still
    // read 50.
    bar.prepare(UINT64_MAX, 4096); // a size no volume holds still gives sane percentages
    EXPECT_TRUE(bar.advance(UINT64_MAX / 2));
    EXPECT_EQ(bar.position(), 50u);
}

// Up to 70 characters the path comes back unchanged. One character more, and a space is put before
// each '/', the first one included.
TEST(WrappablePathText, BreaksOnlyPathsLongerThanSeventyCharacters) {
    const std::string seventy = "/media/backup/" + std::string(56, 'a');
    ASSERT_EQ(seventy.size(), 70u);
    EXPECT_EQ(wrappablePathText(seventy), seventy);
    EXPECT_EQ(wrappablePathText(seventy + "b"), " /media /backup /" + std::string(56, 'a') + "b");
}

} // namespace
} // namespace salvora
