// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/exfat_boot.h"

#include <array>
#include <vector>

#include "storage/sector_reader.h"
#include "volumes/boot_sector.h"

namespace salvora {
namespace {

// The two shift bounds allow sectors of 512 to 4096 bytes, and kMaxClusterShift caps bytes per
// cluster, so the sectors-per-cluster shift may reach at most 25 minus the sector shift (16 for
// 512-byte sectors).
constexpr std::uint32_t kMinBytesPerSectorShift = 9;
constexpr std::uint32_t kMaxBytesPerSectorShift = 12;
constexpr std::uint32_t kMaxClusterShift = 25; // 32 MiB
// The FAT cannot start inside the two boot regions.
constexpr std::uint32_t kMinFatOffset = 24;
// Cluster numbers above this are reserved for the FAT's markers.
constexpr std::uint32_t kMaxClusterCount = 0xFFFFFFF5;

// Bytes 0x0B to 0x3F must all be zero; a FAT or NTFS boot sector keeps its BIOS parameter block
// there, so any nonzero byte rules the sector out.
bool mustBeZeroAreaIsZero(ByteSpan sector) {
    for (std::size_t offset = 0x0B; offset < 0x40; ++offset)
        if (le8(sector, offset) != 0)
            return false;
    return true;
}

// Checks run in order, and every sum or product is widened to 64 bits first; for example FAT
// offset 24, length 100 and two FATs give fatsEnd 224, so the heap must start at sector 224 or
// later and before volumeLength.
bool fieldsAreConsistent(const ExfatBootSector& b) {
    if (b.bytesPerSectorShift < kMinBytesPerSectorShift || b.bytesPerSectorShift > kMaxBytesPerSectorShift)
        return false;
    if (b.sectorsPerClusterShift > kMaxClusterShift - b.bytesPerSectorShift)
        return false;
    if (b.numberOfFats != 1 && b.numberOfFats != 2)
        return false;
    if (b.fatOffset < kMinFatOffset || b.fatLength == 0 || b.clusterCount == 0 ||
        b.clusterCount > kMaxClusterCount)
        return false;
    const std::uint64_t fatsEnd = std::uint64_t{b.fatOffset} + std::uint64_t{b.fatLength} * b.numberOfFats;
    if (b.clusterHeapOffset < fatsEnd || b.clusterHeapOffset >= b.volumeLength)
        return false;
    // Every cluster needs its 4-byte FAT entry, after the two reserved entries.
    if ((std::uint64_t{b.clusterCount} + 2) * 4 > std::uint64_t{b.fatLength} << b.bytesPerSectorShift)
        return false;
    // The subtraction cannot wrap because the heap was already required to start before
    // volumeLength; all clusters, at 2^sectorsPerClusterShift sectors each, must fit in what
    // follows the heap offset.
    if ((std::uint64_t{b.clusterCount} << b.sectorsPerClusterShift) > b.volumeLength - b.clusterHeapOffset)
        return false;
    // Cluster numbering starts at 2, so the root must be one of clusters 2 to clusterCount + 1.
    return b.rootCluster >= 2 && b.rootCluster - 2 < b.clusterCount;
}

// Bytes the checksum leaves out: the volume flags and the percentage in use change without a new checksum.
bool skippedByChecksum(std::size_t offset) {
    return offset == 0x6A || offset == 0x6B || offset == 0x70;
}

// The checksum sector starts at 11 x bytesPerSector and must repeat the value in every 4-byte
// word; each allowed sector size (512 to 4096) is a multiple of 4.
bool checksumSectorMatches(ByteSpan region, std::uint32_t bytesPerSector, std::uint32_t checksum) {
    const std::size_t base = std::size_t{kExfatChecksumSector} * bytesPerSector;
    if (!hasBytes(region, base, bytesPerSector))
        return false;
    for (std::size_t offset = 0; offset < bytesPerSector; offset += 4)
        if (le32(region, base + offset) != checksum)
            return false;
    return true;
}

// The buffer spans 12 volume sectors but the read counts 512-byte sectors: 4096-byte sectors give
// 49152 bytes, read as 96 sectors. A failed read returns an empty vector.
std::vector<std::byte> readRegion(const DeviceNamespace& devices, std::string_view devicePath,
                                  std::uint64_t sector, std::uint32_t bytesPerSector) {
    std::vector<std::byte> region(std::size_t{kExfatBootRegionSectors} * bytesPerSector);
    if (ReadSectors(devices, devicePath, sector, static_cast<std::uint32_t>(region.size() / kSectorSize),
                    region.data()) == 0)
        region.clear();
    return region;
}

} // namespace

bool isExfatBootSector(ByteSpan sector) {
    return le8(sector, 0) == 0xEB && le8(sector, 1) == 0x76 && le8(sector, 2) == 0x90 &&
           bytesEqual(sector, 3, "EXFAT   ") && hasBootSignature(sector);
}

// The zero area is checked before any field is read, so sectors carrying a FAT or NTFS parameter
// block are dropped early.
std::optional<ExfatBootSector> parseExfatBootSector(ByteSpan sector) {
    if (!isExfatBootSector(sector) || !mustBeZeroAreaIsZero(sector))
        return std::nullopt;
    ExfatBootSector b;
    b.partitionOffset = le64(sector, 0x40);
    b.volumeLength = le64(sector, 0x48);
    b.fatOffset = le32(sector, 0x50);
    b.fatLength = le32(sector, 0x54);
    b.clusterHeapOffset = le32(sector, 0x58);
    b.clusterCount = le32(sector, 0x5C);
    b.rootCluster = le32(sector, 0x60);
    b.serial = le32(sector, 0x64);
    b.volumeFlags = le16(sector, 0x6A);
    b.bytesPerSectorShift = le8(sector, 0x6C);
    b.sectorsPerClusterShift = le8(sector, 0x6D);
    b.numberOfFats = le8(sector, 0x6E);
    if (!fieldsAreConsistent(b))
        return std::nullopt;
    return b;
}

// Only the first 11 sectors are summed, or fewer bytes when the region is shorter. Each step
// rotates right by one and adds the byte: a sum of 3 plus byte 0x10 gives 0x80000000 + 1 + 0x10 =
// 0x80000011.
std::uint32_t exfatBootChecksum(ByteSpan region, std::uint32_t bytesPerSector) {
    const std::size_t length =
        std::min<std::size_t>(region.size(), std::size_t{kExfatChecksumSector} * bytesPerSector);
    std::uint32_t sum = 0;
    for (std::size_t offset = 0; offset < length; ++offset) {
        if (skippedByChecksum(offset))
            continue;
        sum = ((sum & 1u) ? 0x80000000u : 0u) + (sum >> 1) + std::to_integer<std::uint8_t>(region[offset]);
    }
    return sum;
}

// When the main sector parses, its region is read at its own sector size and returned with
// fromBackup false. Otherwise the backup is tried at start + 12 x bytesPerSector / 512 for each
// size (4096 bytes gives start + 96). It is accepted only when the size it declares matches the
// size used to find it.
std::optional<ExfatBootRegion> ReadExfatBootRegion(const DeviceNamespace& devices,
                                                   std::string_view devicePath, std::uint64_t startSector) {
    std::array<std::byte, kSectorSize> first{};
    if (ReadSectors(devices, devicePath, startSector, 1, first.data()) == 0)
        return std::nullopt;
    // The main boot sector says how large a sector is; when it cannot be trusted, the backup is looked for
    // at each sector size in turn, the common ones first.
    std::vector<std::uint32_t> sizes{512, 4096, 1024, 2048};
    if (auto main = parseExfatBootSector(first)) {
        const std::uint32_t bytesPerSector = main->bytesPerSector();
        if (auto region = parseExfatBootRegion(readRegion(devices, devicePath, startSector, bytesPerSector)))
            return ExfatBootRegion{*region, false};
        // Putting the main sector's declared size first means its backup is tried before the fixed
        // list; that size may then be tried twice.
        sizes.insert(sizes.begin(), bytesPerSector);
    }
    for (std::uint32_t bytesPerSector : sizes) {
        const std::uint64_t backup =
            startSector + std::uint64_t{kExfatBootRegionSectors} * bytesPerSector / kSectorSize;
        auto region = parseExfatBootRegion(readRegion(devices, devicePath, backup, bytesPerSector));
        if (region && region->bytesPerSector() == bytesPerSector)
            return ExfatBootRegion{*region, true};
    }
    return std::nullopt;
}

// Only the first 512 bytes are parsed as the boot sector; the size it declares then decides how
// long the region must be and where the checksum sector lies.
std::optional<ExfatBootSector> parseExfatBootRegion(ByteSpan region) {
    auto boot = parseExfatBootSector(region.first(std::min<std::size_t>(region.size(), kSectorSize)));
    if (!boot)
        return std::nullopt;
    const std::uint32_t bytesPerSector = boot->bytesPerSector();
    if (region.size() < std::size_t{kExfatBootRegionSectors} * bytesPerSector)
        return std::nullopt;
    if (!checksumSectorMatches(region, bytesPerSector, exfatBootChecksum(region, bytesPerSector)))
        return std::nullopt;
    return boot;
}

// All results are in 512-byte sectors. With 512-byte sectors, a cluster shift of 3 (SPC 8), start
// 2048 and heap offset 2048, Cluster0Start is 2048 + 2048 - 16 = 4080, so that cluster 2 begins at
// the heap.
VolumeParameters ExfatParameters(const ExfatBootSector& boot, std::uint64_t volumeStart) {
    VolumeParameters p;
    p.SPC = boot.sectorsPerCluster512();
    p.SPF = static_cast<std::uint32_t>(boot.fatLength512());
    p.ReserveSecStart = static_cast<std::uint32_t>(boot.fatOffset512());
    p.RootStartSec = boot.rootCluster;
    p.Cluster0Start = volumeStart + boot.clusterHeapOffset512() - 2 * std::uint64_t{p.SPC};
    p.firstFAT = static_cast<std::uint32_t>(volumeStart + boot.fatOffset512());
    p.secondFAT = boot.numberOfFats == 2 ? p.firstFAT + p.SPF : 0;
    return p;
}

} // namespace salvora
