// SPDX-License-Identifier: GPL-3.0-or-later
// The exFAT walk of Basic Search on volumes built with exact ground truth: what is listed where, deleted
// or not, and what a damaged volume does to it.
#include "fsrecovery/exfat/exfat_walker.h"

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "support/exfat_image.h"
#include "volumes/exfat_boot.h"

namespace salvora::exfat {
namespace {

using test::ExfatImageBuilder;
using Builder = ExfatImageBuilder;

struct ListedFile {
    std::string size;
    bool deleted = false;
    std::string date, time;
};

// A scanned volume: the folder tree by path ("/DCIM/100CANON", deleted ones marked) and every file.
struct ScannedVolume {
    DeviceNamespace devices;
    ScanTables tables;
    FolderModel folders;
    NullProgress progress;
    StopFlag stop{false};
    ExfatScanOutcome outcome;
    std::map<std::string, bool> folderDeleted; // path -> deleted
    std::map<std::string, ListedFile> files;   // path -> what the listing says

    explicit ScannedVolume(std::vector<std::byte> image) {
        devices.setVolume('D', std::make_shared<MemoryMedium>(std::move(image)));
        ExfatVolume volume = open();
        outcome = ScanExfatVolume(volume, tables.FoundFolderTable, progress, stop);
        FolderTreeBuilder(folders, tables).BuildTree(kFatRootParent);
        ExfatFolderWalker walker(open(), folders);
        collect(walker);
    }

    ExfatVolume open() {
        auto region = ReadExfatBootRegion(devices, volumePath('D'), 0);
        EXPECT_TRUE(region);
        const std::uint64_t end = region ? region->boot.volumeLength512() : 0;
        return ExfatVolume(
            devices, volumePath('D'),
            ExfatGeometryOf(ExfatParameters(region ? region->boot : ExfatBootSector{}, 0), end));
    }

