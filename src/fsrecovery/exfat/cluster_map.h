// SPDX-License-Identifier: GPL-3.0-or-later
// Where the data of an exFAT file or folder lies in the cluster heap. The FAT holds one 32-bit entry per
// cluster: the next cluster of a chain (2 to ClusterCount + 1), FFFFFFF7 for a bad cluster, FFFFFFFF at the
// end of a chain. It says nothing about whether a cluster is free: the allocation bitmap does, one bit per
// cluster from cluster 2, least significant bit first. A file whose stream says "no FAT chain" is one run of
// clusters, and its FAT entries mean nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/bytes.h"

namespace salvora::exfat {

inline constexpr std::uint32_t kFirstCluster = 2;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFF;

// A run of consecutive clusters in file order.
struct ClusterRun {
    std::uint32_t firstCluster = 0;
    std::uint32_t clusterCount = 0;
    bool operator==(const ClusterRun&) const = default;
};

std::uint64_t clustersIn(const std::vector<ClusterRun>& runs);

class AllocationBitmap {
public:
    // No bitmap could be read: nothing is known to be allocated.
    AllocationBitmap() = default;
    AllocationBitmap(ByteSpan bits, std::uint32_t clusterCount);

    bool known() const { return !m_bits.empty(); }
    // Clusters outside the heap read as allocated: nothing may be taken from there.
    bool allocated(std::uint32_t cluster) const;

private:
    std::vector<std::uint8_t> m_bits;
    std::uint32_t m_clusterCount = 0;
};

// The FAT entry of a cluster, or nullopt when it cannot be read.
using FatLookup = std::function<std::optional<std::uint32_t>(std::uint32_t cluster)>;

struct Chain {
    std::vector<std::uint32_t> clusters; // from the first cluster on
    bool endsProperly = false;           // the last entry read was the end-of-chain mark
};

// Follows the FAT from first for at most maxClusters clusters. Stops at the end-of-chain mark, at any value
// that is not a heap cluster (0, 1, bad, reserved, beyond the heap), at an unreadable entry and at a cluster
// met before (a loop).
Chain FollowFatChain(std::uint32_t first, std::uint32_t clusterCount, std::uint64_t maxClusters,
                     const FatLookup& fat);

// What an entry set says about a file's clusters.
struct DataLayout {
    std::uint32_t firstCluster = 0;
    std::uint64_t dataLength = 0;
    bool noFatChain = false;
    bool deleted = false;
};

// The clusters holding a file's data, at most the heap's clusters, none when the first cluster is not a heap
// cluster:
// - one run from the first cluster for a file without a FAT chain;
// - a live file's chain as far as its length needs, or, when the chain is shorter, as many consecutive
//   clusters from the first one (a damaged FAT);
// - a deleted chained file's chain only when it survived whole (exactly the clusters needed, ending with the
//   end-of-chain mark, every cluster free); otherwise its first cluster, then the free clusters that follow
//   it, skipping those the bitmap marks allocated, until the length is covered.
std::vector<ClusterRun> FileClusters(const DataLayout& layout, std::uint32_t clusterCount,
                                     std::uint64_t clusterBytes, const FatLookup& fat,
                                     const AllocationBitmap& bitmap);

// The clusters FileClusters gives, and whether they were guessed: a deleted chained file of more than one
// cluster whose chain is gone has its first cluster and then the free clusters after it, which are its own
// only if it lay in one run, or around live files alone.
struct DataPlacement {
    std::vector<ClusterRun> runs;
    bool fromFreeClusters = false;
};
DataPlacement FilePlacement(const DataLayout& layout, std::uint32_t clusterCount, std::uint64_t clusterBytes,
                            const FatLookup& fat, const AllocationBitmap& bitmap);

} // namespace salvora::exfat
