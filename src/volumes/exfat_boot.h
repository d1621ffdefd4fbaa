// SPDX-License-Identifier: GPL-3.0-or-later
// The exFAT boot region: the main boot sector, eight extended boot sectors, the OEM parameters, a reserved
// sector and the checksum sector (sectors 0 to 11), followed by a backup copy of all twelve (12 to 23).
// Offsets within the main boot sector:
//   0x000  3   jump: EB 76 90
//   0x003  8   "EXFAT   "
//   0x00B  53  must be zero (where a FAT BIOS parameter block would be)
//   0x040  u64 partition offset (sectors of the medium; 0 means unknown)
//   0x048  u64 volume length in sectors
//   0x050  u32 FAT offset in sectors, at least 24
//   0x054  u32 FAT length in sectors
//   0x058  u32 cluster heap offset in sectors; the heap's first cluster is cluster 2
//   0x05C  u32 cluster count
//   0x060  u32 first cluster of the root directory
//   0x064  u32 volume serial number
//   0x068  u16 revision, major in the high byte (1)
//   0x06A  u16 volume flags: bit 0 active FAT, bit 1 dirty, bit 2 media failure
//   0x06C  u8  bytes per sector as a power of two (9 to 12)
//   0x06D  u8  sectors per cluster as a power of two (cluster at most 32 MiB)
//   0x06E  u8  number of FATs: 1, or 2 on transaction-safe volumes
//   0x070  u8  percent in use
//   0x1FE  2   55 AA
// The checksum sector holds one 32-bit value repeated: over bytes 0 to 11 x bytes-per-sector - 1 of the
// region, skipping the volume flags (0x6A, 0x6B) and percent in use (0x70), rotate the sum right by one bit
// and add the next byte.
#pragma once

#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "storage/device_namespace.h"
#include "volumes/volume_state.h"

namespace salvora {

inline constexpr std::uint32_t kExfatBootRegionSectors = 12; // in the volume's own sector size
inline constexpr std::uint32_t kExfatChecksumSector = 11;

// The fields of a valid main boot sector. Sector counts are in the volume's own sector size; the
// ...512 members convert them to the 512-byte sectors everything else counts in.
struct ExfatBootSector {
    std::uint64_t partitionOffset = 0;
    std::uint64_t volumeLength = 0;
    std::uint32_t fatOffset = 0;
    std::uint32_t fatLength = 0;
    std::uint32_t clusterHeapOffset = 0;
    std::uint32_t clusterCount = 0;
    std::uint32_t rootCluster = 0;
    std::uint32_t serial = 0;
    std::uint16_t volumeFlags = 0;
    std::uint8_t bytesPerSectorShift = 9;
    std::uint8_t sectorsPerClusterShift = 0;
    std::uint8_t numberOfFats = 1;

    std::uint32_t bytesPerSector() const { return 1u << bytesPerSectorShift; }
    // How many 512-byte sectors one of the volume's sectors spans (1 to 8).
    std::uint32_t sectorScale() const { return 1u << (bytesPerSectorShift - 9); }
    std::uint32_t sectorsPerCluster512() const {
        return 1u << (bytesPerSectorShift - 9 + sectorsPerClusterShift);
    }
    std::uint64_t volumeLength512() const { return volumeLength * sectorScale(); }
    std::uint64_t fatOffset512() const { return std::uint64_t{fatOffset} * sectorScale(); }
    std::uint64_t fatLength512() const { return std::uint64_t{fatLength} * sectorScale(); }
    std::uint64_t clusterHeapOffset512() const { return std::uint64_t{clusterHeapOffset} * sectorScale(); }
};

// True when the sector carries the exFAT jump, name and signature: enough to tell it from the FAT and NTFS
// boot sectors that share partition types with it. Says nothing about the fields.
bool isExfatBootSector(ByteSpan sector);

// The fields of a main boot sector whose layout is self-consistent (shifts in range, the FAT after the boot
// regions, the heap after the FAT, the clusters inside the volume, the root among them); nullopt otherwise.
std::optional<ExfatBootSector> parseExfatBootSector(ByteSpan sector);

// The checksum of a boot region: region must hold at least 11 sectors of bytesPerSector bytes.
std::uint32_t exfatBootChecksum(ByteSpan region, std::uint32_t bytesPerSector);

// The main boot sector of region when its 12 sectors form a valid boot region: a valid main boot sector,
// and a checksum sector repeating the checksum of the 11 sectors before it.
std::optional<ExfatBootSector> parseExfatBootRegion(ByteSpan region);

// The parameters of the volume whose boot sector this is, which starts at volumeStart. exFAT keeps its layout
// in them the way FAT32 does: SPC sectors per cluster, Cluster0Start the sector where cluster 0 would begin
// (cluster 2 starts the heap), RootStartSec the root directory's first cluster, firstFAT the FAT's first
// sector, SPF its length, ReserveSecStart its offset from the volume's start, and secondFAT the second FAT
// of a transaction-safe volume, else 0.
VolumeParameters ExfatParameters(const ExfatBootSector& boot, std::uint64_t volumeStart);

// Where a boot region was found.
struct ExfatBootRegion {
    ExfatBootSector boot;
    bool fromBackup = false; // the main region failed its checks and the backup passed
};

// Reads the boot region of the volume that starts at startSector (512-byte sectors) and returns the main one
// when it passes its checks, else the backup (12 volume sectors later), else nullopt.
std::optional<ExfatBootRegion> ReadExfatBootRegion(const DeviceNamespace& devices,
                                                   std::string_view devicePath, std::uint64_t startSector);

} // namespace salvora
