// SPDX-License-Identifier: GPL-3.0-or-later
// Basic Search of FAT volumes made by mkfs.fat and mtools, checked against what the fixture script put in.
#include "fsrecovery/basic_search.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "base/text.h"
#include "fsrecovery/fat/directory_entry.h"
#include "support/fixtures.h"
#include "support/scripted_prompter.h"
#include "support/test_media.h"

namespace salvora {
namespace {

using test::ScriptedPrompter;

// One tab-separated manifest line: a kind, a path, then size, date and time for files only, and a
// state, which is always the last field.
struct ManifestEntry {
    char kind = 'F'; // 'D' folder, 'F' file
    std::string path;
    std::string size, date, time, state;
};

// Each line is split on tabs. Calls to fields.at throw on an empty or short line, and gtest
// reports that as a failure of the calling test. For a folder line "D, path, state", the state is
// field 2.
std::vector<ManifestEntry> readManifest(const std::string& path) {
    std::vector<ManifestEntry> entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream stream(line);
        std::string field;
        while (std::getline(stream, field, '\t'))
            fields.push_back(field);
        ManifestEntry entry;
        entry.kind = fields.at(0).at(0);
        entry.path = fields.at(1);
        if (entry.kind == 'F') {
            entry.size = fields.at(2);
            entry.date = fields.at(3);
            entry.time = fields.at(4);
        }
        entry.state = fields.back();
        entries.push_back(entry);
    }
    return entries;
}

// parentOf("Docs/a.txt") is "Docs", and a bare name gives "", the root's key in folderPaths.
// leafOf("Docs/a.txt") is "a.txt".
std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}
std::string leafOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One Basic Search of a volume image attached as D:, through a patchable view of it.
struct Scan {
    DeviceNamespace devices;
    VolumeState volumes;
    ScanTables tables;
    FolderModel folders;
    NullProgress progress;
    ScriptedPrompter prompter;
    StopFlag stop{false};
    std::shared_ptr<test::PatchedMedium> medium;
    BasicSearchOutcome outcome;
    std::unique_ptr<FolderFileWalker> walker;

    // Attaches the medium as D: and selects the whole of it as the volume: start 0, length
    // size/512 sectors. The size is dereferenced without a check.
    Scan(const std::string& image, const std::string& fileSystem)
        : medium(std::make_shared<test::PatchedMedium>(std::make_shared<FileMedium>(image))) {
        devices.setVolume('D', medium);
        volumes.selectedVolume = {volumePath('D'), fileSystemKindOf(fileSystem), 0, *medium->size() / 512};
    }
    // The context refers to this Scan's own members, so a run leaves its results in volumes,
    // tables and folders.
    BasicSearchContext context() {
        return BasicSearchContext{devices, volumePath('D'), volumes,  tables,
                                  folders, progress,        prompter, stop};
    }
    // The order matters: search first, then a walker over the same context, then folders are named
    // through that walker. list and fileRows use the walker, so they need run() first.
    void run() {
        auto c = context();
        outcome = RunBasicSearch(c);
        walker = BasicSearchFolderWalker(c);
        RenameAllFolders(folders, walker.get());
    }

