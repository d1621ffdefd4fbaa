// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/ntfs/compression_units.h"

#include <algorithm>

namespace salvora {

// A unit size of 0, which clustersPerCompressionUnit gives for a damaged exponent, is raised to 1.
// Each cluster then becomes a unit of its own, instead of next returning false at once.
CompressionUnits::CompressionUnits(std::span<const ClusterRun> runs, std::uint64_t clustersPerUnit)
    : m_runs(runs), m_clustersPerUnit(std::max<std::uint64_t>(clustersPerUnit, 1)) {}

bool CompressionUnits::next(CompressionUnit& unit) {
    unit.clusters = 0;
    unit.onVolume.clear();
    std::uint64_t sparse = 0;
    while (unit.clusters < m_clustersPerUnit && m_run < m_runs.size()) {
        const ClusterRun& run = m_runs[m_run];
        // Takes what is left of the run or what the unit still lacks, whichever is less. With
        // 16-cluster units, runs of 10 stored and 6 sparse clusters give takes of 10 and 6, so
        // sparse is 6 and the unit is Compressed.
        const std::uint64_t take =
            std::min(run.clusterCount - m_doneInRun, m_clustersPerUnit - unit.clusters);
        if (run.sparse) {
            sparse += take;
        } else if (take > 0) {
            const std::uint64_t first = run.firstCluster + m_doneInRun;
            if (!unit.onVolume.empty() &&
                unit.onVolume.back().firstCluster + unit.onVolume.back().clusterCount == first)
                unit.onVolume.back().clusterCount += take;
            else
                unit.onVolume.push_back({first, take, false});
        }
        unit.clusters += take;
        m_doneInRun += take;
        // A run of 0 clusters takes nothing and is passed over here, so the loop still moves on.
        if (m_doneInRun >= run.clusterCount) {
            ++m_run;
            m_doneInRun = 0;
        }
    }
    if (unit.clusters == 0)
        return false;
    if (sparse == 0)
        unit.kind = UnitKind::Stored;
    else if (sparse == unit.clusters)
        unit.kind = UnitKind::Sparse;
    else
        unit.kind = UnitKind::Compressed;
    return true;
}

} // namespace salvora
