// SPDX-License-Identifier: GPL-3.0-or-later
// Deep Search of NTFS file records: a card whose boot sector and backup boot sector are both zeroed gives
// back its folders and files from the records alone, and they save byte for byte; records laid out by hand
// show the duplicate rule, the file flags, late parents and orphans; damaged records never crash the scan.
#include "fsrecovery/deep/deep_ntfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/session.h"
#include "base/bytes.h"
#include "fsrecovery/ntfs/ntfs_item_table.h"
#include "save/save_run.h"
#include "storage/sector_reader.h"
#include "support/fixed_answer.h"
#include "support/fixtures.h"
#include "support/folder_listing.h"
#include "support/test_media.h"

namespace salvora {
namespace fs = std::filesystem;
namespace {

// Keeps every range, position and status the scan reports, in call order, so a test can check
// afterwards how progress moved.
class RecordingProgress final : public ProgressSink {
public:
    void setRange(std::uint64_t first, std::uint64_t last) override { ranges.emplace_back(first, last); }
    void setPosition(std::uint64_t position) override { positions.push_back(position); }
    void setStatus(const std::string& text) override { statuses.push_back(text); }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    std::vector<std::uint64_t> positions;
    std::vector<std::string> statuses;
};

// A Deep NTFS run over a medium attached as disk 0.
class DeepNtfsRun {
public:
    // Attaches the medium as physical disk 0 and makes that the current device, the path each
    // context built below reads from.
    explicit DeepNtfsRun(std::shared_ptr<const Medium> medium) {
        m_session.devices.setPhysicalDisk(0, std::move(medium));
        m_session.CurrentDevicePath = physicalDrivePath(0);
    }

    // Builds a fresh context on each call over this session's tables, folders and deep state, runs
    // the NTFS deep scan, then builds the folder walker from that same context. volumeStart is
    // handed over as the sector where the volume is taken to begin.
    DeepSearchOutcome run(std::uint64_t first, std::uint64_t end, std::uint64_t volumeStart,
                          bool stopAtOnce = false) {
        // The flag is set before the context is made, so a stopAtOnce run sees Stop already
        // pressed, and a later call with the default clears it again.
        m_stop = stopAtOnce;
        // Kept in a member so the context lives as long as this object, alongside the walker built
        // from it.
        m_context = std::make_unique<DeepSearchContext>(
            DeepSearchContext{m_session.devices, m_session.CurrentDevicePath, FileSystemKind::NTFS, first,
                              end, volumeStart, m_session.volumes, m_session.tables, m_session.folders,
                              m_session.deep, progress, m_prompter, m_stop});
        DeepSearchOutcome outcome = RunDeepNtfsSearch(*m_context);
        m_walker = DeepNtfsFolderWalker(*m_context);
        return outcome;
    }

    // Folder paths from Root ("Docs/Letters"), with their nodes.
    std::map<std::string, FolderNode> folders() const {
        // Keyed by path, so two nodes with the same path leave only the later one in FolderList
        // order.
        std::map<std::string, FolderNode> result;
        for (const FolderNode& node : m_session.folders.FolderList)
            result[pathOf(node.treeItem)] = node;
        return result;
    }

    // Every file of every folder, Root included, by path, with the list row.
    std::map<std::string, FileListRow> files() {
        std::map<std::string, FileListRow> result;
        // Root's own files have an empty folder path and are keyed by bare name, "odd.bin" rather
        // than "/odd.bin".
        test::listEveryFolder(m_session.folders, m_walker.get(), [&](TreeItem item, const FileList& list) {
            const std::string folder = pathOf(item);
            for (const FileListRow& row : list.rows)
                if (!row.folder)
                    result[folder.empty() ? row.cells[file_list::Name]
                                          : folder + "/" + row.cells[file_list::Name]] = row;
        });
        return result;
    }

    SaveRunReport saveEverything(const std::string& destination) {
        FolderTree& tree = m_session.folders.tree;
        // Toggles rather than sets: on the fresh tree of one run this marks the root, so call it
        // once per run.
        tree.toggleCheck(tree.root());
        // The save reads through the same device and the working volume parameters the deep run
        // left behind.
        SaveContext save{m_session.devices,    m_session.CurrentDevicePath,
                         FileSystemKind::NTFS, m_session.volumes.volumeParameters,
                         m_saveState,          m_saveProgress,
                         m_conflicts,          m_prompter};
        SaveRunContext run{m_session.folders, *m_walker, save};
        return RunTreeSave(run, destination);
    }

    Session& session() { return m_session; }
    FolderFileWalker* walker() { return m_walker.get(); }
    // Public so tests read the recorded calls directly after a run.
    RecordingProgress progress;

private:
    std::string pathOf(TreeItem item) const { return test::folderPathOf(m_session.folders.tree, item); }

