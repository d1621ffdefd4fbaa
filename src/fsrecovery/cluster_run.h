// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace salvora {

// A run of a file's clusters in file order, with its absolute first cluster; a sparse run has no clusters
// on the volume and reads as zeros.
struct ClusterRun {
    std::uint64_t firstCluster = 0; // 0 for a sparse run
    std::uint64_t clusterCount = 0;
    bool sparse = false;
};

} // namespace salvora
