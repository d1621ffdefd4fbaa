// SPDX-License-Identifier: GPL-3.0-or-later
// salvora deep end to end on cards made by sfdisk, mkfs.fat and mtools and then damaged: the folders come
// back and save byte for byte, the card is never written.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>

#include "run_cli.h"
#include "support/fixtures.h"

namespace salvora::test {
namespace fs = std::filesystem;
namespace {

// Compares a save folder with the union of the given fixture folders under deep/: same number of
// files, and each expected relative path present with the same SHA-256. An extra or missing file
// fails on the count before any content is compared.
void expectSavedAsPutIn(const fs::path& saved, const std::vector<std::string>& originals) {
    auto out = filesBelowIgnoringCase(saved);
    std::map<std::string, fs::path> expected;
    // map::merge leaves a key in the source when it is already in expected, so a relative path
    // repeated in a later folder counts once, from the first folder that holds it.
    for (const std::string& folder : originals)
        expected.merge(filesBelowIgnoringCase(fixturePath("deep/" + folder)));
    ASSERT_EQ(out.size(), expected.size());
    for (const auto& [relative, path] : expected) {
        // ASSERT rather than EXPECT, so out[relative] is never used on a missing key, which would
        // insert an empty path.
        ASSERT_TRUE(out.count(relative)) << relative;
        EXPECT_EQ(sha256OfFile(out[relative].string()), sha256OfFile(path.string())) << relative;
    }
}

TEST(SalvoraDeep, CardsWithoutPartitionTableOrBootSectorsSaveEveryFile) {
    struct Case {
        const char* image;
        const char* originals;
    };
    // Each image pairs with the folder of files that were written to it before it was damaged.
    for (const Case& c :
         {Case{"wiped-table.img", "wiped-table.files"}, Case{"no-boot.img", "no-boot.files"}}) {
        SCOPED_TRACE(c.image);
        const std::string image = fixturePath(std::string("deep/") + c.image);
        // The hash taken before both runs is checked again at the end, after the save, so a write
        // to the image by either run fails the case.
        const std::string before = sha256OfFile(image);
        CliRun tree = runSalvora({"--no-devices", "--image", image, "deep", "disk0", "--fs", "FAT32"});
        ASSERT_EQ(tree.exitCode, 0) << tree.err;
        // Folders come back in this order and indentation even though the partition table or the
        // boot sectors are gone.
        EXPECT_EQ(tree.out, "Root\n  DCIM\n    Holiday\n      Beach\n    Work\n  KLX_Miscellaneous\n");

        // The recovered folder is not created here; the save run gets a path below a fresh
        // temporary folder.
        const fs::path out = fs::path(makeTempDir()) / "recovered";
        CliRun save = runSalvora(
            {"--no-devices", "--image", image, "deep", "disk0", "--fs", "FAT32", "--save", out.string()});
        ASSERT_EQ(save.exitCode, 0) << save.err;
        expectSavedAsPutIn(out, {c.originals});
        EXPECT_EQ(sha256OfFile(image), before);
    }
}

// Both volumes' files must come back, each compared with the folder of the volume it was written
// to.
TEST(SalvoraDeep, TwoVolumesSaveEachFileFromItsOwnVolume) {
    const std::string image = fixturePath("deep/two-volumes.img");
    CliRun root =
        runSalvora({"--no-devices", "--image", image, "deep", "disk0", "--fs", "FAT32", "--ls", "/"});
    ASSERT_EQ(root.exitCode, 0) << root.err;
    const auto first = root.out.find("first.txt");
    ASSERT_NE(first, std::string::npos) << root.out;
    // first.txt listed before second.txt in the root listing of the merged volumes.
    EXPECT_LT(first, root.out.find("second.txt")) << root.out;
    EXPECT_NE(root.out.find("3 Folders, 2 Files"), std::string::npos) << root.out;

    const fs::path out = fs::path(makeTempDir()) / "recovered";
    CliRun save = runSalvora(
        {"--no-devices", "--image", image, "deep", "disk0", "--fs", "FAT32", "--save", out.string()});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    expectSavedAsPutIn(out, {"two-volumes.files", "two-volumes.files-2"});
}

// Folders without a name of their own are numbered by each search in its own way.
std::string withoutDirNumbers(std::string tree) {
    // Both "DIR_12" and "DIR12" become "DIR", so the two searches' trees compare equal whatever
    // numbers each gave.
    return std::regex_replace(tree, std::regex("DIR_?[0-9]+"), "DIR");
}

TEST(SalvoraDeep, IntactVolumesGiveTheTreeOfBasicSearch) {
    for (const char* fileSystem : {"FAT16", "FAT32"}) {
        SCOPED_TRACE(fileSystem);
        // fileSystem[3] is '1' for "FAT16" and '3' for "FAT32", which picks fat16.img or
        // fat32.img.
        const std::string image =
            fixturePath(std::string("fat/") + (fileSystem[3] == '1' ? "fat16" : "fat32") + ".img");
        // Basic Search reads the same image as a logical drive, D:, which gives the reference
        // tree.
        CliRun basic = runSalvora({"--no-devices", "--volume-image", image, "basic", "D:"});
        CliRun deep = runSalvora({"--no-devices", "--image", image, "deep", "disk0", "--fs", fileSystem});
        ASSERT_EQ(basic.exitCode, 0) << basic.err;
        ASSERT_EQ(deep.exitCode, 0) << deep.err;
        EXPECT_EQ(withoutDirNumbers(deep.out), withoutDirNumbers(basic.out));
    }
}

TEST(SalvoraDeep, NtfsRecordsOfACardWithoutBootSectorsSaveEveryFile) {
    const std::string image = fixturePath("deep-ntfs/card.img");
    // The fixture exists only where it could be built, so the test skips instead of failing.
    if (!fs::exists(image))
        GTEST_SKIP() << "the NTFS card needs FUSE to be built";
    const fs::path out = fs::path(makeTempDir()) / "recovered";
    // The MFT mirror repeats the first records, so a few system files come twice: keep both.
    CliRun save = runSalvora({"--no-devices", "--image", image, "deep", "disk0", "--fs", "NTFS", "--save",
                              out.string(), "--on-conflict", "rename"});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    auto saved = filesBelowIgnoringCase(out);
    // Only the expected files are checked, not the count: the renamed duplicates from the mirror
    // are extra files in the save.
    for (const auto& [relative, path] : filesBelowIgnoringCase(fixturePath("deep-ntfs/files/card"))) {
        ASSERT_TRUE(saved.count(relative)) << relative;
        EXPECT_EQ(sha256OfFile(saved[relative].string()), sha256OfFile(path.string())) << relative;
    }
}

TEST(SalvoraDeep, RangeAndFileSystemMistakesAreSaid) {
    const std::string image = fixturePath("deep/fat16-root.img");
    // A range whose end equals its start, 100-100, is refused with exit code 2.
    CliRun reversed = runSalvora(
        {"--no-devices", "--image", image, "deep", "disk0", "--fs", "FAT16", "--range", "100-100"});
    EXPECT_EQ(reversed.exitCode, 2);
    EXPECT_NE(reversed.err.find("The value of \xE2\x80\x98"
                                "End Sector\xE2\x80\x99 cannot be less than or equal to the \xE2\x80\x98"
                                "Start Sector\xE2\x80\x99 of the Drive."),
              std::string::npos)
        << reversed.err;
    // A well-formed range that holds no volume is not an error: exit 0, a message on stderr and a
    // tree holding only Root.
    CliRun empty = runSalvora(
        {"--no-devices", "--image", image, "deep", "disk0", "--fs", "FAT16", "--range", "1000-2000"});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_NE(
        empty.err.find("Recovery is not possible in Deep Search Mode, use other search mode to recover your "
                       "data."),
        std::string::npos)
        << empty.err;
    EXPECT_EQ(empty.out, "Root\n");
    // A file system name the deep command does not take ends with a nonzero exit code.
    CliRun unknown = runSalvora({"--no-devices", "--image", image, "deep", "disk0", "--fs", "HFS+"});
    EXPECT_NE(unknown.exitCode, 0);
}

} // namespace
} // namespace salvora::test
