// SPDX-License-Identifier: GPL-3.0-or-later
#include "save/compressed_bytes.h"

#include <algorithm>

#include "base/saturating.h"
#include "fsrecovery/ntfs/lznt1.h"

namespace salvora {
namespace {

// Volumes compress in units of 16 clusters of at most 4 KiB; a unit beyond this is damage, and its buffer
// must not be as large as the damage says.
constexpr std::uint64_t kMostUnitBytes = 1024 * 1024;

// Saturating, so a damaged cluster count cannot wrap. For example, two runs of 8 clusters of 4096
// bytes give 65536.
std::uint64_t bytesOfRuns(std::span<const ClusterRun> runs, std::uint64_t clusterBytes) {
    std::uint64_t total = 0;
    for (const ClusterRun& run : runs)
        total = saturatingAdd(total, saturatingMultiply(run.clusterCount, clusterBytes));
    return total;
}

} // namespace

CompressedBytes::CompressedBytes(const VolumeParameters& params, std::span<const ClusterRun> runs,
                                 std::uint64_t clustersPerUnit)
    : m_cluster0Start(params.Cluster0Start), m_spc(std::max<std::uint32_t>(params.SPC, 1)),
      m_units(runs, clustersPerUnit) {
    // m_spc is at least 1, so a cluster is never zero bytes. For example, 16 clusters of 8 sectors
    // make a 128-sector unit, which must not exceed kMostUnitBytes.
    const std::uint64_t clusterBytes = m_spc * kSectorSize;
    const std::uint64_t unitBytes = saturatingMultiply(clustersPerUnit, clusterBytes);
    // In this case no buffer is allocated; next() then only hands out the zeros this total allows.
    if (clustersPerUnit == 0 || unitBytes > kMostUnitBytes) {
        m_undecodable = true;
        m_undecodableLeft = bytesOfRuns(runs, clusterBytes);
        return;
    }
    // Both buffers hold a full unit; a unit with fewer clusters uses only their front.
    m_unit.resize(static_cast<std::size_t>(unitBytes));
    m_stored.resize(static_cast<std::size_t>(unitBytes));
}

std::size_t CompressedBytes::next(DeviceHandle& handle, std::span<std::byte> block) {
    // Zeros are given up to the bytes the runs cover, then 0 ends the stream.
    if (m_undecodable) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), m_undecodableLeft));
        std::fill_n(block.begin(), count, std::byte{0});
        m_undecodableLeft -= count;
        m_damagedBytes += count;
        return count;
    }
    // Length and position both start at 0, so the first call loads a unit; a return of 0 means no
    // units are left.
    if (m_unitPosition == m_unitLength && !loadNextUnit(handle))
        return 0;
    const std::size_t count = std::min(block.size(), m_unitLength - m_unitPosition);
    std::copy_n(m_unit.begin() + static_cast<std::ptrdiff_t>(m_unitPosition), count, block.begin());
    m_unitPosition += count;
    if (m_unitDamaged)
        m_damagedBytes += count;
    return count;
}

bool CompressedBytes::loadNextUnit(DeviceHandle& handle) {
    if (!m_units.next(m_current))
        return false;
    const std::uint64_t clusterBytes = m_spc * kSectorSize;
    // The length comes from the unit's own cluster count, so a final short unit is shorter than
    // the buffer.
    m_unitLength = static_cast<std::size_t>(m_current.clusters * clusterBytes);
    m_unitPosition = 0;
    m_unitDamaged = false;
    const std::span<std::byte> unit(m_unit.data(), m_unitLength);
    switch (m_current.kind) {
    case UnitKind::Sparse:
        std::fill(unit.begin(), unit.end(), std::byte{0});
        break;
    case UnitKind::Stored:
        readOnVolume(handle, unit);
        break;
    case UnitKind::Compressed: {
        // The stored part is the sum of the unit's on-volume runs, which is less than the unit
        // when it is compressed.
        std::uint64_t storedClusters = 0;
        for (const ClusterRun& run : m_current.onVolume)
            storedClusters += run.clusterCount;
        const std::span<std::byte> stored(m_stored.data(),
                                          static_cast<std::size_t>(storedClusters * clusterBytes));
        // An unreadable sector leaves a hole the decompression would run through: the unit is lost.
        if (!readOnVolume(handle, stored) || !DecompressLznt1(stored, unit)) {
            std::fill(unit.begin(), unit.end(), std::byte{0});
            m_unitDamaged = true;
        }
        break;
    }
    }
    return true;
}

bool CompressedBytes::readOnVolume(DeviceHandle& handle, std::span<std::byte> into) {
    bool whole = true;
    std::size_t at = 0;
    for (const ClusterRun& run : m_current.onVolume) {
        const std::size_t bytes = static_cast<std::size_t>(run.clusterCount * m_spc * kSectorSize);
        // The read comes before the &&, so every run is read, with gaps zeroed, even after an
        // earlier run failed.
        whole =
            readSectorsOrZeros(handle, m_cluster0Start + run.firstCluster * m_spc, into.subspan(at, bytes)) &&
            whole;
        at += bytes;
    }
    return whole;
}

} // namespace salvora
