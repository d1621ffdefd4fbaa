// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "save/fat_writer.h"
#include "save/ntfs_writer.h"
#include "support/fixed_answer.h"
#include "support/fixtures.h"
#include "support/scripted_prompter.h"
#include "support/test_media.h"
#include "volumes/volume_parameters.h"

namespace salvora {
namespace {

// One line of save/manifest.txt: the image, the file's name, its size and where it starts.
struct ManifestEntry {
    std::string image;
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t start = 0; // first cluster (FAT) or MFT record number (NTFS)
};

// Reads four whitespace-separated fields at a time and keeps the entries of one image in file
// order. The tests pick entries by index ([0], [2], [3]), so that order matters. A malformed field
// ends the reading.
std::vector<ManifestEntry> manifest(const std::string& image) {
    std::ifstream in(test::fixturePath("save/manifest.txt"));
    std::vector<ManifestEntry> entries;
    ManifestEntry e;
    while (in >> e.image >> e.name >> e.size >> e.start)
        if (e.image == image)
            entries.push_back(e);
    return entries;
}

// The cast to unsigned char keeps std::tolower away from negative values, which are undefined for
// it. The fixture copies are stored under lower-case names.
std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Compares file contents without printing them: the size and the first byte that differs say enough.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // at ends at the first differing byte, or at the shorter length when one is a prefix of the
    // other.
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size() << ", first difference at byte " << at;
}

// The set is the image name up to its first dot: "fat16.img" reads from save/files/fat16/.
std::string original(const ManifestEntry& e) {
    const std::string set = e.image.substr(0, e.image.find('.'));
    return test::readWholeFile(test::fixturePath("save/files/" + set + "/" + lower(e.name)));
}

// A volume image attached as drive D:, its parameters computed, and a folder to save into.
struct Saver {
    DeviceNamespace devices;
    std::shared_ptr<test::PatchedMedium> patched;
    std::shared_ptr<test::FaultyMedium> medium;
    VolumeState volumes;
    SaveState state;
    NullSaveProgress progress;
    test::FixedAnswer conflicts{{ConflictAnswer::Overwrite, "", false}};
    test::ScriptedPrompter prompter;
    std::string out = test::makeTempDir();

