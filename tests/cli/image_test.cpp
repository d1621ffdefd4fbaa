// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "run_cli.h"
#include "support/fixtures.h"

namespace salvora::test {
namespace fs = std::filesystem;
namespace {

// Two bad runs on a 32 MiB card, one 4 KiB page and one 8 KiB run, as ddrescue writes such a map.
constexpr const char* kBadMap = "# Mapfile. Created by GNU ddrescue version 1.27\n"
                                "0x00000000     +               1\n"
                                "0x00000000  0x00100000  +\n"
                                "0x00100000  0x00001000  -\n"
                                "0x00101000  0x00003000  +\n"
                                "0x00104000  0x00002000  -\n"
                                "0x00106000  0x01EFA000  +\n";

// The map is handed to the external ddrescuelog, whose listing with -l- shows only the blocks
// marked bad. On failure a text naming the map is returned, so two failing maps compare unequal
// instead of as two empty strings.
std::string ddrescuelogBad(const std::string& map) {
    const std::string listed = map + ".bad";
    if (runShell("ddrescuelog -l- " + shellQuote(map) + " > " + shellQuote(listed)) != 0)
        return "ddrescuelog refused " + map;
    return readWholeFile(listed);
}

// The image holds the card's bytes, with zeros where the map says no read got them.
void expectImageOf(const std::string& card, const std::string& image,
                   const std::vector<std::pair<std::size_t, std::size_t>>& holes) {
    // The holes are half-open byte ranges [first, end). The card's bytes are zeroed there, as the
    // image should hold them.
    std::string expected = readWholeFile(card);
    for (const auto& [first, end] : holes)
        std::fill(expected.begin() + static_cast<std::ptrdiff_t>(first),
                  expected.begin() + static_cast<std::ptrdiff_t>(end), '\0');
    const std::string got = readWholeFile(image);
    // Checking the size first keeps a short image from passing. EXPECT_TRUE on == avoids printing
    // 32 MiB when they differ.
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

TEST(SalvoraImage, ACardWithBadSectorsIsCopiedWithAMapDdrescuelogReadsAndRetriedOnTheNextRun) {
    // A 32 MiB card of 33554432 bytes.
    const std::string card = fixturePath("partitions/mbr-fat16.img");
    const std::string before = sha256OfFile(card);
    const std::string folder = makeTempDir();
    // The card's bad sectors come from a map beside its own image: reads there fail as on the card.
    std::ofstream(folder + "/bad.map") << kBadMap;
    const std::string image = folder + "/copy.img";
    const std::vector<std::string> command = {
        "--no-devices", "--image", card, "--map", folder + "/bad.map", "image", "disk0", "--out", image};
    // Bad sectors leave the run with exit 1, although the image is written.
    CliRun first = runSalvora(command);
    EXPECT_EQ(first.exitCode, 1) << first.err;
    // 0x1000 + 0x2000 = 12288 bytes, that is 8 + 16 = 24 sectors. 33554432 - 12288 = 33542144
    // bytes, which shows as 31.99 MB.
    EXPECT_NE(first.out.find("Image saved with 24 unreadable sectors in 2 areas (12288 bytes, zeros in the "
                             "image): 31.99 MB of 32.00 MB copied to " +
                             image + ". The map " + image + ".map names the unreadable sectors"),
              std::string::npos)
        << first.out;
    // The maps are compared by their bad blocks, not byte for byte, so layout and comments may
    // differ.
    EXPECT_EQ(ddrescuelogBad(image + ".map"), ddrescuelogBad(folder + "/bad.map"));
    expectImageOf(card, image, {{0x100000, 0x101000}, {0x104000, 0x106000}});

    // The same command again tries the 24 sectors once more and keeps what it has.
    CliRun again = runSalvora(command);
    EXPECT_EQ(again.exitCode, 1) << again.err;
    EXPECT_EQ(ddrescuelogBad(image + ".map"), ddrescuelogBad(folder + "/bad.map"));
    expectImageOf(card, image, {{0x100000, 0x101000}, {0x104000, 0x106000}});

    // Read through its own map, the image fails where the card failed: imaged again, it gives the same map.
    CliRun copyOfCopy =
        runSalvora({"--no-devices", "--image", image, "image", "disk0", "--out", folder + "/2.img"});
    EXPECT_EQ(copyOfCopy.exitCode, 1) << copyOfCopy.err;
    EXPECT_EQ(ddrescuelogBad(folder + "/2.img.map"), ddrescuelogBad(folder + "/bad.map"));
    // The card itself is only read.
    EXPECT_EQ(sha256OfFile(card), before);
}

TEST(SalvoraImage, AStoppedCopyIsTakenUpWhereItsMapSaysAndAPartitionIsCopiedAlone) {
    const std::string card = fixturePath("partitions/mbr-fat16.img");
    const std::string folder = makeTempDir();
    const std::string image = folder + "/part.img";
    // A copy of partition 1 (sectors 2048 to 65535) stopped after its first 4 MiB.
    const std::string whole = readWholeFile(card);
    // Partition 1 is 63488 sectors, or 32505856 bytes, which is the 31.00 MB reported below.
    const std::string partition = whole.substr(2048 * 512, 63488 * 512);
    // The rest is padded with zeros, so the file already has the partition's full size.
    std::ofstream(image, std::ios::binary)
        << partition.substr(0, 4 << 20) << std::string(partition.size() - (4 << 20), '\0');
    // The first 4 MiB (0x400000) are finished. The remaining 0x1B00000 bytes, 27 MiB, are untried,
    // and 4 + 27 = 31 MiB.
    std::ofstream(image + ".map") << "0x400000 ?\n0 0x400000 +\n0x400000 0x1B00000 ?\n";
    CliRun run = runSalvora({"--no-devices", "--image", card, "image", "disk0:1", "--out", image});
    // Every sector is readable here, so exit 0.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Image saved: 31.00 MB copied to " + image + " (map " + image + ".map)."),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(readWholeFile(image) == partition);
    // An empty listing means the map marks no block bad.
    EXPECT_EQ(ddrescuelogBad(image + ".map"), "");
}

TEST(SalvoraImage, RefusesWhatWouldLoseDataOrIsNotAMap) {
    const std::string card = fixturePath("partitions/mbr-fat16.img");
    const std::string before = sha256OfFile(card);
    const std::string folder = makeTempDir();
    std::ofstream(folder + "/existing.img") << "an earlier image";
    std::ofstream(folder + "/small.img.map") << "0 +\n0 512 +\n";
    std::ofstream(folder + "/small.img") << "x";
    std::ofstream(folder + "/hostile.map") << "0 +\n0 0xFFFFFFFFFFFFFFFF +\n0xFFFFFFFFFFFFFFFF 2 -\n";
    // A map of 0x2000000 bytes, the card's size, whose image file does not exist.
    std::ofstream(folder + "/orphan.img.map") << "0 ?\n0 0x2000000 ?\n";
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"image", "disk0", "--out", card},
         "cannot write the image to " + card + ": it is the medium being copied"},
        {{"image", "disk0", "--out", folder},
         "cannot write the image to " + folder + ": it is not a regular file"},
        {{"image", "disk0", "--out", folder + "/existing.img"},
         folder + "/existing.img already exists without its map " + folder + "/existing.img.map"},
        {{"image", "disk0", "--out", folder + "/small.img"},
         "the map " + folder +
             "/small.img.map is of a medium of 512 bytes, not of this one of 33554432 bytes"},
        {{"image", "disk0", "--out", folder + "/orphan.img"},
         "the map " + folder + "/orphan.img.map is of an image that is not there"},
        {{"image", "disk0", "--out", folder + "/x.img", "--map", folder + "/hostile.map"},
         folder + "/hostile.map is not a valid map: line 3: the block reaches past the largest size"},
        {{"--map", folder + "/hostile.map", "list"},
         folder + "/hostile.map is not a valid map: line 3: the block reaches past the largest size"},
        {{"image", "disk0", "--out", folder + "/same", "--map", folder + "/same"},
         "the image and its map must be two files"},
        {{"image", "disk0:7", "--out", folder + "/y.img"}, "disk0 has no partition 7"},
    };
    for (const auto& c : cases) {
        // Every case reads the same card, with the case's own arguments appended.
        std::vector<std::string> arguments = {"--no-devices", "--image", card};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        CliRun run = runSalvora(arguments);
        EXPECT_FALSE(run.crashed);
        // All these refusals exit with 1.
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // The refused run left the earlier image untouched, and the hostile map stopped x.img from
    // being created.
    EXPECT_EQ(readWholeFile(folder + "/existing.img"), "an earlier image");
    EXPECT_FALSE(fs::exists(folder + "/x.img"));
    EXPECT_EQ(sha256OfFile(card), before);
}

} // namespace
} // namespace salvora::test
