// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/exfat/cluster_map.h"

#include <algorithm>
#include <unordered_set>

namespace salvora::exfat {
namespace {

// A heap cluster runs from 2 to clusterCount + 1, and the lower bound is checked before the
// subtraction so it cannot wrap: with clusterCount 100, 2 and 101 pass, 1 and 102 fail.
bool isHeapCluster(std::uint32_t cluster, std::uint32_t clusterCount) {
    return cluster >= kFirstCluster && cluster - kFirstCluster < clusterCount;
}

// Clusters from first to the end of the heap.
std::uint64_t clustersToHeapEnd(std::uint32_t first, std::uint32_t clusterCount) {
    // In 64 bits so a count near the 32-bit limit cannot wrap: with clusterCount 100, first 2
    // gives 100 and first 101 gives 1.
    return std::uint64_t{clusterCount} + kFirstCluster - first;
}

// Grows the last run when cluster sits just past its end, else opens a new one: after {5, 3},
// cluster 8 makes {5, 4} and cluster 10 adds {10, 1}.
void appendCluster(std::vector<ClusterRun>& runs, std::uint32_t cluster) {
    if (!runs.empty() && std::uint64_t{runs.back().firstCluster} + runs.back().clusterCount == cluster)
        ++runs.back().clusterCount;
    else
        runs.push_back({cluster, 1});
}

std::vector<ClusterRun> runsOfChain(const std::vector<std::uint32_t>& chain) {
    std::vector<ClusterRun> runs;
    for (std::uint32_t cluster : chain)
        appendCluster(runs, cluster);
    return runs;
}

bool everyClusterFree(const std::vector<std::uint32_t>& chain, const AllocationBitmap& bitmap) {
    return std::none_of(chain.begin(), chain.end(), [&](std::uint32_t c) { return bitmap.allocated(c); });
}

// The first cluster, then the free clusters after it until needed clusters are gathered or the heap ends.
std::vector<ClusterRun> freeClustersFrom(std::uint32_t first, std::uint64_t needed,
                                         std::uint32_t clusterCount, const AllocationBitmap& bitmap) {
    // The first cluster is taken whatever the bitmap says. With first 10, needed 3, cluster 11
    // allocated and 12, 13 free, the result is {10, 1}, {12, 2}.
    std::vector<ClusterRun> runs{{first, 1}};
    std::uint64_t gathered = 1;
    const std::uint64_t heapEnd = std::uint64_t{clusterCount} + kFirstCluster;
    for (std::uint64_t cluster = std::uint64_t{first} + 1; gathered < needed && cluster < heapEnd;
         ++cluster) {
        if (bitmap.allocated(static_cast<std::uint32_t>(cluster)))
            continue;
        appendCluster(runs, static_cast<std::uint32_t>(cluster));
        ++gathered;
    }
    return runs;
}

} // namespace

std::uint64_t clustersIn(const std::vector<ClusterRun>& runs) {
    std::uint64_t total = 0;
    for (const ClusterRun& run : runs)
        total += run.clusterCount;
    return total;
}

// Keeps one bit per cluster, rounded up to whole bytes (1000 clusters: 125 bytes); empty bits or a
// clusterCount of 0 leave the bitmap unknown.
AllocationBitmap::AllocationBitmap(ByteSpan bits, std::uint32_t clusterCount) : m_clusterCount(clusterCount) {
    const std::size_t bytes = std::min<std::size_t>(bits.size(), (std::size_t{clusterCount} + 7) / 8);
    m_bits.resize(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        m_bits[i] = std::to_integer<std::uint8_t>(bits[i]);
}

bool AllocationBitmap::allocated(std::uint32_t cluster) const {
    // With an unknown bitmap every cluster reads free, heap or not; only a known bitmap makes
    // clusters outside the heap read allocated.
    if (!isHeapCluster(cluster, m_clusterCount) && known())
        return true;
    if (!known())
        return false;
    const std::uint32_t index = cluster - kFirstCluster;
    // A bitmap shorter than the heap leaves the clusters it does not cover unknown, hence not free.
    if (index / 8 >= m_bits.size())
        return true;
    // Least significant bit first from cluster 2: cluster 13 is index 11, so byte 1, bit 3.
    return (m_bits[index / 8] >> (index % 8)) & 1u;
}

Chain FollowFatChain(std::uint32_t first, std::uint32_t clusterCount, std::uint64_t maxClusters,
                     const FatLookup& fat) {
    Chain chain;
    if (!isHeapCluster(first, clusterCount) || maxClusters == 0)
        return chain;
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t cluster = first;
    while (true) {
        if (!seen.insert(cluster).second)
            return chain; // a loop: the chain is damaged from here on
        chain.clusters.push_back(cluster);
        // The cap is checked before the entry is read, so the last cluster allowed never has its
        // entry looked at and endsProperly stays false.
        if (chain.clusters.size() >= maxClusters)
            return chain;
        const std::optional<std::uint32_t> next = fat(cluster);
        if (!next)
            return chain;
        if (*next == kEndOfChain) {
            chain.endsProperly = true;
            return chain;
        }
        if (!isHeapCluster(*next, clusterCount))
            return chain;
        cluster = *next;
    }
}

std::vector<ClusterRun> FileClusters(const DataLayout& layout, std::uint32_t clusterCount,
                                     std::uint64_t clusterBytes, const FatLookup& fat,
                                     const AllocationBitmap& bitmap) {
    return FilePlacement(layout, clusterCount, clusterBytes, fat, bitmap).runs;
}

DataPlacement FilePlacement(const DataLayout& layout, std::uint32_t clusterCount, std::uint64_t clusterBytes,
                            const FatLookup& fat, const AllocationBitmap& bitmap) {
    const std::uint32_t first = layout.firstCluster;
    if (!isHeapCluster(first, clusterCount) || clusterBytes == 0 || layout.dataLength == 0)
        return {{}, false};
    // The length rounded up to whole clusters, capped at what the heap holds from first: 10000
    // bytes in 4096-byte clusters need 3.
    const std::uint64_t needed =
        std::min(layout.dataLength / clusterBytes + (layout.dataLength % clusterBytes != 0),
                 clustersToHeapEnd(first, clusterCount));
    const ClusterRun contiguous{first, static_cast<std::uint32_t>(needed)};
    if (layout.noFatChain)
        return {{contiguous}, false};
    // One more than needed, to see whether the chain ends where the length says it should.
    const Chain chain = FollowFatChain(first, clusterCount, needed + 1, fat);
    if (!layout.deleted) {
        if (chain.clusters.size() < needed)
            return {{contiguous}, false};
        return {runsOfChain(
                    {chain.clusters.begin(), chain.clusters.begin() + static_cast<std::ptrdiff_t>(needed)}),
                false};
    }
    // A deleted chain counts only when exactly needed clusters end with the mark and none is
    // allocated again.
    if (chain.clusters.size() == needed && chain.endsProperly && everyClusterFree(chain.clusters, bitmap))
        return {runsOfChain(chain.clusters), false};
    // One cluster needed is just the first cluster the entry names, so only longer results count
    // as guessed.
    return {freeClustersFrom(first, needed, clusterCount, bitmap), needed > 1};
}

} // namespace salvora::exfat