    // The image is layered: FileMedium, then PatchedMedium, then FaultyMedium. Tests can change
    // FAT bytes and fail reads without touching the fixture. The volume spans the whole image,
    // counted in 512-byte sectors, and its parameters must compute.
    Saver(const std::string& image, const std::string& fileSystem) {
        auto file = std::make_shared<FileMedium>(test::fixturePath("save/" + image));
        patched = std::make_shared<test::PatchedMedium>(file);
        medium = std::make_shared<test::FaultyMedium>(patched);
        devices.setVolume('D', medium);
        volumes.selectedVolume = {volumePath('D'), fileSystemKindOf(fileSystem), 0, *file->size() / 512};
        EXPECT_TRUE(ComputeVolumeParameters(volumes, devices));
    }
    // customProgress, when given, replaces the null progress for that context only.
    SaveContext context(SaveProgress* customProgress = nullptr) {
        return SaveContext{devices,
                           volumes.selectedVolume.devicePath,
                           volumes.selectedVolume.fileSystem,
                           volumes.volumeParameters,
                           state,
                           customProgress ? *customProgress : progress,
                           conflicts,
                           prompter};
    }
    // NTFS records are two sectors each, so record 40 would be read at MftStartSector + 80. FAT
    // requests carry the first cluster instead. askFlag 1 lets a name conflict reach the
    // FixedAnswer.
    FileSaveRequest request(const ManifestEntry& e, bool ntfs = false) const {
        FileSaveRequest r;
        r.destinationPath = out + "/" + e.name;
        r.displayName = e.name;
        r.size = e.size;
        if (ntfs)
            r.recordSector = volumes.volumeParameters.MftStartSector + e.start * 2;
        else
            r.startCluster = static_cast<std::uint32_t>(e.start);
        r.askFlag = 1;
        return r;
    }
    // With 2 KiB clusters (SPC 4), cluster 16 starts at Cluster0Start + 64.
    std::uint64_t clusterSector(std::uint64_t cluster) const {
        return volumes.volumeParameters.Cluster0Start + cluster * volumes.volumeParameters.SPC;
    }
    // Sets the FAT entry of cluster in both copies.
    void setFat16Entry(std::uint32_t cluster, std::uint16_t value) {
        // A FAT16 entry is two bytes, low byte first, at the FAT's byte offset plus cluster × 2.
        // Both copies are patched so the save sees the change whichever one it reads.
        for (std::uint32_t fat : {volumes.volumeParameters.firstFAT, volumes.volumeParameters.secondFAT})
            patched->patch(std::uint64_t{fat} * 512 + cluster * 2,
                           {std::byte(value & 0xFF), std::byte(value >> 8)});
    }
};

// Every file, live or deleted, fragmented or not, comes back byte for byte, each by the rule that fits it:
// live files by their chains, DELETED.BIN from consecutive free clusters, and SPLIT.BIN (FAT32), deleted
// after it was written around the live LIVE.BIN, from the free clusters on either side of it.
TEST(SaveFatFile, RecoversEveryFileOfRealVolumes) {
    // Files not named here are live and must be saved by following their chain.
    const std::map<std::string, FatDataRule> deletedRules = {{"DELETED.BIN", FatDataRule::Consecutive},
                                                             {"SPLIT.BIN", FatDataRule::FreeClusters}};
    for (const auto& [image, fileSystem] :
         {std::pair{"fat16.img", "FAT16"}, std::pair{"fat32.img", "FAT32"}}) {
        Saver saver(image, fileSystem);
        auto entries = manifest(image);
        ASSERT_FALSE(entries.empty());
        for (const ManifestEntry& e : entries) {
            auto context = saver.context();
            const FatDataRule rule = SaveFatFile(context, saver.request(e)).rule;
            EXPECT_TRUE(sameBytes(test::readWholeFile(saver.out + "/" + e.name), original(e)))
                << image << " " << e.name;
            const auto deleted = deletedRules.find(e.name);
            EXPECT_EQ(rule, deleted == deletedRules.end() ? FatDataRule::Chain : deleted->second)
                << image << " " << e.name;
        }
        // Each entry saved must count once in FilesSaved.
        EXPECT_EQ(saver.state.FilesSaved, entries.size());
    }
    // SPLIT.BIN must be in the FAT32 manifest; otherwise the FreeClusters rule is never exercised.
    const auto fat32 = manifest("fat32.img");
    EXPECT_TRUE(std::any_of(fat32.begin(), fat32.end(),
                            [](const ManifestEntry& e) { return e.name == "SPLIT.BIN"; }));
}

// Each case patches one FAT entry so the chain from 16 no longer ends after exactly four clusters.
// It can run on to 40 (5), count 0xFFF8 as a cluster (5), loop from 18 back to 16 (3, so a cluster
// already met ends it) or end at 17 (2). The saved file must still match.
TEST(SaveFatFile, AChainThatDoesNotEndAtTheSizeFallsBackToConsecutiveClusters) {
    // EXACT.BIN of FAT16 lies in clusters 16-19 (four 2 KiB clusters).
    const ManifestEntry exact = manifest("fat16.img")[2];
    ASSERT_EQ(exact.name, "EXACT.BIN");
    struct Case {
        const char* what;
        std::uint32_t cluster;
        std::uint16_t value;
        std::size_t chainLength;
    } cases[] = {
        {"runs on past the size", 19, 40, 5},
        {"0xFFF8 is one more cluster, not an end", 19, 0xFFF8, 5},
        {"loops back on itself", 18, 16, 3},
        {"stops early", 17, 0xFFFF, 2},
    };
    for (const Case& c : cases) {
        // A fresh Saver per case, so the patches of earlier cases do not add up.
        Saver saver("fat16.img", "FAT16");
        saver.setFat16Entry(c.cluster, c.value);
        auto context = saver.context();
        EXPECT_EQ(
            BuildClusterChain(context, FileSystemKind::FAT16, 16, saver.volumes.volumeParameters.firstFAT, 4)
                .size(),
            c.chainLength)
            << c.what;
        SaveFatFile(context, saver.request(exact));
        EXPECT_TRUE(sameBytes(test::readWholeFile(saver.out + "/EXACT.BIN"), original(exact))) << c.what;
    }
}

// The unreadable sector is the second 512 bytes of FRAG.BIN, so bytes 512–1023 of the copy must be
// zeros. With the size set to 0, the same start gives exactly 4096 bytes: the file's first block,
// with the same zeros.
TEST(SaveFatFile, AnEmptyListingSavesOneBlockAndUnreadableSectorsBecomeZeros) {
    Saver saver("fat16.img", "FAT16");
    ManifestEntry frag = manifest("fat16.img")[0];
    ASSERT_EQ(frag.name, "FRAG.BIN");
    // The second sector of the file's first cluster cannot be read.
    const std::uint64_t bad = saver.clusterSector(frag.start) + 1;
    saver.medium->failBytes(bad * 512, bad * 512 + 512);
    auto context = saver.context();
    SaveFatFile(context, saver.request(frag));
    std::string expected = original(frag);
    std::fill_n(expected.begin() + 512, 512, '\0');
    EXPECT_TRUE(sameBytes(test::readWholeFile(saver.out + "/FRAG.BIN"), expected));

    frag.size = 0;
    frag.name = "EMPTY.BIN";
    SaveFatFile(context, saver.request(frag));
    EXPECT_TRUE(sameBytes(test::readWholeFile(saver.out + "/EMPTY.BIN"), expected.substr(0, 4096)));
}

// Writes to /dev/full fail with ENOSPC. askFlag 0 keeps the existing /dev/full from raising a name
// conflict. The save must stop for good and show the message once.
TEST(SaveFatFile, AFullDestinationStopsTheWholeSave) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    Saver saver("fat16.img", "FAT16");
    auto context = saver.context();
    FileSaveRequest request = saver.request(manifest("fat16.img")[0]);
    request.destinationPath = "/dev/full";
    request.askFlag = 0;
    SaveFatFile(context, request);
    EXPECT_TRUE(saver.state.StopSaving);
    ASSERT_EQ(saver.prompter.informed().size(), 1u);
    EXPECT_EQ(saver.prompter.informed()[0], kDestinationFullMessage);
}

