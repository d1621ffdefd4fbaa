// SPDX-License-Identifier: GPL-3.0-or-later
// Deleted NTFS files: their records no longer carry the in-use flag, yet Basic Search lists them from the
// $MFT and the save engine writes them back byte for byte from the runs or the resident data they kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "fsrecovery/basic_search.h"
#include "fsrecovery/ntfs/fixups.h"
#include "fsrecovery/ntfs/mft_record.h"
#include "fsrecovery/ntfs/ntfs_basic_search.h"
#include "save/save_run.h"
#include "scanned_card.h"
#include "storage/sector_reader.h"
#include "support/fixtures.h"

namespace salvora {
namespace fs = std::filesystem;
namespace {

// A Basic Search of a volume with deleted files.
struct ScannedDeletedVolume : test::ScannedVolume {
    explicit ScannedDeletedVolume(const std::string& imagePath = test::fixturePath("deep-ntfs/deleted.img"))
        : ScannedVolume(imagePath, FileSystemKind::NTFS) {}

    bool recordInUse(const FileListRow& row) {
        std::vector<std::byte> record(kMftRecordBytes);
        const std::uint64_t sector = std::stoull(row.cells[file_list::Debug1]);
        if (ReadSectors(devices, volumePath('D'), sector, 2, record.data()) == 0)
            return true;
        ApplyFixups(record, record.size());
        return parseMftRecordHeader(record).inUse();
    }
};

TEST(NtfsDeletedSave, FilesWhoseRecordsAreNoLongerInUseComeBackByteForByte) {
    const std::string imagePath = test::fixturePath("deep-ntfs/deleted.img");
    const std::string imageBefore = test::sha256OfFile(imagePath);
    ScannedDeletedVolume volume;
    auto files = volume.rootFiles();

    std::vector<FileListRow> rows;
    // gone.bin keeps runs to its clusters, gone-small.txt its data inside the record; kept.bin is live.
    for (const auto& [name, inUse] : std::vector<std::pair<std::string, bool>>{
             {"gone.bin", false}, {"gone-small.txt", false}, {"kept.bin", true}}) {
        ASSERT_TRUE(files.count(name)) << name;
        EXPECT_EQ(volume.recordInUse(files[name]), inUse) << name;
        rows.push_back(files[name]);
    }
    const std::string out = test::makeTempDir();
    const SaveRunReport report = volume.saveRows(rows, out);
    EXPECT_EQ(report.filesWritten, 3u);
    for (const FileListRow& row : rows) {
        const std::string& name = row.cells[file_list::Name];
        EXPECT_EQ(test::sha256OfFile(out + "/" + name),
                  test::sha256OfFile(test::fixturePath("deep-ntfs/files/deleted/" + name)))
            << name;
    }
    EXPECT_EQ(test::sha256OfFile(imagePath), imageBefore);
}

TEST(NtfsDeletedSave, NamedDataStreamsAreListedAndSavedAsFilesOfTheirOwn) {
    ScannedDeletedVolume volume;
    auto files = volume.rootFiles();
    // Resident and not, of a live file and of a deleted one; saved as NAME_STREAM.
    std::vector<FileListRow> rows;
    for (const char* listed : {"kept.bin:Zone.Identifier", "kept.bin:thumbnail", "gone.bin:thumbnail"}) {
        ASSERT_TRUE(files.count(listed)) << listed;
        const FileListRow& row = files.at(listed);
        EXPECT_EQ(row.stream, std::string(listed).substr(std::string(listed).find(':') + 1));
        EXPECT_EQ(savedFileName(row), std::string(listed).replace(std::string(listed).find(':'), 1, "_"));
        const std::string original = test::fixturePath("deep-ntfs/files/deleted/" + savedFileName(row));
        EXPECT_EQ(row.cells[file_list::Size], std::to_string(fs::file_size(original))) << listed;
        rows.push_back(row);
    }
    // The files themselves are still their unnamed data.
    rows.push_back(files.at("kept.bin"));
    const std::string out = test::makeTempDir();
    EXPECT_EQ(volume.saveRows(rows, out).filesWritten, rows.size());
    for (const FileListRow& row : rows)
        EXPECT_EQ(test::sha256OfFile(out + "/" + savedFileName(row)),
                  test::sha256OfFile(test::fixturePath("deep-ntfs/files/deleted/" + savedFileName(row))))
            << row.cells[file_list::Name];
}

TEST(NtfsDeletedSave, FilesWhoseFolderRecordWasTakenAgainAreSavedFromMiscellaneous) {
    // Old's record now holds newfile.txt and Old2's the folder NewDir; the files deleted with them still
    // refer to those records, by the sequence numbers the records had before.
    const std::string imagePath = test::fixturePath("deep-ntfs/orphans.img");
    if (!fs::exists(imagePath))
        GTEST_SKIP() << "FUSE was unusable when the fixtures were built";
    ScannedDeletedVolume volume(imagePath);
    EXPECT_TRUE(volume.rootFiles().count("newfile.txt"));
    ASSERT_NE(volume.item("NewDir"), kNoTreeItem);
    EXPECT_TRUE(volume.filesOf(volume.item("NewDir")).empty()) << "a stranger's files in NewDir";

    const auto orphans = volume.filesOf(volume.item("KLX_Miscellaneous"));
    std::vector<FileListRow> rows;
    for (const char* name : {"orphan.bin", "small-orphan.txt", "child2.bin"}) {
        ASSERT_TRUE(orphans.count(name)) << name;
        rows.push_back(orphans.at(name));
    }
    EXPECT_EQ(orphans.size(), rows.size());
    const std::string out = test::makeTempDir();
    EXPECT_EQ(volume.saveRows(rows, out).filesWritten, rows.size());
    for (const FileListRow& row : rows) {
        const std::string& name = row.cells[file_list::Name];
        EXPECT_EQ(test::sha256OfFile(out + "/" + name),
                  test::sha256OfFile(test::fixturePath("deep-ntfs/files/orphans/" + name)))
            << name;
    }
}

} // namespace
} // namespace salvora