    // Folder paths relative to Root ("DCIM/100PHOTO"), each with its item.
    std::map<std::string, TreeItem> folderPaths() const {
        // A depth-first walk with an explicit stack: the root maps to "", and each child joins its
        // parent's path with "/". Two siblings with the same text would keep only the last item.
        std::map<std::string, TreeItem> paths;
        std::vector<std::pair<TreeItem, std::string>> pending{{folders.tree.root(), ""}};
        while (!pending.empty()) {
            auto [item, path] = pending.back();
            pending.pop_back();
            paths[path] = item;
            for (TreeItem child : folders.tree.children(item))
                pending.push_back({child, (path.empty() ? "" : path + "/") + folders.tree.text(child)});
        }
        return paths;
    }
    FileList list(TreeItem item) {
        FileList files;
        PopulateList(folders, item, walker.get(), files);
        return files;
    }
    // Keys are upper-cased so manifest names match in any case. Folder rows are skipped, and a
    // repeated name keeps its last row.
    std::map<std::string, FileListRow> fileRows(TreeItem item) {
        std::map<std::string, FileListRow> rows;
        for (FileListRow& row : list(item).rows)
            if (!row.folder)
                rows[toUpperAscii(row.cells[file_list::Name])] = row;
        return rows;
    }
    // Returns false when nodeOf finds no node for the item.
    bool deleted(TreeItem item) const { return folders.nodeOf(item) && folders.nodeOf(item)->deleted; }
    // Cluster0Start is the sector where cluster 0 would start. With Cluster0Start 1000 and SPC 4,
    // cluster 5 starts at sector 1020.
    std::uint64_t clusterSector(std::uint32_t cluster) const {
        const VolumeParameters& p = volumes.volumeParameters;
        return p.Cluster0Start + std::uint64_t{cluster} * p.SPC;
    }
    // folderPaths().at throws if the path was not found.
    std::uint32_t selfOf(const std::string& path) const {
        return folders.nodeOf(folderPaths().at(path))->self;
    }
};

class FatImages : public ::testing::TestWithParam<const char*> {
protected:
    std::string image() const { return test::fixturePath(std::string("fat/") + GetParam() + ".img"); }
    std::string manifest() const { return test::fixturePath(std::string("fat/") + GetParam() + ".manifest"); }
    // The parameter is the fixture's base name; "fat16" selects FAT16 and anything else FAT32.
    std::string fileSystem() const { return std::string(GetParam()) == "fat16" ? "FAT16" : "FAT32"; }
};

TEST_P(FatImages, EveryFolderAndFileWhereTheImageHoldsIt) {
    const std::string hashBefore = test::sha256OfFile(image());
    Scan scan(image(), fileSystem());
    scan.run();
    EXPECT_TRUE(scan.outcome.parametersComputed);
    EXPECT_TRUE(scan.outcome.scanned);
    EXPECT_FALSE(scan.outcome.nothingFound);
    EXPECT_TRUE(scan.prompter.messages().empty());
    auto paths = scan.folderPaths();

    // The orphan: the only folder under KLX_Miscellaneous.
    ASSERT_TRUE(paths.count("KLX_Miscellaneous"));
    // The orphan's name is read from the tree, so that manifest paths starting with "Orphan" can
    // be moved onto it.
    const auto& orphans = scan.folders.tree.children(paths["KLX_Miscellaneous"]);
    ASSERT_EQ(orphans.size(), 1u);
    const std::string orphanPath = "KLX_Miscellaneous/" + scan.folders.tree.text(orphans[0]);

    std::map<std::string, std::set<std::string>> expectedFiles; // folder path -> names as written
    std::set<std::string> expectedFolders{"", "KLX_Miscellaneous", orphanPath};
    for (const ManifestEntry& entry : readManifest(manifest())) {
        std::string path = entry.path;
        // Entries marked gone are not expected. Since the folder sets are compared exactly, a gone
        // folder that still shows up fails the test.
        if (entry.state == "gone")
            continue;
        if (entry.state == "orphan")
            path = orphanPath + path.substr(std::string("Orphan").size());
        if (entry.kind == 'D') {
            // The orphan folder itself is already expected under its name from the tree.
            if (entry.state != "orphan")
                expectedFolders.insert(path);
            ASSERT_TRUE(paths.count(path)) << path;
            EXPECT_EQ(scan.deleted(paths[path]), entry.state == "deleted") << path;
            continue;
        }
        const std::string folder = parentOf(path);
        ASSERT_TRUE(paths.count(folder)) << path;
        auto rows = scan.fileRows(paths[folder]);
        const std::string name = toUpperAscii(leafOf(path));
        ASSERT_TRUE(rows.count(name)) << path;
        const auto& cells = rows[name].cells;
        EXPECT_EQ(cells[file_list::Size], entry.size) << path;
        EXPECT_EQ(cells[file_list::Date], entry.date) << path;
        EXPECT_EQ(cells[file_list::Time], entry.time) << path;
        // Only checks that Debug1 holds something, not what it holds.
        EXPECT_FALSE(cells[file_list::Debug1].empty()) << path;
        expectedFiles[folder].insert(leafOf(path));
    }
    expectedFiles[""].insert("FIXTURE"); // the volume label entry is listed as a file of the root

    // Nothing else: no folder and no file that was not put in, and every name in the case it was written
    // in (an 8.3 name such as "readme.txt" keeps its case in the entry's flags, not in a long name).
    std::set<std::string> foundFolders;
    // The found and expected folder sets must be equal, so an extra folder fails the test as
    // surely as a missing one.
    for (const auto& [path, item] : paths)
        foundFolders.insert(path);
    EXPECT_EQ(foundFolders, expectedFolders);
    for (const auto& [path, item] : paths) {
        std::set<std::string> names;
        for (const FileListRow& row : scan.list(item).rows)
            if (!row.folder)
                names.insert(row.cells[file_list::Name]);
        // Unlike fileRows, these names are compared in the case they were written in.
        EXPECT_EQ(names, expectedFiles[path]) << "folder " << path;
    }
    EXPECT_EQ(test::sha256OfFile(image()), hashBefore);
}