// A listed size read from a damaged entry (0xFFFFFFFF on a 16 MiB card) is cut where the volume's data area
// ends: the file starts as it was put in, is marked as cut, and is never longer than the card.
TEST(SaveFatFile, ASizeBeyondTheDataAreaIsCutWhereTheVolumeEnds) {
    // Only the size changes, to 0xFFFFFFFF. The save reports Written and cut, the bytes it gives
    // equal the file's length, the copy is smaller than the 16 MiB card, and the first tail.size
    // bytes are the original.
    Saver saver("fat16.img", "FAT16");
    const ManifestEntry tail = manifest("fat16.img")[3];
    ASSERT_EQ(tail.name, "TAIL.BIN");
    FileSaveRequest request = saver.request(tail);
    request.size = 0xFFFFFFFF;
    auto context = saver.context();
    const FileSaveOutcome outcome = SaveFatFile(context, request);
    EXPECT_EQ(outcome.status, FileSaveOutcome::Status::Written);
    EXPECT_TRUE(outcome.cut);
    const std::string saved = test::readWholeFile(saver.out + "/TAIL.BIN");
    EXPECT_EQ(saved.size(), outcome.bytes);
    EXPECT_LT(saved.size(), 16u << 20);
    EXPECT_TRUE(sameBytes(saved.substr(0, tail.size), original(tail)));

    // Listed as it is, the same file is whole and not marked.
    const FileSaveOutcome whole = SaveFatFile(context, saver.request(tail));
    EXPECT_FALSE(whole.cut);
    EXPECT_EQ(whole.bytes, tail.size);
}

// Two sizes that cannot be true: resident data is refused outright and no file is created, while
// non-resident data is written up to the end of its runs and marked as cut.
TEST(SaveNtfsFile, ASizeBeyondTheRecordOrTheRunsIsNeverWrittenAsClaimed) {
    Saver saver("ntfs.img", "NTFS");
    const std::vector<ManifestEntry> entries = manifest("ntfs.img");
    const ManifestEntry& big = entries[0];
    const ManifestEntry& small = entries[1];
    ASSERT_EQ(small.name, "small.bin");
    auto context = saver.context();

    // Resident data with a size near 2^64: the check must not wrap round to "fits".
    FileSaveRequest resident = saver.request(small, true);
    resident.size = UINT64_MAX;
    const FileSaveOutcome refused = SaveNtfsFile(context, resident);
    EXPECT_EQ(refused.status, FileSaveOutcome::Status::Failed);
    EXPECT_EQ(refused.failure, FileSaveOutcome::Failure::ResidentDataTooLong);
    EXPECT_FALSE(std::filesystem::exists(saver.out + "/small.bin"));

    // Non-resident data is cut where its runs end: the clusters ntfscp gave it.
    FileSaveRequest nonResident = saver.request(big, true);
    nonResident.size = UINT64_MAX - 1;
    const FileSaveOutcome cut = SaveNtfsFile(context, nonResident);
    EXPECT_EQ(cut.status, FileSaveOutcome::Status::Written);
    EXPECT_TRUE(cut.cut);
    const std::uint64_t clusterBytes = std::uint64_t{saver.volumes.volumeParameters.SPC} * 512;
    // Whole clusters: with SPC 8 (4096 bytes) and a size of 10000, this gives 12288.
    EXPECT_EQ(cut.bytes, (big.size + clusterBytes - 1) / clusterBytes * clusterBytes);
    const std::string saved = test::readWholeFile(saver.out + "/" + big.name);
    EXPECT_EQ(saved.size(), cut.bytes);
    EXPECT_TRUE(sameBytes(saved.substr(0, big.size), original(big)));
}

