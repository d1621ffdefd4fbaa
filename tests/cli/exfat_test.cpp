// SPDX-License-Identifier: GPL-3.0-or-later
// exFAT through the command line on volumes the real tools wrote: recognised in a partition table and as a
// volume image, listed, saved byte for byte (live, deleted, a deleted file spread over pieces), saved again
// from a recovery log, and at least everything tsk_recover gives back of the same card.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "run_cli.h"
#include "support/exfat_image.h"
#include "support/fixtures.h"

namespace salvora::test {
namespace fs = std::filesystem;
namespace {

// The manifest's files whose saved copy below out is byte for byte what was put in.
std::set<std::string> exactCopies(const std::vector<ExfatCardFile>& manifest, const fs::path& out) {
    std::set<std::string> exact;
    for (const ExfatCardFile& file : manifest)
        if (fs::is_regular_file(out / file.path) && sha256OfFile((out / file.path).string()) == file.sha256)
            exact.insert(file.path);
    return exact;
}

// Distinct bytes for every file, so a cluster read from the wrong place shows.
std::string patterned(std::size_t bytes, int seed) {
    std::string text;
    text.reserve(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        text.push_back(static_cast<char>((i * 131 + static_cast<std::size_t>(seed) * 7919 + i / 509) & 0xFF));
    return text;
}

ExfatFileOptions chainedOver(std::vector<std::uint32_t> clusters) {
    ExfatFileOptions options;
    options.noFatChain = false;
    options.clusters = std::move(clusters);
    return options;
}

ExfatFileOptions runAt(std::uint32_t cluster) {
    ExfatFileOptions options;
    options.clusters = {cluster};
    return options;
}

ExfatFileOptions validUpTo(std::uint64_t bytes) {
    ExfatFileOptions options;
    options.validDataLength = bytes;
    return options;
}

// Builds the volume into a file and saves all of it through Basic Search into out.
CliRun saveWholeVolume(ExfatImageBuilder& builder, const fs::path& out) {
    const std::string image = (out.parent_path() / "built.img").string();
    const std::vector<std::byte> bytes = builder.build();
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return runSalvora({"--no-devices", "--volume-image", image, "basic", "D:", "--save", out.string()});
}

// Every way exFAT lays out a file, live and deleted in each writer's style, saved from a volume built with
// exact ground truth: what the volume reads for each file, bytes past the valid data length as zeros.
TEST(SalvoraExfatSave, EachLayoutIsSavedAsTheVolumeReadsIt) {
    using Builder = ExfatImageBuilder;
    Builder b;
    std::map<std::string, std::string> expected;
    auto add = [&](const std::string& name, std::string content, ExfatFileOptions options = {}) {
        expected[name] = content;
        return b.addFile(Builder::kRoot, std::u16string(name.begin(), name.end()), std::move(content),
                         options);
    };
    add("contiguous.bin", patterned(20000, 1));
    const std::string valid = patterned(10000, 2);
    add("valid.bin", valid, validUpTo(5000));
    expected["valid.bin"] = valid.substr(0, 5000) + std::string(5000, '\0');
    add("chained.bin", patterned(3 * 4096 + 100, 3), chainedOver({1040, 1050, 1045, 1060}));
    b.remove(add("deleted run.bin", patterned(9000, 4)));
    b.remove(add("deleted chain.bin", patterned(2 * 4096 + 1, 5), chainedOver({1100, 1104, 1102})),
             Builder::Deletion::KeepChain);
    // exfat-fuse zeroes the chain: the file goes on over the free clusters, around the live one in its way.
    b.remove(add("deleted zeroed.bin", patterned(3 * 4096 + 7, 6), chainedOver({1200, 1201, 1203, 1204})),
             Builder::Deletion::ZeroChain);
    add("in the gap.bin", patterned(4096, 7), runAt(1202));
    add("empty.txt", "");

    const fs::path out = fs::path(makeTempDir()) / "out";
    const CliRun run = saveWholeVolume(b, out);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const auto& [name, content] : expected)
        EXPECT_TRUE(readWholeFile((out / name).string()) == content) << name;
}

// A deleted file whose clusters the volume has given to a live file since (a rename leaves such a copy of
// the entries behind; a newer file may reuse part of a run) is still saved, but the summary says its
// clusters now hold other files; a deleted file whose clusters are all free is a clean recovery.
TEST(SalvoraExfatSave, DeletedFilesWhoseClustersNowHoldOtherFilesAreNamedInTheSummary) {
    using Builder = ExfatImageBuilder;
    Builder b;
    const std::string kept = patterned(4096, 1);
    // The deleted entries come first: the live ones after them mark the shared clusters used again.
    b.remove(b.addFile(Builder::kRoot, u"before rename.bin", kept, runAt(1300)));
    ExfatFileOptions partlyReused;
    partlyReused.clusters = {1310, 1311, 1312};
    b.remove(b.addFile(Builder::kRoot, u"partly reused.bin", patterned(3 * 4096, 2), partlyReused));
    b.remove(b.addFile(Builder::kRoot, u"free.bin", patterned(4000, 3), runAt(1400)));
    b.addFile(Builder::kRoot, u"after rename.bin", kept, runAt(1300));
    b.addFile(Builder::kRoot, u"newer.bin", patterned(4096, 4), runAt(1311));

    const fs::path out = fs::path(makeTempDir()) / "out";
    const CliRun run = saveWholeVolume(b, out);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string summary = run.out + run.err;
    EXPECT_NE(summary.find("; 2 deleted files whose clusters now hold other files"), std::string::npos)
        << summary;
    for (const char* name : {"before rename.bin", "partly reused.bin"})
        EXPECT_NE(summary.find(std::string(name) + ": deleted, and its clusters now hold other files"),
                  std::string::npos)
            << name << "\n"
            << summary;
    EXPECT_EQ(summary.find("free.bin:"), std::string::npos) << summary;
    EXPECT_TRUE(readWholeFile((out / "before rename.bin").string()) == kept);
    EXPECT_TRUE(readWholeFile((out / "free.bin").string()) == patterned(4000, 3));
}

// A fragmented file deleted by a writer that zeroes chains, with the file in its gap deleted too: nothing
// tells its second piece from the gap file's clusters (a peer writes the gap file's bytes into it without a
// word). The save writes what the free clusters hold and says the file may hold the other one's clusters;
// with the gap file still live, the same file is read around it and comes out whole, without a note.
TEST(SalvoraExfatSave, AFragmentedDeletedFileAroundADeletedOneIsSaidToBeUncertain) {
    using Builder = ExfatImageBuilder;
    const std::string fragmented = patterned(3 * 4096 + 10, 1);
    for (const bool gapDeleted : {true, false}) {
        Builder b;
        b.remove(
            b.addFile(Builder::kRoot, u"fragmented.bin", fragmented, chainedOver({1500, 1501, 1503, 1504})),
            Builder::Deletion::ZeroChain);
        const auto gap = b.addFile(Builder::kRoot, u"gap.bin", patterned(4096, 2), runAt(1502));
        if (gapDeleted)
            b.remove(gap);
        const fs::path out = fs::path(makeTempDir()) / "out";
        const CliRun run = saveWholeVolume(b, out);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string summary = run.out + run.err;
        const bool noted =
            summary.find("fragmented.bin: deleted, its chain is gone, and another deleted file "
                         "begins among the clusters read after its first") != std::string::npos;
        EXPECT_EQ(noted, gapDeleted) << summary;
        EXPECT_EQ(summary.find("; 1 deleted files read over another deleted file's clusters") !=
                      std::string::npos,
                  gapDeleted)
            << summary;
        if (!gapDeleted) {
            EXPECT_TRUE(readWholeFile((out / "fragmented.bin").string()) == fragmented);
        }
    }
}

class SalvoraExfat : public ::testing::Test {
protected:
    void SetUp() override {
        manifest = ExfatCardManifest();
        if (manifest.empty())
            GTEST_SKIP() << "the exFAT card needs mkfs.exfat, a loop device and FUSE";
    }
    std::vector<ExfatCardFile> manifest;
};

TEST_F(SalvoraExfat, SavesEveryFileOfTheCardByteForByteFromTheVolumeAndFromItsPartition) {
    struct Case {
        std::vector<std::string> attach;
        std::string target;
    } cases[] = {{{"--volume-image", fixturePath("exfat/card.img")}, "D:"},
                 {{"--image", fixturePath("exfat/disk.img")}, "disk0:1"}};
    for (const Case& c : cases) {
        const std::string image = c.attach[1];
        const std::string before = sha256OfFile(image);
        const fs::path out = fs::path(makeTempDir()) / "recovered";
        std::vector<std::string> arguments{"--no-devices"};
        arguments.insert(arguments.end(), c.attach.begin(), c.attach.end());
        arguments.insert(arguments.end(), {"basic", c.target, "--save", out.string()});
        const CliRun run = runSalvora(arguments);
        ASSERT_EQ(run.exitCode, 0) << c.target << ": " << run.err;
        const std::set<std::string> exact = exactCopies(manifest, out);
        for (const ExfatCardFile& file : manifest)
            EXPECT_TRUE(exact.count(file.path))
                << c.target << ": " << file.path << (file.deleted ? " (deleted)" : "");
        EXPECT_EQ(sha256OfFile(image), before) << "the image was written to";
    }
}

TEST_F(SalvoraExfat, TheListingMarksDeletedItemsAndTheParametersComeFromTheBootRegion) {
    const std::string image = fixturePath("exfat/disk.img");
    const CliRun list = runSalvora({"--no-devices", "--image", image, "list"});
    EXPECT_NE(list.out.find("Partition - 1 ( exFAT )"), std::string::npos) << list.out;

    const CliRun params = runSalvora({"--no-devices", "--image", image, "params", "disk0:1"});
    ASSERT_EQ(params.exitCode, 0) << params.err;
    EXPECT_NE(params.out.find("fileSystem            exFAT"), std::string::npos) << params.out;
    EXPECT_NE(params.out.find("SPC                   8"), std::string::npos) << params.out; // 4 KiB clusters

    const CliRun letters =
        runSalvora({"--no-devices", "--image", image, "basic", "disk0:1", "--ls", "/Documents/Letters 2019"});
    ASSERT_EQ(letters.exitCode, 0) << letters.err;
    EXPECT_NE(letters.out.find("to grandma.txt"), std::string::npos) << letters.out;
    const CliRun tree = runSalvora({"--no-devices", "--image", image, "basic", "disk0:1"});
    EXPECT_NE(tree.out.find("Letters 2019  [deleted]"), std::string::npos) << tree.out;
}

// A copy of an image with byte ranges (offset, bytes) overwritten.
std::string patchedCopy(const std::string& original,
                        const std::vector<std::pair<std::uint64_t, std::string>>& patches) {
    const std::string image = (fs::path(makeTempDir()) / "patched.img").string();
    fs::copy_file(original, image);
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    for (const auto& [offset, bytes] : patches) {
        file.seekp(static_cast<std::streamoff>(offset));
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return image;
}

// A copy of the partitioned card with byte ranges (offset, length) zeroed.
std::string damagedCard(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& zeroed) {
    std::vector<std::pair<std::uint64_t, std::string>> patches;
    for (const auto& [offset, length] : zeroed)
        patches.emplace_back(offset, std::string(length, '\0'));
    return patchedCopy(fixturePath("exfat/disk.img"), patches);
}

// A Deep Search of the whole disk saved into dir/deep with its recovery log, and the log loaded and saved
// again into dir/from-log.
void saveDeepSearchAndItsLog(const std::string& image, const fs::path& dir, const std::string& what) {
    const std::string log = (dir / "deep.SLV").string();
    const CliRun deep = runSalvora({"--no-devices", "--image", image, "deep", "disk0", "--fs", "exFAT",
                                    "--save", (dir / "deep").string(), "--save-log", log});
    ASSERT_EQ(deep.exitCode, 0) << what << ": " << deep.err;
    const CliRun load = runSalvora(
        {"--no-devices", "--image", image, "load-log", log, "--save", (dir / "from-log").string()});
    ASSERT_EQ(load.exitCode, 0) << what << ": " << load.err;
}

constexpr std::pair<std::uint64_t, std::uint64_t> kPartitionTable{446, 64};
constexpr std::pair<std::uint64_t, std::uint64_t> kMainBootSector{2048 * 512, 512};

// A card whose partition table was wiped, and then its boot sector too: the search finds the volume by its
// boot sector or by the backup twelve sectors on, and Basic Search reads it from the backup boot region.
TEST_F(SalvoraExfat, TheLostPartitionSearchFindsTheVolumeByItsMainOrBackupBootSector) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> zeroed;
    } cases[] = {{"table wiped", {kPartitionTable}},
                 {"table and boot sector wiped", {kPartitionTable, kMainBootSector}}};
    for (const Case& c : cases) {
        const std::string image = damagedCard(c.zeroed);
        const CliRun search = runSalvora({"--no-devices", "--image", image, "find-partitions", "disk0"});
        ASSERT_EQ(search.exitCode, 0) << c.what << ": " << search.err;
        EXPECT_NE(search.out.find("exFAT  start 2048  end 133120"), std::string::npos)
            << c.what << ": " << search.out;
        const CliRun tree = runSalvora({"--no-devices", "--image", image, "basic", "disk0:1"});
        EXPECT_NE(tree.out.find("100CANON"), std::string::npos) << c.what << ": " << tree.out << tree.err;
    }
}

// Deep Search of the whole disk finds the volume by its backup boot region, or with both boot regions gone by
// the tables a format lays out (bitmap, up-case table, root directory), saves every file byte for byte, and
// its recovery log saves them again; a range holding nothing of a volume gives the nothing-found answer.
TEST_F(SalvoraExfat, DeepSearchRebuildsTheCardWithoutItsBootSectors) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> zeroed;
    } cases[] = {{"main boot sector wiped", {kPartitionTable, kMainBootSector}},
                 {"both boot regions wiped", {kPartitionTable, {2048 * 512, 24 * 512}}}};
    for (const Case& c : cases) {
        const fs::path dir = makeTempDir();
        saveDeepSearchAndItsLog(damagedCard(c.zeroed), dir, c.what);
        for (const char* out : {"deep", "from-log"})
            EXPECT_EQ(exactCopies(manifest, dir / out).size(), manifest.size()) << c.what << ": " << out;
    }

    const CliRun none = runSalvora({"--no-devices", "--image", fixturePath("exfat/empty.img"), "deep",
                                    "disk0", "--fs", "exFAT", "--range", "24-2000"});
    EXPECT_NE(none.err.find("Recovery is not possible in Deep Search Mode"), std::string::npos) << none.err;
}