// A scan of the intact image gives the expected parameters. A second scan runs after sectors 0 and
// 6 were zeroed through the patched view, and must recover the same values from the directories
// instead of computing them.
TEST_P(FatImages, WipedBootSectorsAreRecoveredFromTheDirectories) {
    Scan reference(image(), fileSystem());
    reference.run();
    Scan scan(image(), fileSystem());
    scan.medium->fillSector(0, std::byte{0});
    scan.medium->fillSector(6, std::byte{0}); // the FAT32 backup boot sector
    scan.run();
    EXPECT_FALSE(scan.outcome.parametersComputed);
    ASSERT_TRUE(scan.outcome.parametersRecovered);
    const VolumeParameters& got = scan.volumes.volumeParameters;
    const VolumeParameters& want = reference.volumes.volumeParameters;
    EXPECT_EQ(got.SPC, want.SPC);
    EXPECT_EQ(got.Cluster0Start, want.Cluster0Start);
    EXPECT_EQ(got.firstFAT, want.firstFAT);
    EXPECT_EQ(got.SPF, want.SPF);
    EXPECT_EQ(got.RootStartSec, want.RootStartSec);
    EXPECT_EQ(scan.folderPaths().size(), reference.folderPaths().size());
    // A folder three levels deep shows the tree was rebuilt and not only the root.
    EXPECT_TRUE(scan.folderPaths().count("Documents/Reports 2024/Q1"));
}

