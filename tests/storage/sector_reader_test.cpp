// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/sector_reader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/fixtures.h"
#include "support/test_media.h"

namespace salvora {
namespace {

// The path of physical disk 0, under which each test places its medium.
const std::string kDisk0 = physicalDrivePath(0);

// A medium of `sectors` sectors where every byte of sector s holds s & 0xFF.
std::shared_ptr<MemoryMedium> numberedSectors(std::size_t sectors) {
    // For example, sector 300 is filled with 300 & 0xFF = 44.
    std::vector<std::byte> bytes(sectors * kSectorSize);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::byte>((i / kSectorSize) & 0xFF);
    return std::make_shared<MemoryMedium>(std::move(bytes));
}

TEST(ReadSectors, ReadsTheRequestedRun) {
    DeviceNamespace devices;
    devices.setPhysicalDisk(0, numberedSectors(16));
    std::vector<std::byte> buffer(3 * kSectorSize);
    // A nonzero result means success. Sectors 5, 6 and 7 land in order, so the first, middle and
    // last bytes read 5, 6 and 7.
    ASSERT_NE(ReadSectors(devices, kDisk0, 5, 3, buffer.data()), 0);
    EXPECT_EQ(buffer[0], std::byte{5});
    EXPECT_EQ(buffer[kSectorSize], std::byte{6});
    EXPECT_EQ(buffer[3 * kSectorSize - 1], std::byte{7});
}

TEST(ReadSectors, SectorsAbove2To32AreReadAtTheFull64BitOffset) {
    DeviceNamespace devices;
    // The medium is 2^45 bytes and records the offset of each read it receives.
    auto medium = std::make_shared<test::RecordingMedium>(std::uint64_t{1} << 45);
    devices.setPhysicalDisk(0, medium);
    std::vector<std::byte> buffer(kSectorSize);
    const std::uint64_t sector = (std::uint64_t{1} << 32) + 5;
    ASSERT_NE(ReadSectors(devices, kDisk0, sector, 1, buffer.data()), 0);
    ASSERT_EQ(medium->offsets().size(), 1u);
    // (2^32 + 5) * 512 = 2^41 + 2560. If the sector number were cut to 32 bits, the recorded
    // offset would be 2560.
    EXPECT_EQ(medium->offsets()[0], sector * 512);
}

TEST(ReadSectors, AShortReadAtTheEndSucceedsAndKeepsTheBufferTail) {
    DeviceNamespace devices;
    devices.setPhysicalDisk(0, numberedSectors(4));
    std::vector<std::byte> buffer(3 * kSectorSize, std::byte{0xEE});
    // Sectors 3 to 5 are asked for on a 4-sector medium. Only sector 3 is filled, the other two
    // keep their 0xEE fill, and the call still succeeds.
    ASSERT_NE(ReadSectors(devices, kDisk0, 3, 3, buffer.data()), 0);
    EXPECT_EQ(buffer[0], std::byte{3});
    EXPECT_EQ(buffer[kSectorSize], std::byte{0xEE});
    EXPECT_EQ(buffer.back(), std::byte{0xEE});
}

TEST(ReadSectors, PathsThatCannotBeOpenedReturnZero) {
    DeviceNamespace devices;
    const std::string dir = test::makeTempDir();
    devices.setPhysicalDisk(1, std::make_shared<FileMedium>(dir));                  // a directory
    devices.setPhysicalDisk(2, std::make_shared<FileMedium>(dir + "/missing.img")); // a removed card
    std::vector<std::byte> buffer(kSectorSize, std::byte{0x11});
    // A directory, a missing file, an empty slot 3, a drive-letter path and a path that names no
    // device all give 0.
    for (const std::string& path : {physicalDrivePath(1), physicalDrivePath(2), physicalDrivePath(3),
                                    std::string(R"(\\.\Q:)"), std::string("not a device path")})
        EXPECT_EQ(ReadSectors(devices, path, 0, 1, buffer.data()), 0) << path;
    // The buffer keeps its 0x11 fill, so a failed call writes nothing.
    EXPECT_EQ(buffer[0], std::byte{0x11});
}

TEST(ReadSectors, ReadsAnImageFileAndNeverChangesIt) {
    const std::string path = test::makeTempDir() + "/disk.img";
    {
        std::ofstream out(path, std::ios::binary);
        // Sector s holds 'a' + s, so sectors 6 and 7 read as 'g' and 'h'.
        for (int s = 0; s < 8; ++s)
            out << std::string(kSectorSize, static_cast<char>('a' + s));
    }
    const std::string before = test::sha256OfFile(path);
    DeviceNamespace devices;
    devices.setPhysicalDisk(0, std::make_shared<FileMedium>(path));
    std::vector<std::byte> buffer(2 * kSectorSize);
    ASSERT_NE(ReadSectors(devices, kDisk0, 6, 2, buffer.data()), 0);
    EXPECT_EQ(buffer[0], std::byte{'g'});
    EXPECT_EQ(buffer[kSectorSize], std::byte{'h'});
    // The file hash before and after the read is the same.
    EXPECT_EQ(test::sha256OfFile(path), before);
}

TEST(DeviceHandle, ReadsSequentialChunksThroughOneOpen) {
    DeviceNamespace devices;
    devices.setPhysicalDisk(0, numberedSectors(10));
    DeviceHandle handle;
    ASSERT_TRUE(handle.open(devices, kDisk0));
    // seek takes a sector number, and each read continues where the last one ended: the first read
    // starts at sector 2 and the second at sector 6.
    handle.seek(2);
    std::vector<std::byte> chunk(4 * kSectorSize);
    std::size_t got = 0;
    ASSERT_TRUE(handle.read(chunk.data(), chunk.size(), got));
    EXPECT_EQ(got, chunk.size());
    EXPECT_EQ(chunk[0], std::byte{2});
    ASSERT_TRUE(handle.read(chunk.data(), chunk.size(), got));
    EXPECT_EQ(chunk[0], std::byte{6});
    ASSERT_TRUE(handle.read(chunk.data(), chunk.size(), got));
    // The third read starts at sector 10, the end of the medium. It still succeeds but delivers 0
    // bytes.
    EXPECT_EQ(got, 0u); // past the end: nothing more
}

TEST(DeviceHandle, FailsInAFaultyRangeAndWhileTheMediumIsAway) {
    DeviceNamespace devices;
    auto medium = std::make_shared<test::FaultyMedium>(numberedSectors(64));
    // The failing bytes start at sector 20.
    medium->failBytes(20 * kSectorSize, 24 * kSectorSize);
    devices.setPhysicalDisk(0, medium);
    DeviceHandle handle;
    ASSERT_TRUE(handle.open(devices, kDisk0));
    std::vector<std::byte> chunk(8 * kSectorSize);
    std::size_t got = 0;
    handle.seek(16);
    // The read covers sectors 16 to 23, which overlap the failing range, so the whole read fails.
    // The read at sector 32 lies past it and succeeds.
    EXPECT_FALSE(handle.read(chunk.data(), chunk.size(), got));
    handle.seek(32);
    EXPECT_TRUE(handle.read(chunk.data(), chunk.size(), got));

    // While the medium is removed, reads on the open handle, new opens and ReadSectors all fail.
    medium->remove();
    handle.seek(40);
    EXPECT_FALSE(handle.read(chunk.data(), chunk.size(), got));
    EXPECT_FALSE(DeviceHandle().open(devices, kDisk0));
    EXPECT_EQ(ReadSectors(devices, kDisk0, 40, 1, chunk.data()), 0);

    medium->reinsert();
    // After reinsertion the handle that was opened before the removal reads again without being
    // reopened.
    EXPECT_TRUE(handle.read(chunk.data(), chunk.size(), got));
    EXPECT_NE(ReadSectors(devices, kDisk0, 40, 1, chunk.data()), 0);
    EXPECT_EQ(chunk[0], std::byte{40});
}

} // namespace
} // namespace salvora
