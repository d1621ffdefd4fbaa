// SPDX-License-Identifier: GPL-3.0-or-later
// An exFAT volume as the walkers, the listing and the save read it: where its FAT and cluster heap are, its
// allocation bitmap and up-case table (found through the root directory), the clusters of a file or folder
// and the entries of a directory, all through one read-only handle.
//
// exFAT keeps its layout in the volume parameters the way FAT32 does: SPC sectors per cluster, Cluster0Start
// the sector where cluster 0 would begin (cluster 2 starts the heap), RootStartSec the root directory's first
// cluster, firstFAT the FAT's first sector, SPF its length and ReserveSecStart its offset from the volume's
// start. secondFAT is the second FAT of a transaction-safe volume, else 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fsrecovery/exfat/cluster_map.h"
#include "fsrecovery/exfat/directory_entries.h"
#include "fsrecovery/exfat/upcase_table.h"
#include "storage/device_namespace.h"
#include "storage/sector_reader.h"
#include "volumes/exfat_boot.h"
#include "volumes/volume_state.h"

namespace salvora::exfat {

struct ExfatGeometry {
    std::uint64_t fatSector = 0;  // absolute; 0 when the volume's FAT is unknown
    std::uint64_t heapSector = 0; // absolute sector of cluster 2
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t clusterCount = 0;
    std::uint32_t rootCluster = 0;

    std::uint64_t clusterBytes() const { return std::uint64_t{sectorsPerCluster} * kSectorSize; }
    std::uint64_t clusterSector(std::uint32_t cluster) const {
        return heapSector + std::uint64_t{cluster - kFirstCluster} * sectorsPerCluster;
    }
    bool isHeapCluster(std::uint32_t cluster) const {
        return cluster >= kFirstCluster && cluster - kFirstCluster < clusterCount;
    }
};

// The geometry the parameters describe. The cluster count is what fits between the heap and volumeEnd (the
// first sector after the volume, or its last); the allocation bitmap narrows it down once it is read.
ExfatGeometry ExfatGeometryOf(const VolumeParameters& params, std::uint64_t volumeEnd);

class ExfatVolume {
public:
    ExfatVolume(const DeviceNamespace& devices, std::string devicePath, ExfatGeometry geometry);

    const ExfatGeometry& geometry() const { return m_geometry; }

    // Reads the root directory for the allocation bitmap and the up-case table, and both tables. Without
    // them every cluster counts as free and names are compared in ASCII only.
    void loadTables();
    const AllocationBitmap& bitmap() const { return m_bitmap; }
    const UpcaseTable& upcase() const { return m_upcase; }
    // Sector the handle could not deliver while reading directories and tables.
    bool readFailed() const { return m_readFailed; }

    // The FAT entry of a cluster, or nullopt when the FAT is unknown or cannot be read there.
    std::optional<std::uint32_t> fatEntry(std::uint32_t cluster);
    FatLookup fatLookup() {
        return [this](std::uint32_t cluster) { return fatEntry(cluster); };
    }

    // The clusters of the data an entry set describes (FileClusters with this volume's FAT and bitmap).
    std::vector<ClusterRun> clustersOf(const DataLayout& layout);
    DataPlacement placementOf(const DataLayout& layout);
    // The root directory's clusters: its FAT chain, at most a directory's largest size.
    std::vector<ClusterRun> rootClusters();
    // The clusters of a directory whose entry is lost: its first cluster, then each next cluster as long as
    // the one before holds no end-of-directory slot and the next one begins with an entry set.
    std::vector<ClusterRun> orphanDirectoryClusters(std::uint32_t first);

    // The bytes of the runs, at most maxBytes; a cluster that cannot be read reads as zeros.
    std::vector<std::byte> readRuns(const std::vector<ClusterRun>& runs, std::uint64_t maxBytes);
    DirectoryEntries readDirectory(const std::vector<ClusterRun>& runs);

    // Reads count sectors through the volume's handle; false on failure or a short read.
    bool readSectors(std::uint64_t sector, std::uint32_t count, std::byte* out);

private:
    OnDemandReader m_reader;
    ExfatGeometry m_geometry;
    bool m_readFailed = false;
    AllocationBitmap m_bitmap;
    UpcaseTable m_upcase;
    std::vector<std::byte> m_fatBlock; // one block of the FAT, kept: a chain's entries sit side by side
    std::uint64_t m_fatBlockSector = UINT64_MAX;
};

// True when the bytes begin with an entry set that parses and whose checksum holds: how a directory's first
// cluster is recognised when nothing points at it.
bool beginsWithEntrySet(ByteSpan bytes, const UpcaseTable& upcase);

} // namespace salvora::exfat
