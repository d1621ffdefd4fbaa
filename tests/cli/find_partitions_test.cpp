// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "run_cli.h"
#include "support/fixtures.h"

namespace salvora::test {
namespace {

// Cards made by tests/fixtures/make-lost-partition-fixtures: FAT32 at 63, FAT16 at 128520, NTFS at 192843,
// once as made and once with sector 0 wiped.
const std::string kWiped = "lost/lost-card-wiped.img";
// The intact card still lists its three volumes in its partition table, so find-partitions has
// nothing to add on it, and its NTFS partition is reachable as drive F:.
const std::string kIntact = "lost/lost-card.img";

// A non-zero exit is recorded with stderr but does not stop the test. The parse is called without
// exceptions, so malformed output gives a discarded value instead of throwing here.
nlohmann::json runJson(const std::vector<std::string>& arguments) {
    CliRun run = runSalvora(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return nlohmann::json::parse(run.out, nullptr, false);
}

TEST(SalvoraFindPartitions, FindsThePartitionsOfACardWhoseTableWasWiped) {
    const std::string card = fixturePath(kWiped);
    // Hashed before any command runs, so the last check shows that finding, reading and saving all
    // leave the image as it was.
    const std::string before = sha256OfFile(card);

    CliRun text = runSalvora({"--no-devices", "--image", card, "find-partitions", "disk0"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // Each end lies before the next start. For example, the FAT32 volume ends at 128511, just
    // short of the FAT16 start at 128520.
    EXPECT_EQ(text.out, "Partition - 1 ( FAT32 )  FAT32  start 63  end 128511  target disk0:1\n"
                        "Partition - 2 ( FAT16 )  FAT16  start 128520  end 192776  target disk0:2\n"
                        "Partition - 3 ( NTFS )  NTFS  start 192843  end 321298  target disk0:3\n"
                        "Found 3 more partitions in selected Disk ( Disk - 0 )\n");

    auto json = runJson({"--no-devices", "--image", card, "find-partitions", "disk0", "--json"});
    // The finds come in start order, so index 2 is the NTFS volume at 192843.
    ASSERT_EQ(json["found"].size(), 3u);
    EXPECT_EQ(json["found"][2]["fileSystem"], "NTFS");
    // 321298 - 192843 + 1 = 128456 sectors, times 512 gives 65769472 bytes, which is 62.72 MB in
    // units of 1048576 bytes.
    EXPECT_EQ(json["found"][2]["size"], "62.72 MB");
    EXPECT_EQ(json["found"][1]["target"], "disk0:2");

    // The volume commands list the card as Basic Search does, which searches a disk without partitions by
    // itself: the finds are their targets too (fsstat: FAT 0 at +32, FAT 1 at +1020 sectors).
    auto fat32 = runJson({"--no-devices", "--image", card, "params", "disk0:1", "--json"});
    // The volume commands reach each find by the target find-partitions printed for it, with no
    // partition table on the card.
    EXPECT_EQ(fat32["fileSystem"], "FAT32");
    EXPECT_EQ(fat32["firstFAT"], 63 + 32);
    // Both FAT offsets are added to the partition start 63. The gap of 1020 - 32 = 988 sectors is
    // the length of FAT 0.
    EXPECT_EQ(fat32["secondFAT"], 63 + 1020);
    auto fat16 = runJson({"--no-devices", "--image", card, "params", "disk0:2", "--json"});
    // FAT16 starts its first FAT 4 sectors into the volume.
    EXPECT_EQ(fat16["firstFAT"], 128520 + 4);
    auto ntfs = runJson({"--no-devices", "--image", card, "params", "disk0:3", "--json"});
    // Only checks that a boot sector was read at the found start; the exact MFT sector is not
    // pinned.
    EXPECT_NE(ntfs["MftStartSector"], 0);

    // The picture on the lost FAT32 partition comes back byte for byte.
    const std::string out = makeTempDir();
    CliRun save = runSalvora(
        {"--no-devices", "--image", card, "basic", "disk0:1", "--save", out, "--on-conflict", "overwrite"});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    // The photo keeps its folder path under the save directory.
    EXPECT_EQ(sha256OfFile(out + "/DCIM/PHOTO.JPG"), sha256OfFile(fixturePath("lost/lost-card-photo.jpg")));

    // Compared with the hash taken at the start.
    EXPECT_EQ(sha256OfFile(card), before);
}

// Each pair gives an image and how many volumes find-partitions must report on it. The backups
// image gives 2, the volumes known from backup boot sectors.
TEST(SalvoraFindPartitions, BasicSearchRecoversTheFilesOfVolumesFoundOnMebibyteBoundaries) {
    // FAT16, NTFS and FAT32 at 2048, 8192 and 32768, and FAT32 and NTFS known only from their backup boot
    // sectors; each holds PHOTO.JPG in its root.
    for (const auto& [card, volumes] :
         {std::pair{"lost/aligned-card-wiped.img", 3}, {"lost/aligned-backups-wiped.img", 2}}) {
        const std::string image = fixturePath(card);
        auto json = runJson({"--no-devices", "--image", image, "find-partitions", "disk0", "--json"});
        // The cast matches the size_t that size() returns. The card name is streamed so a failure
        // says which image.
        ASSERT_EQ(json["found"].size(), static_cast<std::size_t>(volumes)) << card;
        // Targets are numbered from 1 in the order the finds are listed.
        for (int n = 1; n <= volumes; ++n) {
            const std::string out = makeTempDir();
            // A fresh directory per volume, so a PHOTO.JPG saved from one volume cannot pass the
            // check for another.
            CliRun save = runSalvora({"--no-devices", "--image", image, "basic", "disk0:" + std::to_string(n),
                                      "--save", out, "--on-conflict", "overwrite"});
            ASSERT_EQ(save.exitCode, 0) << card << " " << n << ": " << save.err;
            EXPECT_EQ(sha256OfFile(out + "/PHOTO.JPG"), sha256OfFile(fixturePath("lost/lost-card-photo.jpg")))
                << card << " " << n;
        }
    }
}

TEST(SalvoraFindPartitions, AddsNothingThatIsListedAlready) {
    CliRun run = runSalvora({"--no-devices", "--image", fixturePath(kIntact), "find-partitions", "disk0"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // An intact table yields this one line and still exit 0.
    EXPECT_EQ(run.out, "No more partitions found in selected Disk ( Disk - 0 )\n");
}

TEST(SalvoraFindPartitions, SearchesInsideALogicalDrive) {
    // With --volume-image the file is drive D:, not a disk, so the search runs inside the drive
    // and uses drive-relative sectors.
    auto json = runJson({"--no-devices", "--volume-image", fixturePath("lost/drive-two-volumes.img"),
                         "find-partitions", "d:", "--json"});
    ASSERT_EQ(json["found"].size(), 2u);
    EXPECT_EQ(json["found"][0]["label"], "Recognised1 -  20.00 MB - NTFS");
    EXPECT_EQ(json["found"][1]["label"], "Recognised2 -  20.00 MB - FAT16");
    // 49152 is counted from the start of the drive, not of any disk.
    EXPECT_EQ(json["found"][1]["start"], 49152);
    EXPECT_EQ(json["messages"][0], "Found 2 more partitions in selected Drive ( Drive - D: )");
    // The number after R matches the number in the Recognised label.
    EXPECT_EQ(json["found"][1]["target"], "D:R2");

    // The volumes inside the drive are targets of their own, searched for by the command that names them.
    const std::string drive = fixturePath("lost/drive-two-volumes.img");
    auto fat16 = runJson({"--no-devices", "--volume-image", drive, "params", "D:R2", "--json"});
    // The device path keeps the Windows form of the drive even though an image is being read.
    EXPECT_EQ(fat16["devicePath"], R"(\\.\D:)");
    EXPECT_EQ(fat16["fileSystem"], "FAT16");
    EXPECT_EQ(fat16["firstFAT"], 49152 + 4);
    // The root directory follows 84 sectors into the volume, added to the same start as the FAT.
    EXPECT_EQ(fat16["RootStartSec"], 49152 + 84);
    // Lower-case d:r1 names the same volume as D:R1.
    auto ntfs = runJson({"--no-devices", "--volume-image", drive, "params", "d:r1", "--json"});
    EXPECT_EQ(ntfs["MftStartSector"], 4 * 8);

    // The NTFS partition of the intact card is drive F:, read through its own sectors.
    auto partition =
        runJson({"--no-devices", "--image", fixturePath(kIntact), "find-partitions", "F:", "--json"});
    ASSERT_EQ(partition["found"].size(), 1u);
    // Sectors are counted from the start of drive F:, not from 192843 on the card.
    EXPECT_EQ(partition["found"][0]["start"], 0);
    // 0 to 128455 covers 128456 sectors, the same length the wiped card reports for its NTFS find.
    EXPECT_EQ(partition["found"][0]["end"], 128455);
}

// Exit 2 is for a target of the wrong kind or form. Exit 1 is for one that parses but names
// nothing on the medium.
TEST(SalvoraFindPartitions, ExplainsWhatCannotBeSearched) {
    const std::string card = fixturePath(kWiped);
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"--no-devices", "--image", card, "find-partitions", "disk0:1"}, 2, "not disk0:1"},
        {{"--no-devices", "--image", card, "find-partitions", "disk4"}, 1, "no physical disk disk4"},
        {{"--no-devices", "--image", card, "find-partitions", "Q:"}, 1, "no logical drive Q:"},
        {{"--no-devices", "--image", card, "find-partitions", "cylinder7"}, 2, "invalid target"},
        {{"--no-devices", "--image", card, "params", "E:R0"}, 2, "invalid target"},
        {{"--no-devices", "--image", card, "params", "E:Rx"}, 2, "invalid target"},
        {{"--no-devices", "--image", fixturePath(kIntact), "params", "D:R4"},
         1,
         "D: holds no volume Recognised4"},
        {{"--no-devices", "--image", card, "params", "Q:R1"}, 1, "no logical drive Q:"},
    };
    for (const Case& c : cases) {
        CliRun run = runSalvora(c.arguments);
        // The error path must end the process with an exit code, not a signal.
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.says;
        // The expected phrase only has to appear somewhere in stderr.
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace salvora::test