// Where fixtures/exfat/two-volumes.img holds its second volume, and where that volume's heap begins.
struct SecondVolume {
    std::uint64_t start = 0;
    std::uint64_t heap = 0; // absolute sector
};

// A boot sector field of the fixture volume (card or second).
std::uint32_t bootField(const std::string& card, std::size_t offset, std::size_t bytes) {
    std::ifstream in(fixturePath("exfat/" + card + ".img"), std::ios::binary);
    std::string boot(512, '\0');
    in.read(boot.data(), 512);
    std::uint32_t value = 0;
    for (std::size_t i = bytes; i-- > 0;)
        value = value << 8 | static_cast<std::uint8_t>(boot[offset + i]);
    return value;
}

SecondVolume secondVolumeOfTwo() {
    SecondVolume second;
    second.start = 2048 + fs::file_size(fixturePath("exfat/card.img")) / 512 + 4096;
    second.heap = second.start + bootField("second", 0x58, 4);
    return second;
}

// Two exFAT volumes in one range (a disk whose partition table is gone): Deep Search rebuilds both, each
// file read with its own volume's layout, with their boot regions or, with all four gone, from the tables
// each format laid out (the second volume's 8 KiB clusters fit the same distances as 4 KiB ones; its
// allocation bitmap tells them apart); the recovery log saves them all again.
TEST_F(SalvoraExfat, DeepSearchRebuildsEveryVolumeOfTheRange) {
    std::vector<ExfatCardFile> both = manifest;
    const std::vector<ExfatCardFile> second = ExfatCardManifest("second");
    ASSERT_FALSE(second.empty());
    both.insert(both.end(), second.begin(), second.end());
    const SecondVolume volume = secondVolumeOfTwo();
    const std::string noBootRegions(24 * 512, '\0');
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::string>> patches;
    } cases[] = {{"boot regions kept", {}},
                 {"boot regions wiped", {{2048 * 512, noBootRegions}, {volume.start * 512, noBootRegions}}}};
    for (const Case& c : cases) {
        const fs::path dir = makeTempDir();
        saveDeepSearchAndItsLog(patchedCopy(fixturePath("exfat/two-volumes.img"), c.patches), dir, c.what);
        for (const char* out : {"deep", "from-log"}) {
            const std::set<std::string> exact = exactCopies(both, dir / out);
            for (const ExfatCardFile& file : both)
                EXPECT_TRUE(exact.count(file.path)) << c.what << ", " << out << ": " << file.path;
        }
    }
}

