// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/exfat_boot.h"

#include <gtest/gtest.h>

#include "storage/device_namespace.h"
#include "support/exfat_image.h"
#include "support/fixtures.h"

namespace salvora {
namespace {

using test::ExfatImageBuilder;

// Builds a fresh 4 MiB image with 4096-byte clusters and one file in the root directory. Each test
// calls it again, so damage made in one test never reaches another. In 512-byte sectors that is
// 8192 sectors with 8 sectors per cluster, the values the first test expects.
std::vector<std::byte> builtVolume() {
    ExfatImageBuilder::Options options;
    options.volumeBytes = 4 * 1024 * 1024;
    options.clusterBytes = 4096;
    ExfatImageBuilder builder(options);
    builder.addFile(ExfatImageBuilder::kRoot, u"a.txt", "hello");
    return builder.build();
}

// Takes the image by value, so a test can keep damaging its own copy and read it again. It mounts
// that copy as volume D: in a new DeviceNamespace and reads the region at offset 0 through
// ReadExfatBootRegion, which is the path that may fall back to the backup.
std::optional<ExfatBootRegion> readRegion(std::vector<std::byte> image) {
    DeviceNamespace devices;
    devices.setVolume('D', std::make_shared<MemoryMedium>(std::move(image)));
    return ReadExfatBootRegion(devices, volumePath('D'), 0);
}

// vector::at throws std::out_of_range for an offset past the image, so a wrong offset fails the
// test instead of writing out of bounds.
void setByte(std::vector<std::byte>& image, std::size_t at, std::uint8_t value) {
    image.at(at) = std::byte{value};
}
// Writes little-endian, with byte i taking bits 8i to 8i+7; for example 0x1234ABCD is stored as CD
// AB 34 12.
void set32(std::vector<std::byte>& image, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        setByte(image, at + i, static_cast<std::uint8_t>(value >> (8 * i)));
}

// The first 12 sectors form exFAT's main boot region: the boot sector, the extended boot sectors,
// the OEM and reserved sectors and the checksum sector. The heap at sector 256 lies 128 sectors
// after the FAT, which starts at 128.
TEST(ExfatBootSector, FieldsOfABuiltVolume) {
    const std::vector<std::byte> image = builtVolume();
    auto boot = parseExfatBootRegion(ByteSpan(image).first(12 * 512));
    ASSERT_TRUE(boot);
    EXPECT_EQ(boot->volumeLength, 8192u);
    EXPECT_EQ(boot->fatOffset, 128u);
    EXPECT_EQ(boot->sectorsPerCluster512(), 8u);
    EXPECT_EQ(boot->clusterHeapOffset512(), 256u);
    EXPECT_EQ(boot->rootCluster, 4u); // after the bitmap and the up-case table
    EXPECT_EQ(boot->serial, 0x1234ABCDu);
}

// One damaged field at a time; the region's checksum is not at issue here (the sector alone is parsed).
TEST(ExfatBootSector, FieldsOutOfRangeAreRefused) {
    // With a width of 1 the value is stored as a single byte through setByte; with a width of 4 it
    // is stored as a little-endian 32-bit word through set32.
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
        int width;
    };
    const Case cases[] = {
        {"jump", 0, 0xE9, 1},
        {"file-system name", 3, 'N', 1},
        {"must-be-zero area", 0x20, 1, 1},
        {"bytes per sector shift 8", 0x6C, 8, 1},
        {"bytes per sector shift 13", 0x6C, 13, 1},
        {"cluster above 32 MiB", 0x6D, 17, 1},
        {"no FAT", 0x6E, 0, 1},
        {"three FATs", 0x6E, 3, 1},
        {"FAT inside the boot regions", 0x50, 23, 4},
        {"heap before the FAT ends", 0x58, 130, 4},
        {"heap beyond the volume", 0x58, 8192, 4},
        {"more clusters than fit", 0x5C, 2000, 4},
        {"FAT too short for its clusters", 0x54, 1, 4},
        {"root cluster 1", 0x60, 1, 4},
        {"root cluster beyond the heap", 0x60, 2000, 4},
        {"signature", 0x1FE, 0, 1},
    };
    // Each case starts from a new image, so exactly one field differs from a valid volume when the
    // sector is parsed.
    for (const Case& c : cases) {
        std::vector<std::byte> image = builtVolume();
        if (c.width == 1)
            setByte(image, c.offset, static_cast<std::uint8_t>(c.value));
        else
            set32(image, c.offset, c.value);
        EXPECT_FALSE(parseExfatBootSector(ByteSpan(image).first(512))) << c.what;
    }
}

// exFAT leaves the volume-flags field (0x6A) and the percent-in-use field (0x70) out of the boot
// checksum. Changing them keeps the region valid, while one byte changed in sector 3 is covered by
// the checksum and gets the region refused.
TEST(ExfatBootRegion, ChecksumCoversTheRegionButNotTheFlagsOrTheUsage) {
    std::vector<std::byte> image = builtVolume();
    setByte(image, 0x6A, 0x02); // dirty
    setByte(image, 0x70, 55);   // percent in use
    EXPECT_TRUE(parseExfatBootRegion(ByteSpan(image).first(12 * 512)));
    setByte(image, 3 * 512 + 7, 0x11); // an extended boot sector changed behind the checksum's back
    EXPECT_FALSE(parseExfatBootRegion(ByteSpan(image).first(12 * 512)));
}

TEST(ExfatBootRegion, TheBackupStandsInForADamagedMainRegion) {
    std::vector<std::byte> image = builtVolume();
    // The image is passed as a copy, so the undamaged original stays in the test for the damage
    // applied step by step below.
    auto main = readRegion(image);
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->fromBackup);