TEST_P(FatImages, ParentLoopsAndClustersPastTheVolumeNeitherHangNorCrash) {
    Scan reference(image(), fileSystem());
    reference.run();
    const bool fat32 = fileSystem() == "FAT32";
    // The reference scan supplies the cluster numbers used to place the patches in the second
    // scan.
    const std::uint32_t dcim = reference.selfOf("DCIM");
    const std::uint32_t photo = reference.selfOf("DCIM/100PHOTO");
    const std::uint32_t music = reference.selfOf("Music");

    Scan scan(image(), fileSystem());
    // DCIM's ".." names its own child: DCIM and 100PHOTO are each other's parent.
    auto putCluster = [&](std::uint64_t byteOffset, std::uint32_t cluster) {
        // Writes a directory entry's start cluster: the low 16 bits at 0x1A and, on FAT32, the
        // high 16 bits at 0x14, each little-endian.
        scan.medium->patch(byteOffset + 0x1A, {std::byte(cluster & 0xFF), std::byte((cluster >> 8) & 0xFF)});
        if (fat32)
            scan.medium->patch(byteOffset + 0x14,
                               {std::byte((cluster >> 16) & 0xFF), std::byte((cluster >> 24) & 0xFF)});
    };
    // Entry 1 of DCIM's first sector (byte 32) is its "..", which now names 100PHOTO.
    putCluster(reference.clusterSector(dcim) * 512 + 32, photo);
    // Music's chain loops back on itself, and its first file names a cluster far past the volume.
    const VolumeParameters& p = reference.volumes.volumeParameters;
    // Music's FAT entry is 4 bytes on FAT32 and 2 on FAT16, and is set to Music itself. With
    // FAT16, firstFAT 4 and Music at cluster 5, it sits at byte 2048 + 10 = 2058.
    const std::uint64_t fatEntry = std::uint64_t{p.firstFAT} * 512 + std::uint64_t{music} * (fat32 ? 4 : 2);
    if (fat32)
        scan.medium->patch(fatEntry, {std::byte(music & 0xFF), std::byte((music >> 8) & 0xFF),
                                      std::byte((music >> 16) & 0xFF), std::byte(music >> 24)});
    else
        scan.medium->patch(fatEntry, {std::byte(music & 0xFF), std::byte(music >> 8)});
    // Entry 3 of Music's first sector gets a start cluster past the volume's end.
    putCluster(reference.clusterSector(music) * 512 + 3 * 32, fat32 ? 0x0FFFFFF0 : 0xFFF0);

    scan.run();
    std::set<std::uint32_t> selves;
    // Each folder's self may appear only once in FolderList, so the parent loop must not duplicate
    // a folder.
    for (const FolderNode& node : scan.folders.FolderList)
        EXPECT_TRUE(selves.insert(node.self).second) << node.self;
    // DCIM and 100PHOTO are both placed once, under KLX_Miscellaneous.
    EXPECT_EQ(scan.folders.tree.text(scan.folders.tree.parent(scan.folders.itemOfSelf(dcim))),
              "KLX_Miscellaneous");
    EXPECT_EQ(scan.folders.tree.text(scan.folders.tree.parent(scan.folders.itemOfSelf(photo))),
              "KLX_Miscellaneous");
    FileList list = scan.list(scan.folders.itemOfSelf(music));
    // The looping chain must still yield a bounded listing: at least one file and no more than 60.
    EXPECT_GE(list.fileCount, 1u);
    EXPECT_LE(list.fileCount, 60u);
}

// A zero first byte marks the end of a directory. It is put on the third entry of Music and, on
// FAT16, also on the third entry of the fixed root area.
TEST_P(FatImages, EndOfDirectoryMarkEndsASubfolderButNotTheFat16Root) {
    Scan reference(image(), fileSystem());
    reference.run();
    const std::uint32_t music = reference.selfOf("Music");
    Scan scan(image(), fileSystem());
    // The third entry of Music's first sector (after "." and "..") ends the directory.
    scan.medium->patch(reference.clusterSector(music) * 512 + 2 * 32, {std::byte{0}});
    if (fileSystem() == "FAT16")
        scan.medium->patch(std::uint64_t{reference.volumes.volumeParameters.RootStartSec} * 512 + 2 * 32,
                           {std::byte{0}});
    scan.run();
    EXPECT_EQ(scan.list(scan.folders.itemOfSelf(music)).fileCount, 0u);
    if (fileSystem() == "FAT16") {
        // Root entries in the later root sectors are still read: those folders keep their names.
        EXPECT_TRUE(scan.folderPaths().count("Old Folder"));
        EXPECT_TRUE(scan.folderPaths().count("Trash"));
        EXPECT_FALSE(scan.folderPaths().count("Documents"));
    }
}

// With stop set before the run, the search ends at once without any message. The root's files
// still count as found, so nothingFound stays false.
TEST_P(FatImages, StopKeepsWhatWasFoundAndBuildsTheTree) {
    Scan scan(image(), fileSystem());
    scan.stop = true;
    scan.run();
    EXPECT_TRUE(scan.outcome.stopped);
    EXPECT_TRUE(scan.prompter.messages().empty());
    // No folder was found, but the root's files are there to save.
    EXPECT_FALSE(scan.outcome.nothingFound);
    auto paths = scan.folderPaths();
    EXPECT_EQ(paths.size(), 2u); // Root and KLX_Miscellaneous
    EXPECT_TRUE(scan.tables.FoundFolderTable.empty());
}

// Each FatImages test runs once on the fat16 image and once on the fat32 image.
INSTANTIATE_TEST_SUITE_P(MkfsFat, FatImages, ::testing::Values("fat16", "fat32"));

