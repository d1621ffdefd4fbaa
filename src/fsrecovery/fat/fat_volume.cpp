// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/fat/fat_volume.h"

#include <array>
#include <unordered_set>

#include "base/bytes.h"

namespace salvora::fat {

// The parameters are held by value in m_params, so later changes to the caller's VolumeParameters
// do not reach this volume; all sector reads go through m_reader, opened on devicePath within
// devices.
FatVolume::FatVolume(const DeviceNamespace& devices, std::string devicePath, const VolumeParameters& params,
                     bool fat32)
    : m_reader(devices, std::move(devicePath)), m_params(params), m_fat32(fat32) {}

bool FatVolume::readSectors(std::uint64_t sector, std::uint32_t count, std::byte* out) {
    return m_reader.readSectors(sector, count, out);
}

ClusterChain FatVolume::FollowChain(std::uint32_t first, const StopFlag& listStop) {
    ClusterChain chain{first};
    std::unordered_set<std::uint32_t> seen{first};
    // A FAT sector holds 128 four-byte FAT32 entries or 256 two-byte FAT16 entries. For example,
    // cluster 300 on FAT32 is entry 44 of FAT sector 2, at byte 176.
    const std::uint32_t entriesPerSector = m_fat32 ? 128 : 256;
    const std::uint32_t last = m_fat32 ? 0x0FFFFFFE : 0xFFFE;
    std::array<std::byte, kSectorSize> fatSector{};
    // UINT64_MAX marks an empty buffer. Links that stay within one FAT sector then cost a single
    // read.
    std::uint64_t bufferedIndex = UINT64_MAX;
    std::uint32_t cluster = first;
    while (chain.size() < kMaxChainLength) {
        if (listStop)
            break;
        const std::uint64_t sectorIndex = cluster / entriesPerSector;
        const std::uint32_t entryIndex = cluster % entriesPerSector;
        // A firstFAT of 0 means no FAT position is known, so no chain is followed.
        if (m_params.firstFAT == 0 || sectorIndex > m_params.SPF)
            break;
        if (sectorIndex != bufferedIndex) {
            if (!readSectors(m_params.firstFAT + sectorIndex, 1, fatSector.data()))
                break;
            bufferedIndex = sectorIndex;
        }
        ByteSpan bytes(fatSector.data(), fatSector.size());
        const std::uint32_t value = m_fat32 ? le32(bytes, entryIndex * 4) : le16(bytes, entryIndex * 2);
        // Values 0 and 1 and anything above the last cluster number (end and bad marks, or FAT32
        // values with the top bits set) end the chain.
        if (value < 2 || value > last)
            break;
        // A cluster met again means the FAT loops: the chain ends before it.
        if (!seen.insert(value).second)
            break;
        // first is in the chain even when its own entry ends it at once. For example, FAT[5] =
        // 0x0FFFFFFF gives the chain {5}.
        chain.push_back(value);
        cluster = value;
    }
    return chain;
}

std::vector<std::uint64_t> FatVolume::directorySectors(std::uint32_t self, const StopFlag& listStop) {
    std::vector<std::uint64_t> sectors;
    // The FAT16 root is a fixed run of sectors, not a chain. For example, RootStartSec 500 and
    // RootSec 32 give sectors 500 to 531.
    if (self == 0 && !m_fat32) {
        for (std::uint32_t i = 0; i < m_params.RootSec; ++i)
            sectors.push_back(static_cast<std::uint64_t>(m_params.RootStartSec) + i);
        return sectors;
    }
    if (self == 0)
        self = m_params.RootStartSec;
    for (std::uint32_t cluster : FollowChain(self, listStop))
        for (std::uint32_t i = 0; i < m_params.SPC; ++i)
            sectors.push_back(clusterSector(cluster) + i);
    return sectors;
}

// When a sector number appears twice, emplace keeps the first position.
DirectorySectors::DirectorySectors(std::vector<std::uint64_t> sectors) : m_sectors(std::move(sectors)) {
    for (std::size_t i = 0; i < m_sectors.size(); ++i)
        m_position.emplace(m_sectors[i], i);
}

PrecedingSectorReader DirectorySectors::reader(FatVolume& volume) const {
    return [this, &volume](std::uint64_t sector, std::uint64_t& preceding,
                           std::array<std::byte, kSectorSize>& out) {
        auto found = m_position.find(sector);
        // A sector outside the list, or the directory's first sector, has no predecessor. This is
        // where LongName's backward walk stops at the start of the directory.
        if (found == m_position.end() || found->second == 0)
            return false;
        preceding = m_sectors[found->second - 1];
        return volume.readSectors(preceding, 1, out.data());
    };
}

} // namespace salvora::fat