    Session m_session;
    NullPrompter m_prompter;
    StopFlag m_stop{false};
    std::unique_ptr<DeepSearchContext> m_context;
    std::unique_ptr<FolderFileWalker> m_walker;
    SaveState m_saveState;
    NullSaveProgress m_saveProgress;
    // Any name clash at the destination is answered with overwrite all, so a save never waits on a
    // question.
    test::FixedAnswer m_conflicts{{ConflictAnswer::OverwriteAll, "", false}};
};

// ---- the damaged card ------------------------------------------------------------------------------------

struct CardLayout {
    // Sector where the NTFS volume begins inside card.img.
    std::uint64_t start = 0;
    // Length of that volume in sectors; start + sectors - 1 is its last sector.
    std::uint64_t sectors = 0;
};

// Reads the two numbers stored beside the fixture; with the file absent or unreadable it gives
// nullopt and every card test skips.
std::optional<CardLayout> cardLayout() {
    std::ifstream in(test::fixturePath("deep-ntfs/card.layout"));
    CardLayout layout;
    if (!(in >> layout.start >> layout.sectors))
        return std::nullopt;
    return layout;
}

std::shared_ptr<FileMedium> cardImage() {
    return std::make_shared<FileMedium>(test::fixturePath("deep-ntfs/card.img"));
}

// A medium whose size cannot be told gives zero sectors, so a run over it has an empty range.
std::uint64_t sectorsOf(const Medium& medium) {
    return medium.size().value_or(0) / kSectorSize;
}

// Checks the fixture itself: the volume's first sector and its last, where NTFS keeps the backup
// boot sector, must both read as 512 zero bytes.
TEST(DeepNtfsCard, BothBootSectorsAreGone) {
    const std::optional<CardLayout> layout = cardLayout();
    if (!layout) {
        GTEST_SKIP() << "card.img needs FUSE to be built";
    }
    auto image = cardImage();
    std::vector<std::byte> sector(kSectorSize);
    for (const std::uint64_t at : {layout->start, layout->start + layout->sectors - 1}) {
        DeviceNamespace devices;
        devices.setPhysicalDisk(0, image);
        ASSERT_NE(ReadSectors(devices, physicalDrivePath(0), at, 1, sector.data()), 0);
        EXPECT_EQ(std::count(sector.begin(), sector.end(), std::byte{0}), 512) << at;
    }
}

TEST(DeepNtfsCard, RebuildsFoldersAndFilesFromTheRecordsAlone) {
    const std::optional<CardLayout> layout = cardLayout();
    if (!layout) {
        GTEST_SKIP() << "card.img needs FUSE to be built";
    }
    auto image = cardImage();
    DeepNtfsRun deep(image);
    // The whole card from sector 0, with only the volume start taken from the layout file.
    const DeepSearchOutcome outcome = deep.run(0, sectorsOf(*image), layout->start);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_FALSE(outcome.nothingFound);

    const auto folders = deep.folders();
    // Each of these must exist and be live; $Extend ends up under KLX_System_Files rather than in
    // Root.
    for (const char* path : {"DCIM", "DCIM/100CARD", "Docs", "Docs/Letters", "Docs/Letters/2024",
                             "KLX_System_Files/$Extend", "KLX_Miscellaneous"}) {
        ASSERT_TRUE(folders.count(path)) << path;
        EXPECT_FALSE(folders.at(path).deleted) << path;
    }
    for (const char* path : {"Trash", "Trash/Inner"}) {
        ASSERT_TRUE(folders.count(path)) << path;
        EXPECT_TRUE(folders.at(path).deleted) << path;
    }
    // The link comes from the records' own numbers: 100CARD's parent field equals DCIM's record
    // number.
    EXPECT_EQ(folders.at("DCIM/100CARD").parent, folders.at("DCIM").self);
    // The records' own numbers link the folders: nothing was left for KLX_Miscellaneous.
    for (const auto& [path, node] : folders)
        EXPECT_NE(path.rfind("KLX_Miscellaneous/", 0), 0u) << path;

    auto files = deep.files();
    // Every regular file of the fixture tree must be listed at its relative path with the size the
    // fixture file has on disk.
    const fs::path source = test::fixturePath("deep-ntfs/files/card");
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        if (!entry.is_regular_file())
            continue;
        const std::string path = fs::relative(entry.path(), source).string();
        ASSERT_TRUE(files.count(path)) << path;
        EXPECT_EQ(files[path].cells[file_list::Size], std::to_string(entry.file_size())) << path;
    }
    // thrown.bin is not in this fixture set, so the deleted file is checked by path alone.
    ASSERT_TRUE(files.count("Trash/Inner/thrown.bin"));
}

TEST(DeepNtfsCard, ListsTheVolumesOwnRecordsOnceInAFolderOfTheirOwn) {
    const std::optional<CardLayout> layout = cardLayout();
    if (!layout) {
        GTEST_SKIP() << "card.img needs FUSE to be built";
    }
    auto image = cardImage();
    DeepNtfsRun deep(image);
    deep.run(0, sectorsOf(*image), layout->start);
    // The $MFT's mirror holds a second copy of records 0 to 3; each record is listed once all the same, in
    // KLX_System_Files as Basic Search lists them, and nothing of the volume's own is left in the root.
    std::vector<std::string> system;
    // Collects the file rows of KLX_System_Files and checks that no name in Root starts with '$'.
    test::listEveryFolder(deep.session().folders, deep.walker(), [&](TreeItem item, const FileList& list) {
        const std::string folder = test::folderPathOf(deep.session().folders.tree, item);
        for (const FileListRow& row : list.rows) {
            const std::string& name = row.cells[file_list::Name];
            if (folder == "KLX_System_Files" && !row.folder) {
                system.push_back(name);
            } else if (folder.empty()) {
                EXPECT_NE(name.front(), '$') << name;
            }
        }
    });
    // Sorted so the check does not depend on the order the records were met.
    std::sort(system.begin(), system.end());
    EXPECT_EQ(system, (std::vector<std::string>{"$AttrDef", "$BadClus", "$Bitmap", "$Boot", "$LogFile",
                                                "$MFT", "$MFTMirr", "$Secure", "$UpCase", "$Volume"}));
}

TEST(DeepNtfsCard, SavesEveryFileByteForByteAndLeavesTheImageAsItWas) {
    const std::optional<CardLayout> layout = cardLayout();
    if (!layout) {
        GTEST_SKIP() << "card.img needs FUSE to be built";
    }
    const std::string imagePath = test::fixturePath("deep-ntfs/card.img");
    // Hash taken before the run and compared at the end, showing the search and the save only read
    // the image.
    const std::string before = test::sha256OfFile(imagePath);
    auto image = cardImage();
    DeepNtfsRun deep(image);
    deep.run(0, sectorsOf(*image), layout->start);
    const std::string out = test::makeTempDir();
    const SaveRunReport report = deep.saveEverything(out);
    EXPECT_FALSE(report.stopped);

    std::size_t compared = 0;
    // Two fixture sets: live files land at their own paths, the deleted ones under Trash/Inner.
    for (const char* set : {"card", "card-deleted"}) {
        const fs::path source = test::fixturePath(std::string("deep-ntfs/files/") + set);
        for (const auto& entry : fs::recursive_directory_iterator(source)) {
            if (!entry.is_regular_file())
                continue;
            std::string relative = fs::relative(entry.path(), source).string();
            if (std::string(set) == "card-deleted")
                relative = "Trash/Inner/" + relative;
            const fs::path saved = fs::path(out) / relative;
            ASSERT_TRUE(fs::exists(saved)) << relative;
            EXPECT_EQ(test::sha256OfFile(saved.string()), test::sha256OfFile(entry.path().string()))
                << relative;
            ++compared;
        }
    }
    // Six files across both sets, so a fixture set that came out empty fails here instead of
    // passing unchecked.
    EXPECT_EQ(compared, 6u);
    EXPECT_EQ(test::sha256OfFile(imagePath), before);
}

TEST(DeepNtfsCard, ProgressRunsOverTheRangeInStepsOfAThousandTwentyFourSectors) {
    const std::optional<CardLayout> layout = cardLayout();
    if (!layout) {
        GTEST_SKIP() << "card.img needs FUSE to be built";
    }
    DeepNtfsRun deep(cardImage());
    const std::uint64_t first = 100;
    // end = 100 + 5127 = 5227: five full chunks of 1024 sectors and a last one of 7.
    const std::uint64_t end = first + 5 * 1024 + 7;
    deep.run(first, end, layout->start);
    ASSERT_FALSE(deep.progress.ranges.empty());
    EXPECT_EQ(deep.progress.ranges.front(), std::make_pair(first, end));
    ASSERT_FALSE(deep.progress.statuses.empty());
    // The first status names end, not the count of sectors in the range.
    EXPECT_EQ(deep.progress.statuses.front(), "sectors scanned of total " + std::to_string(end));
    // Positions strictly inside the range are the chunk starts: 100 + 1024 = 1124, then 2148,
    // 3172, 4196 and 5220, the last covering 5220 to 5226.
    std::vector<std::uint64_t> chunkStarts;
    for (const std::uint64_t position : deep.progress.positions)
        if (position > first && position < end)
            chunkStarts.push_back(position);
    EXPECT_EQ(chunkStarts, (std::vector<std::uint64_t>{1124, 2148, 3172, 4196, 5220}));
    // The final report is end itself, the range fully scanned.
    EXPECT_EQ(deep.progress.positions.back(), end);
}

TEST(DeepNtfsCard, AStopBeforeTheFirstChunkFindsNothing) {
    const std::optional<CardLayout> layout = cardLayout();
    if (!layout) {
        GTEST_SKIP() << "card.img needs FUSE to be built";
    }
    auto image = cardImage();
    DeepNtfsRun deep(image);
    // Stop is pressed before the scan starts, so no chunk is read.
    const DeepSearchOutcome outcome = deep.run(0, sectorsOf(*image), layout->start, true);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_TRUE(outcome.nothingFound);
    EXPECT_TRUE(deep.session().folders.FolderList.empty());
    // One item: the tree's root alone, not even KLX_Miscellaneous.
    EXPECT_EQ(deep.session().folders.tree.itemCount(), 1u);
}

TEST(DeepNtfsCard, FoldersWhoseParentRecordLiesBeforeTheRangeEndUnderMiscellaneous) {
    const std::optional<CardLayout> layout = cardLayout();
    if (!layout) {
        GTEST_SKIP() << "card.img needs FUSE to be built";
    }
    auto image = cardImage();
    // Start the range just past the record of DCIM (the first folder record after $Extend's children): its
    // child 100CARD has no parent to go to.
    std::uint64_t dcimSector = 0;
    // Walks two sectors at a time over at most 4096 sectors from the volume start, parsing each
    // pair as one 1024-byte record, and stops at the first folder record named DCIM.
    for (std::uint64_t sector = layout->start; sector < layout->start + 4096 && dcimSector == 0;
         sector += 2) {
        std::vector<std::byte> record(1024);
        DeviceNamespace devices;
        devices.setPhysicalDisk(0, image);
        ReadSectors(devices, physicalDrivePath(0), sector, 2, record.data());
        const DeepMftRecord parsed = parseDeepMftRecord(record);
        if (parsed.kind == DeepMftRecord::Kind::Folder && parsed.name == "DCIM")
            dcimSector = sector;
    }
    ASSERT_NE(dcimSector, 0u);

    DeepNtfsRun deep(image);
    // The range begins at the sector after DCIM's record, so DCIM is never read while its child
    // 100CARD is.
    deep.run(dcimSector + 2, sectorsOf(*image), layout->start);
    const auto folders = deep.folders();
    EXPECT_FALSE(folders.count("DCIM"));
    ASSERT_TRUE(folders.count("KLX_Miscellaneous/100CARD"));
    // Docs and its children lie past DCIM in the range and keep their place.
    EXPECT_TRUE(folders.count("Docs/Letters/2024"));
    auto files = deep.files();
    EXPECT_TRUE(files.count("KLX_Miscellaneous/100CARD/IMG_0001.JPG"));
    EXPECT_TRUE(files.count("Docs/notes.txt"));
}

TEST(DeepNtfsClusters, EveryClusterSizeSavesByteForByteFromTheRecordsAlone) {
    // Volumes at sector 2048 of their cards. The wiped ones are searched as whole disks with nothing to say
    // where the volume begins; the intact one as its partition, as before the $MFT told the cluster size. A
    // range that ends before the $MFT's mirror leaves the boot sector, or failing that the one copy of the
    // $MFT's record 0, to tell.
    struct Case {
        const char* card;
        std::uint64_t volumeStart;
        std::uint32_t sectorsPerCluster;
        std::uint64_t rangeEnd; // 0: the whole card
    } cases[] = {{"clusters-1k.img", 0, 2, 0},
                 {"clusters-4k.img", 0, 8, 0},
                 {"clusters-64k.img", 0, 128, 0},
                 {"clusters-16k-boot.img", 2048, 32, 0},
                 {"clusters-16k-boot.img", 0, 32, 20000},
                 {"clusters-4k.img", 0, 8, 20000}};
    for (const Case& c : cases) {
        const std::string imagePath = test::fixturePath(std::string("deep-ntfs/") + c.card);
        const std::string before = test::sha256OfFile(imagePath);
        auto image = std::make_shared<FileMedium>(imagePath);
        DeepNtfsRun deep(image);
        // rangeEnd 0 picks the whole card.
        deep.run(0, c.rangeEnd ? c.rangeEnd : sectorsOf(*image), c.volumeStart);
        const VolumeParameters& working = deep.session().volumes.volumeParameters;
        // Every card holds its volume at sector 2048, so cluster 0 must come out there however the
        // cluster size was found.
        EXPECT_EQ(working.Cluster0Start, 2048u) << c.card;
        // With 512-byte sectors, 2, 8, 32 and 128 sectors are clusters of 1, 4, 16 and 64 KiB.
        EXPECT_EQ(working.SPC, c.sectorsPerCluster) << c.card;
        const std::string out = test::makeTempDir();
        deep.saveEverything(out);
        for (const char* name : {"big.bin", "mid.bin", "tiny.txt"})
            EXPECT_EQ(test::sha256OfFile(out + "/" + name),
                      test::sha256OfFile(test::fixturePath(std::string("deep-ntfs/files/clusters/") + name)))
                << c.card << " " << name;
        // The image must be unchanged after the run and the save.
        EXPECT_EQ(test::sha256OfFile(imagePath), before) << c.card;
    }
}

TEST(DeepNtfsOrphans, FilesWhoseFolderRecordWasTakenAgainAreSavedFromMiscellaneous) {
    const std::string imagePath = test::fixturePath("deep-ntfs/orphans.img");
    // This fixture is simply absent when it could not be built, so the test skips on the missing
    // file.
    if (!fs::exists(imagePath))
        GTEST_SKIP() << "FUSE was unusable when the fixtures were built";
    auto image = std::make_shared<FileMedium>(imagePath);
    DeepNtfsRun deep(image);
    deep.run(0, sectorsOf(*image), 0);
    auto files = deep.files();
    EXPECT_TRUE(files.count("newfile.txt"));
    EXPECT_TRUE(deep.folders().count("NewDir"));
    const std::string out = test::makeTempDir();
    deep.saveEverything(out);
    for (const char* name : {"orphan.bin", "small-orphan.txt", "child2.bin"}) {
        // Each orphan is listed and saved under KLX_Miscellaneous and must match its original byte
        // for byte.
        const std::string path = std::string("KLX_Miscellaneous/") + name;
        ASSERT_TRUE(files.count(path)) << path;
        EXPECT_EQ(test::sha256OfFile(out + "/" + path),
                  test::sha256OfFile(test::fixturePath(std::string("deep-ntfs/files/orphans/") + name)))
            << path;
    }
    // No file may sit under NewDir: the folder that now holds the reused record number must not
    // take in files whose parent field still names it.
    for (const auto& [path, row] : files)
        EXPECT_NE(path.rfind("NewDir/", 0), 0u) << "a stranger's file in NewDir: " << path;
}

// ---- records laid out by hand ----------------------------------------------------------------------------

void put16(std::vector<std::byte>& bytes, std::size_t offset, std::uint16_t value) {
    // Little-endian: low byte first, as NTFS stores its fields.
    bytes[offset] = std::byte(value & 0xFF);
    bytes[offset + 1] = std::byte(value >> 8);
}
void put32(std::vector<std::byte>& bytes, std::size_t offset, std::uint32_t value) {
    // Built from the narrower writer, low half at the lower offset; put64 does the same with two
    // halves.
    put16(bytes, offset, static_cast<std::uint16_t>(value));
    put16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}
void put64(std::vector<std::byte>& bytes, std::size_t offset, std::uint64_t value) {
    put32(bytes, offset, static_cast<std::uint32_t>(value));
    put32(bytes, offset + 4, static_cast<std::uint32_t>(value >> 32));
}

// One hand-made record for makeRecord; each field maps to a header field or attribute it writes.
struct RecordSpec {
    // created defaults to a nonzero timestamp and data to none, so most specs give only number,
    // flags, parent and name.
    RecordSpec(std::uint32_t number, std::uint16_t flags, std::uint32_t parent, std::string name,
               std::uint64_t created = 0x01D9000000000000ull, std::string data = {})
        : number(number), flags(flags), parent(parent), name(std::move(name)), created(created),
          data(std::move(data)) {}
    std::uint32_t number;
    // Written at 0x16: bit 0 marks the record in use, bit 1 a directory.
    std::uint16_t flags;
    // Record number of the parent; makeRecord writes it with sequence number 1 in bits 48 to 63.
    std::uint32_t parent;
    std::string name; // ASCII; empty: no $FILE_NAME
    std::uint64_t created;
    std::string data; // resident unnamed $DATA; empty: none
};

// A 1024-byte record as a volume stores it: the last two bytes of each sector hold the check value, the
// originals wait in the update sequence array.
//   0x00 "FILE", 0x04 u16 array offset 0x30, 0x06 u16 3 entries, 0x14 u16 first attribute 0x38,
//   0x16 u16 flags, 0x1C u16 allocated size 1024, 0x2C u32 record number
std::vector<std::byte> makeRecord(const RecordSpec& spec) {
    // Zero-filled, so every byte no step below writes stays zero.
    std::vector<std::byte> record(1024);
    const char* signature = "FILE";
    for (int i = 0; i < 4; ++i)
        record[i] = std::byte(signature[i]);
    // The array at 0x30 holds 3 entries, the check value and one per sector, so it ends at 0x36;
    // 0x38 is the next 8-byte boundary, where the first attribute goes.
    put16(record, 0x04, 0x30);
    put16(record, 0x06, 3);
    put16(record, 0x14, 0x38);
    put16(record, 0x16, spec.flags);
    // Bytes in use at 0x18, left at 512 whatever the attributes written take.
    put16(record, 0x18, 0x200);
    put16(record, 0x1C, 1024);
    put32(record, 0x2C, spec.number);
    std::size_t at = 0x38;
    if (!spec.name.empty()) {
        // $FILE_NAME value: 66 fixed bytes then the name in UTF-16LE. For "Photos" that is 66 + 12
        // = 78 bytes, and the attribute takes (24 + 78 + 7) / 8 * 8 = 104.
        const std::size_t valueLength = 66 + 2 * spec.name.size();
        const std::size_t length = (24 + valueLength + 7) / 8 * 8;
        // Type 0x30; bytes 8 on stay zero, marking the attribute resident, and its value starts 24
        // bytes in, right after the header.
        put32(record, at, 0x30);
        put32(record, at + 4, static_cast<std::uint32_t>(length));
        put32(record, at + 16, static_cast<std::uint32_t>(valueLength));
        put16(record, at + 20, 24);
        const std::size_t value = at + 24;
        // Parent reference: record number in the low 48 bits, sequence number 1 above them.
        put64(record, value, spec.parent | (std::uint64_t{1} << 48));
        put64(record, value + 8, spec.created);
        // Name length in characters at 64 and namespace 1 at 65; each ASCII character becomes the
        // low byte of a UTF-16 unit whose high byte stays zero.
        record[value + 64] = std::byte(spec.name.size());
        record[value + 65] = std::byte{1};
        for (std::size_t i = 0; i < spec.name.size(); ++i)
            record[value + 66 + 2 * i] = std::byte(spec.name[i]);
        at += length;
    }
    if (!spec.data.empty()) {
        // Resident unnamed $DATA, type 0x80, padded to 8 bytes: "gone!" gives 24 + 5 = 29, rounded
        // up to 32.
        const std::size_t length = (24 + spec.data.size() + 7) / 8 * 8;
        put32(record, at, 0x80);
        put32(record, at + 4, static_cast<std::uint32_t>(length));
        put32(record, at + 16, static_cast<std::uint32_t>(spec.data.size()));
        put16(record, at + 20, 24);
        for (std::size_t i = 0; i < spec.data.size(); ++i)
            record[at + 24 + i] = std::byte(spec.data[i]);
        at += length;
    }
    // End marker after the last attribute.
    put32(record, at, 0xFFFFFFFF);
    // Update sequence: check value 0x0A0B, the sector ends kept in the array.
    put16(record, 0x30, 0x0A0B);
    // The last two bytes of each sector, 510 to 511 and 1022 to 1023, move into the array at 0x32
    // and 0x34 and are replaced by 0x0A0B; a reader must put them back to see the record's own
    // bytes there.
    for (std::size_t sector = 0; sector < 2; ++sector) {
        const std::size_t end = 512 * (sector + 1) - 2;
        record[0x32 + 2 * sector] = record[end];
        record[0x33 + 2 * sector] = record[end + 1];
        put16(record, end, 0x0A0B);
    }
    return record;
}

// A medium of sectorCount zero sectors with records placed at the given sectors.
std::shared_ptr<MemoryMedium> mediumWith(std::uint64_t sectorCount,
                                         const std::vector<std::pair<std::uint64_t, RecordSpec>>& records) {
    // Zero-filled; each record takes two sectors, so specs placed two or more sectors apart never
    // overlap.
    std::vector<std::byte> bytes(sectorCount * kSectorSize);
    for (const auto& [sector, spec] : records) {
        const std::vector<std::byte> record = makeRecord(spec);
        std::copy(record.begin(), record.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(sector * kSectorSize));
    }
    return std::make_shared<MemoryMedium>(std::move(bytes));
}

// Flags 0x01 in use and 0x02 directory together; kDirectoryDeleted keeps only the directory bit.
constexpr std::uint16_t kDirectoryInUse = 3;
constexpr std::uint16_t kDirectoryDeleted = 2;

TEST(DeepNtfsRecords, TheSameDirectoryMetTwiceGivesOneNode) {
    // Under the root, and under another folder whose node is not the last inserted one.
    DeepNtfsRun deep(mediumWith(64, {{2, {40, kDirectoryInUse, 5, "Photos"}},
                                     {4, {41, kDirectoryInUse, 40, "Summer"}},
                                     {6, {42, kDirectoryInUse, 5, "Other"}},
                                     {10, {41, kDirectoryInUse, 40, "Summer"}},
                                     {12, {40, kDirectoryInUse, 5, "Photos"}}}));
    // The whole 64-sector medium, with the volume taken to start at sector 0.
    deep.run(0, 64, 0);
    const auto folders = deep.folders();
    // Photos and Summer are each met twice yet give one node each.
    EXPECT_EQ(folders.size(), 4u); // KLX_Miscellaneous, Photos, Summer, Other
    EXPECT_TRUE(folders.count("Photos/Summer"));
    // The tree's root counts too: four folders plus the root.
    EXPECT_EQ(deep.session().folders.tree.itemCount(), 5u);
}

TEST(DeepNtfsRecords, FileRecordsOfEveryFlagsValueAreIndexedWithNameAndParent) {
    // Flags 1, 0 and 0x0D all leave the directory bit clear, so the three are files: in use, not
    // in use, and with other bits set.
    DeepNtfsRun deep(mediumWith(64, {{2, {40, kDirectoryInUse, 5, "Docs"}},
                                     {4, {50, 1, 40, "live.txt", 0x01D0000000000001ull, "live"}},
                                     {8, {51, 0, 40, "gone.txt", 0x01D0000000000002ull, "gone!"}},
                                     {12, {52, 0x0D, 5, "odd.bin", 7, "x"}}}));
    deep.run(0, 64, 0);
    const TextTable& items = deep.session().tables.NtfsItemTable;
    // Only the three file records become rows; the folder Docs does not.
    ASSERT_EQ(items.rowCount(), 3u);
    // Key is the parent record number and the record's sector joined by '|': live.txt names parent
    // 40 and lies at sector 4.
    EXPECT_EQ(items.cell(0, ntfs_item::Key), "40|4|");
    EXPECT_EQ(items.cell(1, ntfs_item::Key), "40|8|");
    EXPECT_EQ(items.cell(2, ntfs_item::Key), "5|12|");
    EXPECT_EQ(items.cell(1, ntfs_item::Name), "gone.txt");
    EXPECT_EQ(items.cell(1, ntfs_item::Type), "40");
    EXPECT_EQ(items.cell(1, ntfs_item::Date), std::to_string(0x01D0000000000002ull));
    auto files = deep.files();
    ASSERT_TRUE(files.count("Docs/live.txt"));
    ASSERT_TRUE(files.count("Docs/gone.txt"));
    // Size comes from the resident data, the 5 bytes of "gone!"; Debug1 holds the record's sector,
    // 8.
    EXPECT_EQ(files["Docs/gone.txt"].cells[file_list::Size], "5");
    EXPECT_EQ(files["Docs/gone.txt"].cells[file_list::Debug1], "8");
    // Parent 5 is the record number of the NTFS root directory, so odd.bin is listed in Root.
    EXPECT_TRUE(files.count("odd.bin"));
}

TEST(DeepNtfsRecords, AChildMetBeforeItsParentIsPlacedUnderItAndKeepsItsDeletedMark) {
    // Old at sector 2 names parent 40, whose record, Top, only comes at sector 20.
    DeepNtfsRun deep(mediumWith(64, {{2, {41, kDirectoryDeleted, 40, "Old"}},
                                     {4, {42, kDirectoryInUse, 41, "Inner"}},
                                     {20, {40, kDirectoryInUse, 5, "Top"}}}));
    deep.run(0, 64, 0);
    const auto folders = deep.folders();
    ASSERT_TRUE(folders.count("Top/Old"));
    EXPECT_TRUE(folders.at("Top/Old").deleted);
    EXPECT_TRUE(folders.count("Top/Old/Inner"));
    // After the late parent has placed Old, no row is left in FoundFolderTable.
    EXPECT_TRUE(deep.session().tables.FoundFolderTable.empty());
}

TEST(DeepNtfsRecords, FoldersWithoutTheirParentRecordEndUnderMiscellaneous) {
    // Lost names record 900, which no record holds; UnderAFile names record 60, a file.
    DeepNtfsRun deep(mediumWith(64, {{2, {41, kDirectoryInUse, 900, "Lost"}},
                                     {4, {42, kDirectoryInUse, 41, "Below"}},
                                     {6, {43, kDirectoryInUse, 5, "Kept"}},
                                     // a parent that is a file, not a folder
                                     {8, {60, 1, 5, "file.txt"}},
                                     {10, {44, kDirectoryInUse, 60, "UnderAFile"}}}));
    const DeepSearchOutcome outcome = deep.run(0, 64, 0);
    // Folders placed under KLX_Miscellaneous still count as found.
    EXPECT_FALSE(outcome.nothingFound);
    const auto folders = deep.folders();
    EXPECT_TRUE(folders.count("KLX_Miscellaneous/Lost"));
    // Below follows Lost, its own parent, rather than going to KLX_Miscellaneous itself.
    EXPECT_TRUE(folders.count("KLX_Miscellaneous/Lost/Below"));
    EXPECT_TRUE(folders.count("KLX_Miscellaneous/UnderAFile"));
    EXPECT_TRUE(folders.count("Kept"));
}

TEST(DeepNtfsRecords, WhichSectorsAreTakenForRecords) {
    std::vector<std::pair<std::uint64_t, RecordSpec>> records{
        {2, {40, kDirectoryInUse, 5, "Plain"}},
        // the last sector of the first chunk: the record's second half lies in the next chunk
        {1023, {41, kDirectoryInUse, 5, "Straddling"}},
        {1100, {42, kDirectoryInUse, 5, "Root", 0}},
        {1104, {43, kDirectoryInUse, 5, ""}},  // no $FILE_NAME: no folder
        {1108, {44, kDirectoryInUse, 5, "."}}, // the root directory itself
        {1112, {45, kDirectoryInUse, 5, "  Padded  "}},
        {1116, {46, kDirectoryInUse, 5, "SmallRecord"}},
    };
    auto medium = mediumWith(2100, records);
    // An allocated size other than 1024 is not a record this scan takes.
    auto patched = std::make_shared<test::PatchedMedium>(medium);
    // Bytes 0x00 0x08 at 0x1C make the allocated size 0x0800 = 2048.
    patched->patch(1116 * kSectorSize + 0x1C, {std::byte{0x00}, std::byte{0x08}});
    DeepNtfsRun deep(patched);
    deep.run(0, 2100, 0);
    const auto folders = deep.folders();
    EXPECT_TRUE(folders.count("Plain"));
    EXPECT_TRUE(folders.count("Straddling"));
    EXPECT_TRUE(folders.count("Root"));
    EXPECT_TRUE(folders.count("Padded"));
    EXPECT_FALSE(folders.count("SmallRecord"));
    EXPECT_FALSE(folders.count("."));
    // KLX_Miscellaneous, Plain, Straddling, Root and Padded: a creation time of 0 does not keep
    // Root out, the padding is trimmed, and the empty and "." names give no folder.
    EXPECT_EQ(folders.size(), 5u); // with KLX_Miscellaneous
}

TEST(DeepNtfsRecords, AnUnreadableChunkIsSkippedAndTheScanGoesOn) {
    auto medium = mediumWith(3072, {{2, {40, kDirectoryInUse, 5, "First"}},
                                    {1030, {41, kDirectoryInUse, 5, "Unreadable"}},
                                    {2050, {42, kDirectoryInUse, 5, "Third"}}});
    auto faulty = std::make_shared<test::FaultyMedium>(medium);
    // Only sector 1030 fails, inside the second chunk, 1024 to 2047; the chunks before and after
    // read normally.
    faulty->failBytes(1030 * kSectorSize, 1031 * kSectorSize);
    DeepNtfsRun deep(faulty);
    deep.run(0, 3072, 0);
    const auto folders = deep.folders();
    EXPECT_TRUE(folders.count("First"));
    // The folder in the failing chunk is lost, while Third in the next chunk is still found.
    EXPECT_FALSE(folders.count("Unreadable"));
    EXPECT_TRUE(folders.count("Third"));
}

TEST(DeepNtfsRecords, ADeviceThatCannotBeOpenedEndsTheScanWithNothingFound) {
    auto faulty = std::make_shared<test::FaultyMedium>(mediumWith(64, {{2, {40, kDirectoryInUse, 5, "A"}}}));
    // After remove the medium cannot be opened, so the scan never reads a sector.
    faulty->remove();
    DeepNtfsRun deep(faulty);
    const DeepSearchOutcome outcome = deep.run(0, 64, 0);
    EXPECT_TRUE(outcome.nothingFound);
    // The tree holds only its root.
    EXPECT_EQ(deep.session().folders.tree.itemCount(), 1u);
}

TEST(DeepNtfsRecords, WorkingParametersPlaceClusterZeroAtTheVolumeStart) {
    // An empty medium: no record and no boot sector to tell the cluster size.
    DeepNtfsRun deep(mediumWith(64, {}));
    // Set beforehand to show the run leaves alone the fields it does not set.
    deep.session().volumes.volumeParameters.SPF = 77;
    deep.run(0, 64, 2048);
    const VolumeParameters& working = deep.session().volumes.volumeParameters;
    EXPECT_EQ(working.Cluster0Start, 2048u);
    // With nothing on the medium to tell, the run takes 8 sectors per cluster.
    EXPECT_EQ(working.SPC, 8u);
    EXPECT_EQ(working.SPF, 77u);
    EXPECT_EQ(deep.session().volumes.partType, FileSystemKind::NTFS);
}

// ---- damaged records -------------------------------------------------------------------------------------

struct Damage {
    // Label printed with a failing check.
    const char* what;
    // Offset in the record where the bytes are written over what makeRecord put there.
    std::size_t offset;
    std::vector<std::byte> bytes;
};

TEST(DeepNtfsRecords, DamagedRecordsNeverReadOutsideThemselves) {
    // Turns a list of ints into bytes, keeping each damage entry short.
    auto b = [](std::initializer_list<int> values) {
        std::vector<std::byte> bytes;
        for (int v : values)
            bytes.push_back(std::byte(v));
        return bytes;
    };
    // The $FILE_NAME attribute sits at 0x38; its value at 0x50.
    const std::vector<Damage> damages{
        {"first attribute past the record", 0x14, b({0x00, 0x04})},
        {"first attribute at the last bytes", 0x14, b({0xFE, 0x03})},
        {"zero-length attribute", 0x3C, b({0, 0, 0, 0})},
        {"attribute longer than the record", 0x3C, b({0x00, 0x10, 0, 0})},
        {"value offset past the attribute", 0x4C, b({0xF0, 0x03})},
        {"value length past the record", 0x48, b({0xFF, 0xFF, 0xFF, 0x7F})},
        {"name length past the record", 0x90, b({0xFF})},
        {"update sequence array past the record", 0x04, b({0xFE, 0x03, 0xFF, 0xFF})},
        {"update sequence count huge", 0x06, b({0xFF, 0xFF})},
        {"the name attribute turned into a garbage attribute list", 0x38, b({0x20, 0, 0, 0})},
    };
    // Values written: 0x0400 = 1024 puts the first attribute at the record's end and 0x03FE = 1022
    // two bytes before it; length 0x1000 = 4096; value offset 0x03F0; value length 0x7FFFFFFF;
    // name length 255 at 0x90 = 0x50 + 64; array offset 0x03FE with count 0xFFFF; type 0x20 is
    // $ATTRIBUTE_LIST. Each damaged record is parsed whole, parsed from its first 600 bytes and
    // scanned on a disk.
    for (const Damage& damage : damages) {
        std::vector<std::byte> record = makeRecord({70, kDirectoryInUse, 5, "Folder"});
        std::copy(damage.bytes.begin(), damage.bytes.end(),
                  record.begin() + static_cast<std::ptrdiff_t>(damage.offset));
        const DeepMftRecord parsed = parseDeepMftRecord(record);
        if (parsed.kind == DeepMftRecord::Kind::Folder) {
            // 765 is 255, the largest value of the name length byte, times three.
            EXPECT_LE(parsed.name.size(), 255u * 3) << damage.what;
        }
        // A short read hands over fewer bytes than a record; nothing past them is looked at.
        parseDeepMftRecord(ByteSpan(record).first(600));
        // An 8-sector disk with the record at byte 1024, sectors 2 and 3.
        std::vector<std::byte> disk(8 * kSectorSize);
        std::copy(record.begin(), record.end(), disk.begin() + 1024);
        DeepNtfsRun deep(std::make_shared<MemoryMedium>(disk));
        // A full scan and listing of the damaged record; the case passes by getting through
        // without a crash or a read past the record.
        deep.run(0, 8, 0);
        deep.files();
    }
}

} // namespace
} // namespace salvora