TEST(BasicSearch, RecoveryIsImpossibleOnlyWhenTheRootListsNoFileEither) {
    // Neither card has a folder: one keeps its files in the root, the other holds only its label.
    struct Case {
        const char* image;
        bool nothingFound;
    };
    // Rows of size "0" are left out, so the blank card, which holds only its label, yields an
    // empty set. The flat card's manifest paths are bare names in the root.
    for (const Case& c : {Case{"fat/flat.img", false}, Case{"fat/blank.img", true}}) {
        Scan scan(test::fixturePath(c.image), "FAT32");
        scan.run();
        EXPECT_FALSE(scan.outcome.foldersFound) << c.image;
        EXPECT_EQ(scan.outcome.nothingFound, c.nothingFound) << c.image;
        std::set<std::string> rootFiles;
        for (const FileListRow& row : scan.list(scan.folders.tree.root()).rows)
            if (row.cells[file_list::Size] != "0")
                rootFiles.insert(row.cells[file_list::Name]);
        std::set<std::string> expected;
        if (!c.nothingFound)
            for (const ManifestEntry& entry : readManifest(test::fixturePath("fat/flat.manifest")))
                expected.insert(entry.path);
        EXPECT_EQ(rootFiles, expected) << c.image;
    }
}

// The medium holds 4096 sectors of zeros. The single message must match word for word, and the
// tree keeps only its root.
TEST(BasicSearch, UnreadableParametersAreReportedAndNothingIsScanned) {
    // A medium of zeros: no boot sector and no directory to recover the parameters from.
    DeviceNamespace devices;
    devices.setVolume('D', std::make_shared<MemoryMedium>(std::vector<std::byte>(4096 * 512)));
    VolumeState volumes;
    volumes.selectedVolume = {volumePath('D'), FileSystemKind::FAT32, 0, 4096};
    ScanTables tables;
    FolderModel folders;
    NullProgress progress;
    ScriptedPrompter prompter;
    StopFlag stop{false};
    BasicSearchContext context{devices, volumePath('D'), volumes, tables, folders, progress, prompter, stop};
    BasicSearchOutcome outcome = RunBasicSearch(context);
    EXPECT_FALSE(outcome.scanned);
    ASSERT_EQ(prompter.messages().size(), 1u);
    EXPECT_EQ(
        prompter.messages()[0],
        "Unable to calculate partition parameters.\n\nPlease select the partition from the list of Logical "
        "Drive or click on \u2018Search more Partitions\u2019 in case of deleted or missing Drives.");
    EXPECT_TRUE(outcome.nothingFound);
    EXPECT_EQ(folders.tree.itemCount(), 1u);
    EXPECT_EQ(folders.tree.text(folders.tree.root()), "Root");
}

// Nothing is attached as Q:, so the search finds nothing and leaves only the root.
TEST(BasicSearch, MissingDeviceEndsWithOnlyTheRoot) {
    DeviceNamespace devices;
    VolumeState volumes;
    volumes.selectedVolume = {volumePath('Q'), FileSystemKind::FAT16, 0, 4096};
    ScanTables tables;
    FolderModel folders;
    NullProgress progress;
    ScriptedPrompter prompter;
    StopFlag stop{false};
    BasicSearchContext context{devices, volumePath('Q'), volumes, tables, folders, progress, prompter, stop};
    BasicSearchOutcome outcome = RunBasicSearch(context);
    EXPECT_TRUE(outcome.nothingFound);
    EXPECT_EQ(folders.tree.itemCount(), 1u);
}

// Public images made on real systems by others, with their own listings.
TEST(BasicSearchExternal, DeletedDirectoryImage) {
    // sharedTestdata yields nothing when the data is not present, and the test is skipped instead
    // of failed.
    auto image = test::sharedTestdata("dfir_ntfs/fat_deleted_dir.raw.gz");
    if (!image)
        GTEST_SKIP() << "shared test data absent";
    Scan scan(*image, "FAT32");
    scan.run();
    ASSERT_TRUE(scan.outcome.parametersComputed);
    auto paths = scan.folderPaths();
    // Both folders were deleted with everything in them; their entries are still there to list.
    for (const auto& [folder, files] : {std::pair<const char*, std::uint64_t>{"test", 14}, {"test_2", 2}}) {
        ASSERT_TRUE(paths.count(folder)) << folder;
        EXPECT_TRUE(scan.deleted(paths[folder])) << folder;
        EXPECT_EQ(scan.list(paths[folder]).fileCount, files) << folder;
    }
}