// Sets SkipCurrentFile on the first bar position update, after the first chunk is written, and
// collects the count and byte texts it is given.
class SkipAfterFirstBlock : public SaveProgress {
public:
    explicit SkipAfterFirstBlock(SaveState& state) : m_state(state) {}
    void fileStarted(const std::string&, const std::string&) override {}
    void bytesText(const std::string& text) override { texts.push_back(text); }
    void countText(const std::string& text) override { counts.push_back(text); }
    void currentBarRange(std::uint64_t) override {}
    void currentBarPosition(std::uint64_t) override { m_state.SkipCurrentFile = true; }
    void currentBarFull() override {}
    void totalBarStep() override {}
    std::vector<std::string> texts;
    std::vector<std::string> counts;

private:
    SaveState& m_state;
};

// With FilesToSave at 2 the count reads "1 / 2". The byte text starts at 0 before any data. The
// skip keeps a part of the file and then clears the flag.
TEST(SaveFatFile, SkipEndsTheCurrentFileAndKeepsWhatWasWritten) {
    Saver saver("fat32.img", "FAT32");
    saver.state.FilesToSave = 2;
    SkipAfterFirstBlock progress(saver.state);
    auto context = saver.context(&progress);
    // A file of one cluster per sector needs several chunks: make it large enough by asking for 1 MiB of a
    // file with room behind it.
    ManifestEntry big = manifest("fat32.img")[3];
    // Larger than the file, so the save needs more than one chunk and the skip lands part way
    // through.
    big.size = 1 << 20;
    SaveFatFile(context, saver.request(big));
    auto written = std::filesystem::file_size(saver.out + "/" + big.name);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, big.size);
    EXPECT_FALSE(saver.state.SkipCurrentFile);
    EXPECT_EQ(progress.counts, std::vector<std::string>{"1 / 2"});
    EXPECT_EQ(progress.texts.front(), "0 / 1048576 Bytes");
}

// The three entries cover resident, non-resident and empty data. An empty file must still be
// created.
TEST(SaveNtfsFile, RecoversResidentNonResidentAndEmptyData) {
    Saver saver("ntfs.img", "NTFS");
    auto entries = manifest("ntfs.img");
    ASSERT_EQ(entries.size(), 3u);
    for (const ManifestEntry& e : entries) {
        auto context = saver.context();
        SaveNtfsFile(context, saver.request(e, true));
        EXPECT_TRUE(std::filesystem::exists(saver.out + "/" + e.name)) << e.name;
        EXPECT_TRUE(sameBytes(test::readWholeFile(saver.out + "/" + e.name), original(e))) << e.name;
    }
}

// Both sectors of the record fail to read, so the save stops with RecordUnreadable before creating
// the destination.
TEST(SaveNtfsFile, AnUnreadableRecordCreatesNoFile) {
    Saver saver("ntfs.img", "NTFS");
    const ManifestEntry big = manifest("ntfs.img")[0];
    const std::uint64_t record = saver.volumes.volumeParameters.MftStartSector + big.start * 2;
    saver.medium->failBytes(record * 512, record * 512 + 1024);
    auto context = saver.context();
    const FileSaveOutcome outcome = SaveNtfsFile(context, saver.request(big, true));
    EXPECT_EQ(outcome.status, FileSaveOutcome::Status::Failed);
    EXPECT_EQ(outcome.failure, FileSaveOutcome::Failure::RecordUnreadable);
    EXPECT_FALSE(std::filesystem::exists(saver.out + "/" + big.name));
}

