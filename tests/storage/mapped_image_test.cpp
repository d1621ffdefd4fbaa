// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>

#include "storage/disk_images.h"
#include "storage/mapped_image.h"
#include "support/fixtures.h"

namespace salvora {
namespace {

// Byte i of the image is (i * 7 + 1) cut to a char, so neighbouring bytes differ. The stream is
// closed when the function returns, so the file is complete by the time the caller opens the path.
std::string writeImage(const std::string& folder, std::size_t size) {
    const std::string path = folder + "/card.img";
    std::ofstream image(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i)
        image.put(static_cast<char>(i * 7 + 1));
    return path;
}

// Opens the medium anew on each call and throws the bytes away. True only when the open succeeds
// and readAt returns a value, so a short read still counts as readable.
bool reads(const Medium& medium, std::uint64_t offset, std::size_t length) {
    std::vector<std::byte> buffer(length);
    auto open = medium.open();
    return open && open->readAt(offset, buffer).has_value();
}

TEST(MappedImage, WhatTheMapBesideAnImageDoesNotMarkCopiedFailsToRead) {
    const std::string folder = test::makeTempDir();
    const std::string image = writeImage(folder, 65536);
    // A 4 KiB page unreadable, and the end never tried (a copy that was stopped).
    std::ofstream(image + ".map")
        << "0x10000 ?\n0 0x4000 +\n0x4000 0x1000 -\n0x5000 0x9000 +\n0xE000 0x2000 ?\n";
    // The first map line is the status line; the blocks are 0-0x4000 copied, 0x4000-0x5000 bad,
    // 0x5000-0xE000 copied and 0xE000-0x10000 never tried. The test expects the map beside the
    // image to be picked up by its name alone.
    auto volume = DescribeVolumeImage(image);
    ASSERT_TRUE(volume) << volume.error().message;
    const Medium& medium = *volume->medium;
    // 0x3E00 + 0x200 ends exactly at 0x4000 and stays readable, while 0x3E00 + 0x400 reaches
    // 0x4200 and enters the bad block. Likewise 0xDE00 + 0x400 reaches 0xE200, inside the untried
    // tail.
    const struct {
        std::uint64_t offset;
        std::size_t length;
        bool readable;
    } cases[] = {
        {0, 0x4000, true},      {0x3E00, 0x200, true},  {0x3E00, 0x400, false}, {0x4800, 0x200, false},
        {0x5000, 0x9000, true}, {0xDE00, 0x400, false}, {0x10000, 512, true}, // past the end: ends short
    };
    for (const auto& c : cases)
        EXPECT_EQ(reads(medium, c.offset, c.length), c.readable) << c.offset << "+" << c.length;

    // The same image keeps its identity with or without the map.
    auto withMap = DescribeDiskImage(image, 0);
    // With the map moved aside, nothing marks 0x4800 as bad, so the read there succeeds. The
    // serial matches the one taken with the map, so the map does not enter the identity.
    std::filesystem::rename(image + ".map", folder + "/elsewhere.map");
    auto without = DescribeDiskImage(image, 0);
    ASSERT_TRUE(withMap && without);
    EXPECT_EQ(withMap->strings.serial, without->strings.serial);
    EXPECT_TRUE(reads(*without->medium, 0x4800, 0x200));
    // The third argument names a map at any path, and the bad block takes effect again.
    auto given = DescribeDiskImage(image, 0, folder + "/elsewhere.map");
    ASSERT_TRUE(given);
    EXPECT_FALSE(reads(*given->medium, 0x4800, 0x200));
}

TEST(MappedImage, AnImageWhoseMapIsNotValidIsRefused) {
    const std::string folder = test::makeTempDir();
    const std::string image = writeImage(folder, 4096);
    // The blocks cover 0-512 and 1024-1536, leaving 512-1024 uncovered, so the map is refused and
    // the image does not open at all.
    std::ofstream(image + ".map") << "0 +\n0 512 +\n1024 512 -\n";
    auto medium = OpenImageMedium(image);
    ASSERT_FALSE(medium);
    EXPECT_NE(medium.error().message.find("card.img.map is not a valid map"), std::string::npos)
        << medium.error().message;
}

} // namespace
} // namespace salvora