TEST(BasicSearchExternal, Fat16FullListing) {
    auto image = test::sharedTestdata("dfir_ntfs/fat16.raw.gz");
    auto listing = test::sharedTestdata("dfir_ntfs/fat16_full_test.txt");
    if (!image || !listing)
        GTEST_SKIP() << "shared test data absent";
    Scan scan(*image, "FAT16");
    scan.run();
    ASSERT_TRUE(scan.outcome.parametersComputed);
    auto paths = scan.folderPaths();
    std::map<std::string, std::map<std::string, FileListRow>> listed;
    std::ifstream in(*listing);
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        // "/10/10.txt 2021-12-26+15:34:16.0000000000"
        const std::string path = line.substr(1, line.rfind(' ') - 1);
        // Folders are skipped, since only files are looked up.
        if (paths.count(path))
            continue; // a folder
        const std::string folder = parentOf(path);
        ASSERT_TRUE(paths.count(folder)) << path;
        // Each folder's rows are listed once and then reused for its other files.
        if (!listed.count(folder))
            listed[folder] = scan.fileRows(paths[folder]);
        EXPECT_TRUE(listed[folder].count(toUpperAscii(leafOf(path)))) << path;
        ++checked;
    }
    // More than 500 files must be checked, so a listing that failed to load cannot pass.
    EXPECT_GT(checked, 500);
}

TEST(BasicSearchExternal, ALiveEntryNamesAFolderBeforeAStaleDeletedOne) {
    // The root holds a deleted entry "_" and a live entry "4" for the same cluster, and two directories
    // whose ".." names the root but that no root entry names.
    auto image = test::sharedTestdata("dfir_ntfs/fat_noloop.raw.gz");
    if (!image)
        GTEST_SKIP() << "shared test data absent";
    Scan scan(*image, "FAT16");
    scan.run();
    auto paths = scan.folderPaths();
    ASSERT_TRUE(paths.count("4"));
    EXPECT_FALSE(scan.deleted(paths["4"]));
    // The stale deleted entry "_" must not give the folder its name.
    EXPECT_FALSE(paths.count("_"));
    for (const char* name : {"1_", "2_", "5"})
        EXPECT_TRUE(paths.count(name)) << name;
    int lost = 0;
    // Counts root children whose name starts with "DIR"; rfind("DIR", 0) == 0 is a prefix test.
    // The count must equal the two directories that no root entry names.
    for (TreeItem child : scan.folders.tree.children(scan.folders.tree.root()))
        lost += scan.folders.tree.text(child).rfind("DIR", 0) == 0;
    EXPECT_EQ(lost, 2);
}

TEST(BasicSearchExternal, AMovedFolderShowsOnceWhereItIsNow) {
    auto image = test::sharedTestdata("dfir_ntfs/fat16_moved.raw.gz");
    if (!image)
        GTEST_SKIP() << "shared test data absent";
    Scan scan(*image, "FAT16");
    scan.run();
    auto paths = scan.folderPaths();
    EXPECT_TRUE(paths.count("test/2/11"));
    EXPECT_TRUE(paths.count("test/1"));
    // The folder appears only in its new place, so test/1 is left with no children.
    EXPECT_EQ(scan.folders.tree.children(paths["test/1"]).size(), 0u);
    auto files = scan.fileRows(paths["test/2/11"]);
    EXPECT_TRUE(files.count("1.TXT"));
}

TEST(BasicSearchExternal, LoopingDirectoriesEnd) {
    auto image = test::sharedTestdata("dfir_ntfs/fat32_loop.raw.gz");
    if (!image)
        GTEST_SKIP() << "shared test data absent";
    Scan scan(*image, "FAT32");
    scan.run();
    // Lists every folder; the test passes only by returning, so it guards against hangs and
    // crashes.
    for (const auto& [path, item] : scan.folderPaths())
        scan.list(item);
    SUCCEED();
}

} // namespace
} // namespace salvora