// With every boot region gone, a volume whose bitmap would mark its tables allocated under two cluster sizes
// is not read with either: the user is told which sizes fit, and the other volume is still rebuilt.
TEST_F(SalvoraExfat, DeepSearchSaysSoWhenAVolumesClusterSizeCannotBeSettled) {
    const SecondVolume volume = secondVolumeOfTwo();
    const std::string noBootRegions(24 * 512, '\0');
    // Under 4 KiB clusters the bitmap would start half way into the real 8 KiB one: make it look used there.
    const std::string image = patchedCopy(fixturePath("exfat/two-volumes.img"),
                                          {{2048 * 512, noBootRegions},
                                           {volume.start * 512, noBootRegions},
                                           {volume.heap * 512 + 4096, std::string(8, '\xFF')}});
    const fs::path out = fs::path(makeTempDir()) / "out";
    const CliRun deep = runSalvora(
        {"--no-devices", "--image", image, "deep", "disk0", "--fs", "exFAT", "--save", out.string()});
    ASSERT_EQ(deep.exitCode, 0) << deep.err;
    EXPECT_NE(deep.err.find("may have clusters of 4 KB or 8 KB"), std::string::npos) << deep.err;
    EXPECT_FALSE(fs::exists(out / "Music")) << deep.out;
    EXPECT_EQ(exactCopies(manifest, out).size(), manifest.size()) << deep.err;
}

