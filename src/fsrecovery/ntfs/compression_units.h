// SPDX-License-Identifier: GPL-3.0-or-later
// Compressed data attributes, read a compression unit at a time. A unit is 2^n clusters of the attribute (n
// the u8 at 0x22 of the attribute header, 4 as a rule) and is kept one of three ways, which its runs tell:
//   every cluster on the volume       stored as it is
//   some on the volume, then sparse   LZNT1 in the clusters on the volume; the sparse ones make the room up
//   every cluster sparse              zeros
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fsrecovery/ntfs/data_runs.h"

namespace salvora {

enum class UnitKind { Stored, Compressed, Sparse };

struct CompressionUnit {
    UnitKind kind = UnitKind::Sparse;
    // The unit's clusters the runs cover: a whole unit, fewer where the runs end inside it.
    std::uint64_t clusters = 0;
    // Its clusters on the volume in order, contiguous ones joined; sparse ones left out.
    std::vector<ClusterRun> onVolume;
};

// The units of a run list in order, one at a time: a run may hold many units, a unit span many runs.
class CompressionUnits {
public:
    CompressionUnits(std::span<const ClusterRun> runs, std::uint64_t clustersPerUnit);

    // The next unit into unit; false when the runs are used up.
    bool next(CompressionUnit& unit);

private:
    std::span<const ClusterRun> m_runs;
    std::uint64_t m_clustersPerUnit;
    std::size_t m_run = 0;
    std::uint64_t m_doneInRun = 0; // clusters of m_runs[m_run] already given to units
};

} // namespace salvora
