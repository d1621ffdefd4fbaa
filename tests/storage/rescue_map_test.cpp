// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "storage/rescue_map.h"
#include "support/fixtures.h"

namespace salvora {
namespace {

using test::makeTempDir;
using test::readWholeFile;
using test::runShell;

// Turns the blocks into tuples so that whole maps can be compared and printed by EXPECT_EQ. The
// status is shown as its map letter, such as '+' or '-'.
std::vector<std::tuple<std::uint64_t, std::uint64_t, char>> blocksOf(const RescueMap& map) {
    std::vector<std::tuple<std::uint64_t, std::uint64_t, char>> blocks;
    for (const MapBlock& block : map.blocks())
        blocks.emplace_back(block.pos, block.size, static_cast<char>(block.status));
    return blocks;
}

TEST(RescueMap, ReadsWhatDdrescueWrites) {
    // As GNU ddrescue 1.27 left it after a copy of a card with two bad runs.
    const char* text = "# Mapfile. Created by GNU ddrescue version 1.27\n"
                       "# Command line: ddrescue /dev/sdb card.img card.map\n"
                       "# Start time:   2024-05-01 10:00:00\n"
                       "# Current time: 2024-05-01 10:00:09\n"
                       "# Finished\n"
                       "# current_pos  current_status  current_pass\n"
                       "0x00104000     +               1\n"
                       "#      pos        size  status\n"
                       "0x00000000  0x00100000  +\n"
                       "0x00100000  0x00001000  -\n"
                       "0x00101000  0x00003000  +\n"
                       "0x00104000  0x00002000  /\n"
                       "0x00106000  0x01EFA000  ?\r\n";
    // Lines starting with "#" are skipped, and the first other line is the status line of
    // position, status and pass. The final CRLF ending is accepted.
    auto map = parseRescueMap(text);
    ASSERT_TRUE(map) << map.error().message;
    // The size is the end of the last block: 0x106000 + 0x1EFA000 = 0x2000000.
    EXPECT_EQ(map->size(), 0x2000000u);
    EXPECT_EQ(map->currentPos, 0x104000u);
    EXPECT_EQ(map->currentStatus, '+');
    EXPECT_EQ(blocksOf(*map),
              (std::vector<std::tuple<std::uint64_t, std::uint64_t, char>>{{0, 0x100000, '+'},
                                                                           {0x100000, 0x1000, '-'},
                                                                           {0x101000, 0x3000, '+'},
                                                                           {0x104000, 0x2000, '/'},
                                                                           {0x106000, 0x1EFA000, '?'}}));
    // isCopied holds only when the whole range lies in '+' blocks. 0xFFE00 + 0x400 reaches
    // 0x100200, which is inside the '-' block at 0x100000.
    EXPECT_TRUE(map->isCopied(0x101000, 0x3000));
    EXPECT_FALSE(map->isCopied(0xFFE00, 0x400));
    // 0x1FFFE00 + 0x400 = 0x2000200 runs past the map size of 0x2000000.
    EXPECT_FALSE(map->isCopied(0x1FFFE00, 0x400)); // past the end
}

TEST(RescueMap, ReadsNumbersInCNotationAndMergesNeighbours) {
    // "01000" is octal 512 and "0x200" is 512, so the second block is 512-1024. Being '+' like the
    // first block, it merges into one block 0-1024. The status line has a trailing space and no
    // pass.
    auto map = parseRescueMap("0 ? \n0 512 +\n01000 0x200 +\n1024 1024 -\n");
    ASSERT_TRUE(map) << map.error().message;
    EXPECT_EQ(blocksOf(*map), (std::vector<std::tuple<std::uint64_t, std::uint64_t, char>>{
                                  {0, 1024, '+'}, {1024, 1024, '-'}}));
    // A status line without a pass field gives pass 1.
    EXPECT_EQ(map->currentPass, 1);
}

TEST(RescueMap, RefusesWhatIsNotAValidMap) {
    const struct {
        const char* why;
        const char* text;
    } cases[] = {
        {"empty", ""},
        {"only comments", "# nothing\n"},
        {"no status line before the blocks", "0 512 +\n"},
        {"unknown phase", "0 X\n0 512 +\n"},
        {"unknown block status", "0 +\n0 512 x\n"},
        {"a gap", "0 +\n0 512 +\n1024 512 -\n"},
        {"an overlap", "0 +\n0 1024 +\n512 512 -\n"},
        {"not starting at 0", "0 +\n512 512 +\n"},
        {"a block of no bytes", "0 +\n0 0 +\n"},
        {"a negative position", "0 +\n-1 512 +\n"},
        {"past 64 bits", "0 +\n0 0x10000000000000000 +\n"},
        {"pos + size past 64 bits", "0 +\n0 0x8000000000000000 +\n0x8000000000000000 0x8000000000000000 +\n"},
        {"hex without digits", "0 +\n0x 512 +\n"},
        {"a bad octal digit", "0 +\n0 09 +\n"},
        {"a missing field", "0 +\n0 512\n"},
        {"an extra field", "0 +\n0 512 + +\n"},
        {"a long status", "0 +\n0 512 ++\n"},
        {"a huge pass", "0 + 99999999999999999999\n"},
    };
    // error() is read only when parsing failed, so an accepted text fails the expectation without
    // touching an empty error.
    for (const auto& c : cases) {
        auto map = parseRescueMap(c.text);
        EXPECT_FALSE(map) << c.why;
        if (!map) {
            EXPECT_EQ(map.error().kind, ErrorKind::DamagedStructure) << c.why;
        }
    }
}

TEST(RescueMap, SettingStatusesSplitsAndMergesBlocks) {
    // The whole map is first set to Finished, so the later steps do not depend on the status a new
    // map starts with.
    RescueMap map(4096);
    map.set(0, 4096, MapStatus::Finished);
    map.set(1024, 512, MapStatus::BadSector);
    map.set(2048, 1024, MapStatus::NonTrimmed);
    // 3584 + 10000 is cut to the map size, so only 3584-4096, which is 512 bytes, becomes bad.
    map.set(3584, 10000, MapStatus::BadSector); // cut at the end
    EXPECT_EQ(blocksOf(map), (std::vector<std::tuple<std::uint64_t, std::uint64_t, char>>{{0, 1024, '+'},
                                                                                          {1024, 512, '-'},
                                                                                          {1536, 512, '+'},
                                                                                          {2048, 1024, '*'},
                                                                                          {3072, 512, '+'},
                                                                                          {3584, 512, '-'}}));
    map.set(1024, 512, MapStatus::Finished);
    map.set(2048, 1024, MapStatus::Finished);
    // Setting the two middle areas back to Finished merges five blocks into one block 0-3584.
    EXPECT_EQ(blocksOf(map), (std::vector<std::tuple<std::uint64_t, std::uint64_t, char>>{{0, 3584, '+'},
                                                                                          {3584, 512, '-'}}));
    EXPECT_EQ(map.bytesWith(MapStatus::BadSector), 512u);
    // The single remaining non-'+' block counts as one missing area.
    EXPECT_EQ(map.missingAreas(), 1u);
    // Offset 4096 equals the map size, so the call leaves the blocks as they are.
    map.set(4096, 512, MapStatus::BadSector); // past the end: nothing
    EXPECT_EQ(map.blocks().size(), 2u);
}

TEST(RescueMap, WrittenMapReadsBackAndDdrescuelogListsItsBadSectors) {
    RescueMap map(1 << 20);
    map.set(0, 1 << 20, MapStatus::Finished);
    map.set(4096, 4096, MapStatus::BadSector);
    map.set(65536, 512, MapStatus::BadSector);
    // The map is 1 MiB. Bad sectors are at 4096-8192 and 65536-66048, and a non-scraped area is at
    // 131072.
    map.set(131072, 2048, MapStatus::NonScraped);
    map.currentStatus = '/';
    map.currentPos = 131072;
    const std::string path = makeTempDir() + "/card.img.map";
    ASSERT_TRUE(writeRescueMapFile(path, map, "salvora image disk0 --out card.img"));
    // After a successful write, no file with the .new suffix is left beside the map.
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));