// The partitioned card with its boot regions and its root directory wiped: nothing names the top folders
// or says where clusters begin, but the folders inside them do name theirs. Deep Search places them where
// directories begin, confirms the layout by the allocation bitmap, and saves every file below a folder byte
// for byte under KLX_Miscellaneous. With the bitmap wiped too, nothing confirms a layout: the folders are
// left out and the user is told.
TEST_F(SalvoraExfat, DeepSearchPlacesTheFoldersOfACardWithoutBootRegionsOrRoot) {
    const std::uint64_t heap = 2048 + bootField("card", 0x58, 4);
    const std::uint64_t clusterBytes = 512u << bootField("card", 0x6D, 1);
    const std::uint64_t root = heap * 512 + (bootField("card", 0x60, 4) - 2) * clusterBytes;
    const std::string wipedBoot(24 * 512, '\0'), wipedCluster(clusterBytes, '\0');
    const std::vector<std::pair<std::uint64_t, std::string>> wiped{{2048 * 512, wipedBoot},
                                                                   {root, wipedCluster}};

    const fs::path out = fs::path(makeTempDir()) / "out";
    const CliRun deep =
        runSalvora({"--no-devices", "--image", patchedCopy(fixturePath("exfat/disk.img"), wiped), "deep",
                    "disk0", "--fs", "exFAT", "--save", out.string()});
    ASSERT_EQ(deep.exitCode, 0) << deep.err;
    // Each top folder is a DIRn now: a file is found by its path below that folder.
    std::map<std::string, std::string> savedBelowTopFolder;
    for (const auto& entry : fs::recursive_directory_iterator(out / "KLX_Miscellaneous"))
        if (entry.is_regular_file()) {
            const fs::path relative = fs::relative(entry.path(), out / "KLX_Miscellaneous");
            savedBelowTopFolder[relative.lexically_relative(*relative.begin()).string()] =
                sha256OfFile(entry.path().string());
        }
    for (const ExfatCardFile& file : manifest) {
        const std::size_t slash = file.path.find('/');
        if (slash == std::string::npos)
            continue; // its entry was in the root
        EXPECT_EQ(savedBelowTopFolder[file.path.substr(slash + 1)], file.sha256) << file.path;
    }

    const std::uint64_t bitmap = heap * 512; // cluster 2
    std::vector<std::pair<std::uint64_t, std::string>> bitmapToo = wiped;
    bitmapToo.emplace_back(bitmap, wipedCluster);
    const CliRun unsettled =
        runSalvora({"--no-devices", "--image", patchedCopy(fixturePath("exfat/disk.img"), bitmapToo), "deep",
                    "disk0", "--fs", "exFAT"});
    EXPECT_NE(unsettled.err.find("the allocation bitmap confirms no cluster size for them"),
              std::string::npos)
        << unsettled.err;
    EXPECT_EQ(unsettled.out.find("100CANON"), std::string::npos) << unsettled.out;
}

