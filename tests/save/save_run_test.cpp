// SPDX-License-Identifier: GPL-3.0-or-later
#include "save/save_run.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/mount.h>

#include "save/scanned_card.h"
#include "support/fixtures.h"

namespace salvora {
namespace fs = std::filesystem;
namespace {

using test::FixedAnswer;
using test::ScannedCard;

// Ticking the root ticks the whole card. Every fixture file must come back with the same bytes,
// and each file written counts both in the report and in FilesSaved.
TEST(RunTreeSave, SavesTheWholeCardWithItsFoldersByteForByte) {
    ScannedCard card;
    ASSERT_NE(card.walker, nullptr);
    card.folders.tree.toggleCheck(card.folders.tree.root());
    FixedAnswer overwrite({ConflictAnswer::Overwrite, "", false});
    const std::string out = test::makeTempDir();
    SaveRunReport report = card.save(out, overwrite);
    EXPECT_FALSE(report.stopped);

    // Names that fit 8.3 come back as their short entries spell them (upper case): compare paths ignoring
    // case.
    auto saved = test::filesBelowIgnoringCase(out);
    // Counting the comparisons keeps an empty or misread fixture tree from passing with nothing
    // compared.
    std::size_t compared = 0;
    for (const auto& [relative, original] :
         test::filesBelowIgnoringCase(test::fixturePath("save/files/tree"))) {
        ASSERT_TRUE(saved.count(relative)) << relative;
        EXPECT_TRUE(test::readWholeFile(saved[relative].string()) == test::readWholeFile(original.string()))
            << relative;
        ++compared;
    }
    EXPECT_EQ(compared, 6u);
    // The deleted note comes back from its consecutive clusters, under the name its entry still holds.
    const std::string gone = test::readWholeFile(test::fixturePath("save/files/tree-deleted/gone.txt"));
    bool found = false;
    // Any file in Docs with the note's bytes counts, so the test does not depend on the name the
    // save gave it.
    for (const auto& entry : fs::directory_iterator(fs::path(out) / "Docs"))
        found = found || test::readWholeFile(entry.path().string()) == gone;
    EXPECT_TRUE(found);
    EXPECT_EQ(report.filesWritten, report.totals.files);
    EXPECT_EQ(card.state.FilesSaved, report.totals.files);
}

// Ticking one folder makes its ancestors partly ticked. The totals and the written output then
// cover that folder and its single file only.
TEST(RunTreeSave, SavesOnlyWhatIsTicked) {
    ScannedCard card;
    // A folder among several at its level: only it is ticked, its parent becomes partly ticked.
    TreeItem longName = card.item("Long folder name with spaces");
    ASSERT_NE(longName, kNoTreeItem);
    card.folders.tree.toggleCheck(longName);
    EXPECT_EQ(card.folders.tree.checkState(card.folders.tree.root()), CheckState::PartlyTicked);
    FixedAnswer overwrite({ConflictAnswer::Overwrite, "", false});
    const std::string out = test::makeTempDir();
    SaveRunReport report = card.save(out, overwrite);
    EXPECT_EQ(report.totals.folders, 1u);
    EXPECT_EQ(report.totals.files, 1u);
    EXPECT_TRUE(fs::exists(fs::path(out) / "Long folder name with spaces/Ünïcode file.txt"));
    EXPECT_FALSE(fs::exists(fs::path(out) / "Docs"));
    EXPECT_FALSE(fs::exists(fs::path(out) / "top.bin"));
}

// One file of Docs is ticked on its own, by its row key. The full list of the folder's keys is
// passed with it. Only that file is saved, and the subfolder Old is left out.
TEST(RunTreeSave, AFolderWithFilesTickedOneByOneGivesOnlyThose) {
    ScannedCard card;
    const TreeItem docs = card.item("Docs");
    ASSERT_NE(docs, kNoTreeItem);
    const FolderNode* node = card.folders.nodeOf(docs);
    FileList list;
    // node->self is the folder's number as the walker knows it; the list honours the folder
    // model's stop flag.
    card.walker->listFiles(list, node->self, card.folders.ListStopFlag);
    std::vector<std::string> keys;
    for (const FileListRow& row : list.rows)
        keys.push_back(fileRowKey(row));
    ASSERT_GE(keys.size(), 2u);
    card.folders.tree.toggleFileTick(docs, keys.front(), keys);
    FixedAnswer overwrite({ConflictAnswer::Overwrite, "", false});
    const std::string out = test::makeTempDir();
    SaveRunReport report = card.save(out, overwrite);
    EXPECT_EQ(report.totals.files, 1u);
    EXPECT_EQ(report.filesWritten, 1u);
    EXPECT_TRUE(fs::exists(fs::path(out) / "Docs" / list.rows.front().cells[file_list::Name]));
    EXPECT_FALSE(fs::exists(fs::path(out) / "Docs" / list.rows.back().cells[file_list::Name]));
    EXPECT_FALSE(fs::exists(fs::path(out) / "Docs/Old")); // the folder below is not ticked
}

// Old is saved three times into the same folder. The first save meets no conflicts. The second,
// answered RenameAll, asks once and renames. The third, cancelled, stops before writing anything.
TEST(RunTreeSave, ASecondSaveRenamesOrStopsAsTheUserAnswers) {
    ScannedCard card;
    TreeItem old = card.item("Old");
    card.folders.tree.toggleCheck(old);
    const std::string out = test::makeTempDir();
    FixedAnswer overwrite({ConflictAnswer::Overwrite, "", false});
    card.save(out, overwrite);
    EXPECT_EQ(overwrite.asked, 0);

    FixedAnswer renameAll({ConflictAnswer::RenameAll, "", false});
    card.save(out, renameAll);
    EXPECT_TRUE(fs::exists(fs::path(out) / "Docs/Old/letter_dd_0.txt"));
    // One RenameAll answer covers the rest of this save, so the prompter is asked only once.
    EXPECT_EQ(renameAll.asked, 1);

    FixedAnswer cancel({ConflictAnswer::SkipAll, "", true});
    SaveRunReport report = card.save(out, cancel);
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.filesWritten, 0u);
    EXPECT_FALSE(fs::exists(fs::path(out) / "Docs/Old/letter_dd_1.txt"));
}

// A folder list whose names come from a hostile medium.
class HostileWalker : public FolderFileWalker {
public:
    // Every folder has the same four names, whatever folder number is asked for, each listed with
    // size "100".
    std::uint32_t rootSelf() const override { return 0; }
    void listFiles(FileList& list, std::uint32_t, const StopFlag&) override {
        for (const char* name : {"../../escaped.txt", "..", "/etc/passwd", "fine.txt"})
            appendFileRow(list, name, "100", "", "", "0", "", "");
    }
};

// The model is built by hand with three folders. The root holds "..", and the last field of the
// "a/../../b" node (7) matches the third field of "..". With four names per folder, 3 × 4 = 12
// files are expected.
TEST(RunTreeSave, NamesFromTheMediumNeverLeaveTheDestination) {
    ScannedCard card;
    FolderModel model;
    TreeItem root = model.tree.ensureRoot();
    model.FolderList.push_back(FolderNode{"..", kNoTreeItem, 7, 0});
    TreeItem dots = model.tree.insertItem(root, "..", kImageClosedFolder, 0);
    model.FolderList.push_back(FolderNode{"a/../../b", kNoTreeItem, 8, 7});
    model.tree.insertItem(dots, "a/../../b", kImageClosedFolder, 1);
    model.tree.toggleCheck(root);
    HostileWalker walker;
    FixedAnswer overwrite({ConflictAnswer::Overwrite, "", false});
    const fs::path parent = test::makeTempDir();
    const fs::path out = parent / "out";
    // A context put together by hand, with the card's devices and state but the FAT32 kind.
    SaveContext context{
        card.devices,      volumePath('D'), FileSystemKind::FAT32, card.volumes.volumeParameters, card.state,
        card.saveProgress, overwrite,       card.prompter};
    SaveRunContext run{model, walker, context};
    SaveRunReport report = RunTreeSave(run, out.string());
    EXPECT_EQ(report.totals.files, 12u);
    // Everything landed inside the destination, nothing beside or above it.
    std::size_t inside = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        inside += entry.is_regular_file();
    EXPECT_EQ(inside, 12u);
    std::size_t outside = 0;
    for (const auto& entry : fs::directory_iterator(parent))
        outside += entry.path() != out;
    EXPECT_EQ(outside, 0u);
    // Each component, folder or file, went through percent encoding, so the nesting stays below
    // out.
    EXPECT_TRUE(fs::exists(out / "%2E%2E" / "a%2F..%2F..%2Fb" / "..%2F..%2Fescaped.txt"));
    // The file named ".." beside the folder named "..": the folder keeps its name, the file takes the next.
    EXPECT_TRUE(fs::is_directory(out / "%2E%2E"));
    // The file ".." encodes to the same "%2E%2E" as the folder. A folder cannot be overwritten by
    // a file, even under the Overwrite answer, so the file takes the next _dd_ name.
    EXPECT_TRUE(fs::is_regular_file(out / "%2E%2E_dd_0"));
}

// Each bad destination is refused with its errno before any file is written or counted. The
// regular file in the way keeps its contents.
TEST(RunTreeSave, ADestinationThatCannotHoldFilesIsRefusedBeforeAnythingIsWritten) {
    const fs::path parent = test::makeTempDir();
    std::ofstream(parent / "plainfile") << "x";
    struct Case {
        const char* what;
        fs::path destination;
        int refusal;
    } cases[] = {
        {"a regular file", parent / "plainfile", ENOTDIR},
        {"a path below a regular file", parent / "plainfile/sub", ENOTDIR},
        {"a folder that cannot be made", "/proc/salvora-save-test", ENOENT},
    };
    // A fresh card for each case, so FilesSaved starts at zero every time.
    for (const Case& c : cases) {
        ScannedCard card;
        card.folders.tree.toggleCheck(card.folders.tree.root());
        FixedAnswer overwrite({ConflictAnswer::Overwrite, "", false});
        const SaveRunReport report = card.save(c.destination.string(), overwrite);
        EXPECT_EQ(report.destinationRefusal, c.refusal) << c.what;
        EXPECT_TRUE(report.incomplete()) << c.what;
        EXPECT_EQ(report.filesWritten, 0u) << c.what;
        EXPECT_EQ(card.state.FilesSaved, 0u) << c.what;
    }
    EXPECT_EQ(test::readWholeFile((parent / "plainfile").string()), "x");
}

// Here the destination itself is fine, so there is no refusal. The ticked folder Docs/Old cannot
// be made because a file stands at Docs. Every folder and every file below it is noted as a
// failure, Docs first with strerror(ENOTDIR).
TEST(RunTreeSave, AFolderThatCannotBeCreatedIsNamedWithEveryFileThatFailsInIt) {
    ScannedCard card;
    card.folders.tree.toggleCheck(card.item("Old"));
    const fs::path out = test::makeTempDir();
    // A file stands where the saved folder Docs has to go.
    std::ofstream(out / "Docs") << "in the way";
    FixedAnswer overwrite({ConflictAnswer::Overwrite, "", false});
    const SaveRunReport report = card.save(out.string(), overwrite);
    EXPECT_EQ(report.destinationRefusal, 0);
    EXPECT_EQ(report.foldersFailed, report.totals.folders); // Docs (its one folder is ticked) and Old
    EXPECT_EQ(report.filesWritten, 0u);
    EXPECT_EQ(report.filesFailed, report.totals.files);
    // One note for each folder and one for each file, in the order they were met.
    ASSERT_EQ(report.noted.size(), report.totals.folders + report.totals.files);
    EXPECT_EQ(describeNotedFile(report.noted[0]),
              (out / "Docs").string() + ": cannot be created: " + std::strerror(ENOTDIR));
    EXPECT_EQ(report.noted.back().outcome.failure, FileSaveOutcome::Failure::CannotCreate);
    EXPECT_TRUE(report.incomplete());
    EXPECT_EQ(test::readWholeFile((out / "Docs").string()), "in the way");
}

// Mounting a 24 KiB tmpfs needs privileges, so the test is skipped where the mount fails. The save
// must stop at the first file that does not fit: one failure, and the full-destination message
// shown once.
TEST(RunTreeSave, AFullDestinationStopsTheSaveWithTheMessage) {
    const fs::path tiny = test::makeTempDir();
    if (::mount("tmpfs", tiny.c_str(), "tmpfs", 0, "size=24k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    {
        ScannedCard card;
        card.folders.tree.toggleCheck(card.folders.tree.root());
        FixedAnswer overwrite({ConflictAnswer::Overwrite, "", false});
        SaveRunReport report = card.save(tiny.string(), overwrite);
        EXPECT_TRUE(report.stopped);
        EXPECT_LT(report.filesWritten, report.totals.files);
        EXPECT_EQ(report.filesFailed, 1u) << "the file the destination ran out on";
        ASSERT_EQ(card.prompter.informed().size(), 1u);
        EXPECT_EQ(card.prompter.informed()[0], kDestinationFullMessage);
    }
    ::umount(tiny.c_str());
}

} // namespace
} // namespace salvora
