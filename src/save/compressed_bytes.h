// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of a compressed NTFS data attribute, a compression unit at a time: stored units are copied,
// compressed ones decompressed, sparse ones are zeros. A unit that cannot be decompressed (its stored
// bytes are damaged or cannot be read) is written as zeros and counted, so the file can be named as damaged.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fsrecovery/ntfs/compression_units.h"
#include "save/file_copier.h"

namespace salvora {

class CompressedBytes final : public FileBytes {
public:
    CompressedBytes(const VolumeParameters& params, std::span<const ClusterRun> runs,
                    std::uint64_t clustersPerUnit);

    std::size_t next(DeviceHandle& handle, std::span<std::byte> block) override;

    // Bytes given so far that stand for units which could not be decompressed (zeros).
    std::uint64_t damagedBytes() const { return m_damagedBytes; }

private:
    bool loadNextUnit(DeviceHandle& handle);
    bool readOnVolume(DeviceHandle& handle, std::span<std::byte> into);

    std::uint64_t m_cluster0Start;
    std::uint64_t m_spc;
    CompressionUnits m_units;
    // A unit larger than any volume uses, or none at all: nothing can be decompressed, and the clusters the
    // runs cover are given as damaged zeros.
    bool m_undecodable = false;
    std::uint64_t m_undecodableLeft = 0;

    CompressionUnit m_current;
    std::vector<std::byte> m_unit;   // the current unit's bytes
    std::vector<std::byte> m_stored; // a compressed unit's bytes as stored
    std::size_t m_unitLength = 0;
    std::size_t m_unitPosition = 0;
    bool m_unitDamaged = false;
    std::uint64_t m_damagedBytes = 0;
};

} // namespace salvora