    auto back = readRescueMapFile(path);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(blocksOf(*back), blocksOf(map));
    EXPECT_EQ(back->currentStatus, '/');
    EXPECT_EQ(back->currentPos, 131072u);

    const std::string listed = path + ".txt";
    // ddrescuelog must be installed. The paths are wrapped in single quotes for the shell.
    ASSERT_EQ(runShell("ddrescuelog -l- '" + path + "' > '" + listed + "'"), 0);
    std::string expected;
    // Listed in 512-byte sectors: 4096-8192 gives sectors 8 to 15 and 65536 gives sector 128. The
    // non-scraped area at 131072 is not listed.
    for (int sector = 8; sector < 16; ++sector)
        expected += std::to_string(sector) + "\n";
    expected += "128\n";
    EXPECT_EQ(readWholeFile(listed), expected);
}

TEST(RescueMap, AMapFileThatCannotBeReadSaysWhich) {
    const std::string folder = makeTempDir();
    auto missing = readRescueMapFile(folder + "/none.map");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("none.map"), std::string::npos);
    std::ofstream(folder + "/bad.map") << "0 +\n0 512 +\n4096 512 -\n";
    auto bad = readRescueMapFile(folder + "/bad.map");
    ASSERT_FALSE(bad);
    // The blocks 0-512 and 4096-4608 leave a gap, and the error names the file and the third line,
    // where the gap shows.
    EXPECT_NE(bad.error().message.find("bad.map is not a valid map: line 3"), std::string::npos)
        << bad.error().message;
}

} // namespace
} // namespace salvora