    void collect(FolderFileWalker& walker) {
        folderDeleted.clear();
        files.clear();
        std::vector<std::pair<TreeItem, std::string>> pending{{folders.tree.root(), ""}};
        while (!pending.empty()) {
            auto [item, path] = pending.back();
            pending.pop_back();
            FileList list;
            PopulateList(folders, item, &walker, list);
            for (const FileListRow& row : list.rows) {
                const std::string child = path + "/" + row.cells[file_list::Name];
                if (row.folder)
                    continue;
                files[child] = {row.cells[file_list::Size], exfatFileCells(row).deleted,
                                row.cells[file_list::Date], row.cells[file_list::Time]};
            }
            for (TreeItem child : folders.tree.children(item)) {
                const std::string childPath = path + "/" + folders.tree.text(child);
                folderDeleted[childPath] = folders.nodeOf(child)->deleted;
                pending.emplace_back(child, childPath);
            }
        }
    }
};

TEST(ExfatWalk, LiveAndDeletedFoldersAndFiles) {
    Builder b;
    auto dcim = b.addDirectory(Builder::kRoot, u"DCIM");
    auto canon = b.addDirectory(dcim, u"100CANON");
    b.addFile(canon, u"IMG_0001.JPG", std::string(10000, 'a'));
    auto gone = b.addFile(canon, u"IMG_0002.JPG", std::string(9000, 'b'));
    Builder::FileOptions chained;
    chained.noFatChain = false;
    b.addFile(Builder::kRoot, u"notes.txt", "notes", chained);
    auto old = b.addDirectory(Builder::kRoot, u"Old letters");
    auto inner = b.addDirectory(old, u"2019");
    b.addFile(inner, u"letter.doc", std::string(3000, 'c'));
    b.remove(gone);
    b.remove(old);
    ScannedVolume v(b.build());

    EXPECT_EQ(v.folderDeleted, (std::map<std::string, bool>{{"/DCIM", false},
                                                            {"/DCIM/100CANON", false},
                                                            {"/KLX_Miscellaneous", false},
                                                            {"/Old letters", true},
                                                            {"/Old letters/2019", true}}));
    ASSERT_EQ(v.files.size(), 4u);
    EXPECT_EQ(v.files["/DCIM/100CANON/IMG_0001.JPG"].size, "10000");
    EXPECT_FALSE(v.files["/DCIM/100CANON/IMG_0001.JPG"].deleted);
    EXPECT_TRUE(v.files["/DCIM/100CANON/IMG_0002.JPG"].deleted);
    EXPECT_FALSE(v.files["/notes.txt"].deleted);
    EXPECT_TRUE(v.files["/Old letters/2019/letter.doc"].deleted) << "inside a deleted folder";
    EXPECT_EQ(v.outcome.folders, 4u);
    EXPECT_EQ(v.outcome.orphanFolders, 0u);
}

TEST(ExfatWalk, TimesFromTheEntries) {
    Builder b;
    Builder::FileOptions options;
    // 2025-03-05 15:30:30 local, 1.5 s more, written in UTC+1.
    options.modified = (45u << 25) | (3u << 21) | (5u << 16) | (15u << 11) | (30u << 5) | 15u;
    options.modifiedTenMs = 150;
    options.modifiedUtcOffset = 0x84;
    b.addFile(Builder::kRoot, u"a.txt", "a", options);
    b.addDirectory(Builder::kRoot, u"Trip", options);
    ScannedVolume v(b.build());
    EXPECT_EQ(v.files["/a.txt"].date, "05-MAR-2025");
    EXPECT_EQ(v.files["/a.txt"].time, "14:30:31");
    FileList root;
    ExfatFolderWalker walker(v.open(), v.folders);
    PopulateList(v.folders, v.folders.tree.root(), &walker, root);
    auto row = std::find_if(root.rows.begin(), root.rows.end(),
                            [](const FileListRow& r) { return r.folder && r.cells[0] == "Trip"; });
    ASSERT_NE(row, root.rows.end());
    EXPECT_EQ(row->cells[file_list::Date], "05-MAR-2025");
    EXPECT_EQ(row->cells[file_list::Time], "14:30:31");
}

// A deleted folder whose first cluster a live folder took over: its entries are gone, and the live folder
// must keep its own place in the tree.
TEST(ExfatWalk, ADeletedFolderWhoseClusterWasReusedIsLeftOut) {
    Builder b;
    auto first = b.addDirectory(Builder::kRoot, u"Before");
    b.build();
    const std::uint32_t reused = b.firstCluster(first);
    Builder c;
    Builder::FileOptions same;
    same.clusters = {reused};
    auto gone = c.addDirectory(Builder::kRoot, u"Before", same);
    c.remove(gone);
    auto now = c.addDirectory(Builder::kRoot, u"After", same);
    c.addFile(now, u"new.txt", "new");
    ScannedVolume v(c.build());
    EXPECT_EQ(v.folderDeleted,
              (std::map<std::string, bool>{{"/After", false}, {"/KLX_Miscellaneous", false}}));
    EXPECT_EQ(v.files.count("/After/new.txt"), 1u);
    EXPECT_EQ(v.outcome.supersededFolders, 1u);
}

// A deleted folder whose entry set was overwritten: found in the free clusters, under KLX_Miscellaneous,
// with its files and its own subfolder.
TEST(ExfatWalk, LostFoldersHangUnderMiscellaneous) {
    Builder b;
    auto lost = b.addDirectory(Builder::kRoot, u"Holiday");
    auto sub = b.addDirectory(lost, u"Beach");
    b.addFile(lost, u"a.jpg", std::string(5000, 'a'));
    b.addFile(sub, u"b.jpg", std::string(5000, 'b'));
    b.remove(lost);
    std::vector<std::byte> image = b.build();
    image.at(b.entryOffset(lost)) = std::byte{0x01}; // the set's file entry overwritten by something else
    ScannedVolume v(image);
    EXPECT_EQ(v.outcome.orphanFolders, 1u);
    EXPECT_TRUE(v.folderDeleted.count("/KLX_Miscellaneous/DIR1"));
    EXPECT_TRUE(v.folderDeleted["/KLX_Miscellaneous/DIR1/Beach"]);
    EXPECT_EQ(v.files.count("/KLX_Miscellaneous/DIR1/a.jpg"), 1u);
    EXPECT_EQ(v.files.count("/KLX_Miscellaneous/DIR1/Beach/b.jpg"), 1u);
}

// Folders that point back up the tree, or at clusters outside the heap, are listed once and never walked
// twice.
TEST(ExfatWalk, FoldersThatLoopOrPointNowhere) {
    Builder b;
    auto a = b.addDirectory(Builder::kRoot, u"A");
    auto loop = b.addDirectory(a, u"Loop");
    auto nowhere = b.addDirectory(a, u"Nowhere");
    b.addFile(a, u"a.txt", "a");
    std::vector<std::byte> image = b.build();
    auto setFirstCluster = [&](Builder::ItemId item, std::uint32_t cluster) {
        const std::uint64_t stream = b.entryOffset(item) + 32 + 0x14;
        for (int i = 0; i < 4; ++i)
            image.at(stream + i) = std::byte{static_cast<std::uint8_t>(cluster >> (8 * i))};
    };
    setFirstCluster(loop, b.firstCluster(a));
    setFirstCluster(nowhere, 0xFFFFFF00);
    ScannedVolume v(image);
    EXPECT_EQ(v.folderDeleted, (std::map<std::string, bool>{{"/A", false}, {"/KLX_Miscellaneous", false}}));
    EXPECT_EQ(v.files.count("/A/a.txt"), 1u);
}

// After a recovery log, the walker has no scan behind it: a folder's clusters come from its parent's entry.
TEST(ExfatWalk, AFreshWalkerFindsMultiClusterFoldersThroughTheirParents) {
    Builder b;
    auto dcim = b.addDirectory(Builder::kRoot, u"DCIM");
    auto photos = b.addDirectory(dcim, u"100PHOTO");
    for (int i = 0; i < 60; ++i) // 60 sets of 3 slots: two 4 KiB clusters
        b.addFile(photos,
                  u"IMG_" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                      std::u16string(1, static_cast<char16_t>(u'0' + i / 26)) + u".JPG",
                  "x");
    ScannedVolume v(b.build());
    ASSERT_GE(b.clustersOf(photos).size(), 2u);
    EXPECT_EQ(v.files.size(), 60u);
    ExfatFolderWalker fresh(v.open(), v.folders);
    v.collect(fresh);
    EXPECT_EQ(v.files.size(), 60u);
}

} // namespace
} // namespace salvora::exfat