    setByte(image, 5 * 512, 0x42); // main checksum broken
    auto backup = readRegion(image);
    ASSERT_TRUE(backup);
    EXPECT_TRUE(backup->fromBackup);
    EXPECT_EQ(backup->boot.rootCluster, main->boot.rootCluster);

    // With the main boot sector and the main checksum both broken, the backup is still accepted on
    // its own.
    setByte(image, 0, 0); // main boot sector gone too
    EXPECT_TRUE(readRegion(image));
    // The backup region starts at sector 12. A cluster shift of 20 there makes the backup fail
    // too, so the read returns nothing.
    setByte(image, 12 * 512 + 0x6D, 20); // and the backup's fields
    EXPECT_FALSE(readRegion(image));
}

// The test needs the external mkfs.exfat and is skipped when it is not installed. 64 MiB is 131072
// sectors of 512 bytes, and 32 KiB clusters are 64 sectors each.
TEST(ExfatBootRegion, MadeByMkfsExfat) {
    const std::string dir = test::makeTempDir();
    const std::string image = dir + "/card.img";
    if (test::runShell("command -v mkfs.exfat >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.exfat (exfatprogs) is not installed";
    ASSERT_EQ(
        test::runShell("truncate -s 64M " + image + " && mkfs.exfat -c 32K -L CARD " + image + " >/dev/null"),
        0);
    auto region = readRegion([&] {
        const std::string bytes = test::readWholeFile(image);
        return std::vector<std::byte>(reinterpret_cast<const std::byte*>(bytes.data()),
                                      reinterpret_cast<const std::byte*>(bytes.data()) + bytes.size());
    }());
    ASSERT_TRUE(region);
    EXPECT_FALSE(region->fromBackup);
    EXPECT_EQ(region->boot.sectorsPerCluster512(), 64u);
    EXPECT_EQ(region->boot.volumeLength512(), 131072u);
}

// The test is skipped when the shared test data is not present. The expected fallback to the
// backup follows from the test's own name.
TEST(ExfatBootRegion, AWindowsVolumeWithABrokenMainChecksum) {
    auto path = test::sharedTestdata("dfir_ntfs/win_exfat_7.raw.gz");
    if (!path)
        GTEST_SKIP() << "../shared/testdata is absent";
    const std::string bytes = test::readWholeFile(*path);
    auto region =
        readRegion(std::vector<std::byte>(reinterpret_cast<const std::byte*>(bytes.data()),
                                          reinterpret_cast<const std::byte*>(bytes.data()) + bytes.size()));
    ASSERT_TRUE(region);
    EXPECT_TRUE(region->fromBackup);
}

} // namespace
} // namespace salvora