// A record with attributes laid out by hand: each attribute is {type, length, nonResident, nameLength}.
std::vector<std::byte> recordWith(std::initializer_list<std::array<std::uint32_t, 4>> attributes) {
    // A 1024-byte record. Offset 0x14 holds 0x38, where the first attribute starts. Each header
    // holds its type at +0, length at +4, non-resident byte at +8 and name length at +9. {0x10,
    // 0x60} then {0x80, 0x30} lands at 0x38 and 0x98, with the end marker at 0xC8.
    std::vector<std::byte> record(1024);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            record[at + i] = std::byte((v >> (8 * i)) & 0xFF);
    };
    record[0x14] = std::byte{0x38};
    std::size_t at = 0x38;
    for (const auto& a : attributes) {
        put32(at, a[0]);
        put32(at + 4, a[1]);
        record[at + 8] = std::byte(a[2]);
        record[at + 9] = std::byte(a[3]);
        // A zero length still moves on 8 bytes, so the following attribute is laid after it rather
        // than on top.
        at += a[1] ? a[1] : 8;
    }
    if (at + 4 <= record.size()) // an attribute claiming to run past the record leaves no room for the end
        put32(at, 0xFFFFFFFF);
    return record;
}

// Only a 0x80 attribute with a zero name length counts. Its non-resident byte decides the kind. A
// zero length, or a length past the record, ends the search with None.
TEST(FindUnnamedData, FindsOnlyTheUnnamedStream) {
    struct Case {
        const char* what;
        std::vector<std::byte> record;
        UnnamedData kind;
    } cases[] = {
        {"resident", recordWith({{0x10, 0x60, 0, 0}, {0x80, 0x30, 0, 0}}), UnnamedData::Resident},
        {"non-resident", recordWith({{0x30, 0x70, 0, 0}, {0x80, 0x48, 1, 0}}), UnnamedData::NonResident},
        {"named streams only", recordWith({{0x80, 0x50, 0, 4}, {0x80, 0x50, 1, 2}}), UnnamedData::None},
        {"no data attribute", recordWith({{0x10, 0x60, 0, 0}}), UnnamedData::None},
        {"a zero length ends the search", recordWith({{0x10, 0, 0, 0}, {0x80, 0x30, 0, 0}}),
         UnnamedData::None},
        {"a length past the record", recordWith({{0x10, 2000, 0, 0}}), UnnamedData::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindUnnamedData(c.record).kind, c.kind) << c.what;
}

// The mapping pairs start at the offset stored at attribute + 0x20 (0x40). In each header byte,
// the low nibble is the size of the length field and the high nibble the size of the signed offset
// field, counted from the previous run. 0xFE is −2, giving 0x1E. A sparse run (no offset bytes)
// leaves the base alone, so the last run starts at 0x1E + 0x100 = 0x11E.
TEST(DecodeDataRuns, FollowsSignedDeltasAndKeepsSparseRuns) {
    std::vector<std::byte> record(1024);
    const std::size_t attribute = 0x100;
    record[attribute + 0x20] = std::byte{0x40};
    const std::uint8_t runs[] = {
        0x11, 0x04, 0x20,       // 4 clusters at 0x20
        0x11, 0x02, 0xFE,       // 2 clusters 2 back: 0x1E
        0x01, 0x03,             // 3 sparse clusters
        0x21, 0x01, 0x00, 0x01, // 1 cluster at 0x1E + 0x100
        0x00,
    };
    for (std::size_t i = 0; i < sizeof runs; ++i)
        record[attribute + 0x40 + i] = std::byte{runs[i]};
    // 1024 is the limit the pairs may not reach past; here it is the whole record.
    auto extents = DecodeDataRuns(record, 1024, attribute);
    ASSERT_EQ(extents.size(), 4u);
    EXPECT_EQ(extents[0].firstCluster, 0x20u);
    EXPECT_EQ(extents[1].firstCluster, 0x1Eu);
    EXPECT_TRUE(extents[2].sparse);
    EXPECT_EQ(extents[2].clusterCount, 3u);
    EXPECT_EQ(extents[3].firstCluster, 0x11Eu);
    // Mapping pairs that would start past the limit decode to nothing.
    EXPECT_TRUE(DecodeDataRuns(record, attribute + 0x40, attribute).empty());
}

} // namespace
} // namespace salvora