// The whole card attached as a logical drive: the search inside the drive finds the volume once (its backup
// boot sector twelve sectors on is not a second volume), and the find can be searched.
TEST_F(SalvoraExfat, TheSearchInsideADriveFindsTheVolumeOnce) {
    const std::string image = fixturePath("exfat/disk.img");
    const CliRun search = runSalvora({"--no-devices", "--volume-image", image, "find-partitions", "D:"});
    ASSERT_EQ(search.exitCode, 0) << search.err;
    EXPECT_NE(search.out.find("Recognised1 -  64.00 MB - exFAT  exFAT  start 2048  end 133120"),
              std::string::npos)
        << search.out;
    EXPECT_EQ(search.out.find("Recognised2"), std::string::npos) << search.out;
    const CliRun tree = runSalvora({"--no-devices", "--volume-image", image, "basic", "D:R1"});
    EXPECT_NE(tree.out.find("Letters 2019  [deleted]"), std::string::npos) << tree.out << tree.err;
}

TEST_F(SalvoraExfat, ARecoveryLogSavesTheSameFilesWithoutScanningAgain) {
    const std::string image = fixturePath("exfat/card.img");
    const std::string log = (fs::path(makeTempDir()) / "card.SLV").string();
    const CliRun scan =
        runSalvora({"--no-devices", "--volume-image", image, "basic", "D:", "--save-log", log});
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    const fs::path out = fs::path(makeTempDir()) / "from-log";
    const CliRun load =
        runSalvora({"--no-devices", "--volume-image", image, "load-log", log, "--save", out.string()});
    ASSERT_EQ(load.exitCode, 0) << load.err;
    EXPECT_EQ(exactCopies(manifest, out).size(), manifest.size()) << load.err;
}

TEST_F(SalvoraExfat, RecoversAtLeastWhatTskRecoverDoes) {
    if (std::system("command -v tsk_recover >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tsk_recover is not installed";
    const std::string image = fixturePath("exfat/card.img");
    const fs::path peer = fs::path(makeTempDir()) / "tsk";
    ASSERT_EQ(
        std::system(
            ("tsk_recover -e -f exfat '" + image + "' '" + peer.string() + "' >/dev/null 2>&1").c_str()),
        0);
    const fs::path ours = fs::path(makeTempDir()) / "ours";
    ASSERT_EQ(runSalvora({"--no-devices", "--volume-image", image, "basic", "D:", "--save", ours.string()})
                  .exitCode,
              0);
    const std::set<std::string> theirs = exactCopies(manifest, peer);
    const std::set<std::string> mine = exactCopies(manifest, ours);
    for (const std::string& path : theirs)
        EXPECT_TRUE(mine.count(path)) << path << " is recovered by tsk_recover but not by us";
}

} // namespace
} // namespace salvora::test
