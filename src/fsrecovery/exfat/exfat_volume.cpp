// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/exfat/exfat_volume.h"

#include <algorithm>

namespace salvora::exfat {
namespace {

// Cluster numbers from FFFFFFF7 up mark bad clusters and the end of a chain.
constexpr std::uint64_t kMaxClusterCount = 0xFFFFFFF5;
// The FAT is read 4 KiB at a time.
constexpr std::uint32_t kFatBlockSectors = 8;
// A FAT entry is 4 bytes, so a sector holds its size over 4 entries.
constexpr std::uint32_t kFatEntriesPerSector = kSectorSize / 4;
// The bitmap bit that says which of two bitmaps an entry describes (transaction-safe volumes).
constexpr std::uint8_t kSecondBitmapFlag = 0x01;

// Checks byte 0 of each 32-byte slot: any slot typed 00, an all-zero cluster included, marks the
// directory's end.
bool holdsEndOfDirectory(ByteSpan bytes) {
    for (std::size_t offset = 0; offset < bytes.size(); offset += kEntrySize)
        if (le8(bytes, offset) == entry_type::EndOfDirectory)
            return true;
    return false;
}

} // namespace

ExfatGeometry ExfatGeometryOf(const VolumeParameters& params, std::uint64_t volumeEnd) {
    ExfatGeometry g;
    g.fatSector = params.firstFAT;
    g.sectorsPerCluster = params.SPC;
    // Cluster0Start is moved on by two clusters, so heapSector is where cluster 2, the first heap
    // cluster, begins.
    g.heapSector = params.Cluster0Start + 2 * std::uint64_t{params.SPC};
    g.rootCluster = params.RootStartSec;
    // Without sectors per cluster, or with no room past the heap start, g is returned with
    // clusterCount untouched.
    if (params.SPC == 0 || volumeEnd <= g.heapSector)
        return g;
    std::uint64_t count = std::min((volumeEnd - g.heapSector) / params.SPC, kMaxClusterCount);
    // The FAT has an entry for every cluster, after the two reserved ones.
    if (params.SPF > 0)
        count = std::min<std::uint64_t>(count, std::uint64_t{params.SPF} * kFatEntriesPerSector - 2);
    g.clusterCount = static_cast<std::uint32_t>(count);
    return g;
}

// Asks for a matching checksum, not just a name hash, so only an intact set vouches for a cluster.
bool beginsWithEntrySet(ByteSpan bytes, const UpcaseTable& upcase) {
    auto set = parseEntrySet(bytes, 0, upcase);
    return set && set->checksumValid;
}

ExfatVolume::ExfatVolume(const DeviceNamespace& devices, std::string devicePath, ExfatGeometry geometry)
    : m_reader(devices, std::move(devicePath)), m_geometry(geometry) {}

bool ExfatVolume::readSectors(std::uint64_t sector, std::uint32_t count, std::byte* out) {
    return m_reader.readSectors(sector, count, out);
}

std::optional<std::uint32_t> ExfatVolume::fatEntry(std::uint32_t cluster) {
    if (m_geometry.fatSector == 0)
        return std::nullopt;
    const std::uint64_t sector = m_geometry.fatSector + cluster / kFatEntriesPerSector;
    // Blocks are aligned to fatSector: with fatSector 100, sector 113 lies in the block starting
    // at 108.
    const std::uint64_t blockSector = sector - (sector - m_geometry.fatSector) % kFatBlockSectors;
    if (blockSector != m_fatBlockSector) {
        // The buffer is zeroed and the tag cleared first, so a failed read never leaves an earlier
        // block answering for this one.
        m_fatBlock.assign(std::size_t{kFatBlockSectors} * kSectorSize, std::byte{0});
        m_fatBlockSector = UINT64_MAX;
        // When the 8-sector block cannot be read, only the sector holding the entry is read into
        // its place in the buffer.
        if (!readSectors(blockSector, kFatBlockSectors, m_fatBlock.data()) &&
            !readSectors(sector, 1, m_fatBlock.data() + (sector - blockSector) * kSectorSize))
            return std::nullopt;
        m_fatBlockSector = blockSector;
    }
    return le32(m_fatBlock, (sector - blockSector) * kSectorSize + (cluster % kFatEntriesPerSector) * 4);
}

std::vector<ClusterRun> ExfatVolume::clustersOf(const DataLayout& layout) {
    return placementOf(layout).runs;
}

DataPlacement ExfatVolume::placementOf(const DataLayout& layout) {
    return FilePlacement(layout, m_geometry.clusterCount, m_geometry.clusterBytes(), fatLookup(), m_bitmap);
}

std::vector<ClusterRun> ExfatVolume::rootClusters() {
    // A cluster size of 0 is raised to 1 so the cap below never divides by zero; with 4 KiB
    // clusters the root is capped at 65536 clusters.
    const std::uint64_t clusterBytes = std::max<std::uint64_t>(m_geometry.clusterBytes(), 1);
    const Chain chain = FollowFatChain(m_geometry.rootCluster, m_geometry.clusterCount,
                                       kMaxDirectoryBytes / clusterBytes, fatLookup());
    std::vector<ClusterRun> runs;
    for (std::uint32_t cluster : chain.clusters) {
        if (!runs.empty() && std::uint64_t{runs.back().firstCluster} + runs.back().clusterCount == cluster)
            ++runs.back().clusterCount;
        else
            runs.push_back({cluster, 1});
    }
    return runs;
}

std::vector<ClusterRun> ExfatVolume::orphanDirectoryClusters(std::uint32_t first) {
    if (!m_geometry.isHeapCluster(first))
        return {};
    const std::uint64_t clusterBytes = m_geometry.clusterBytes();
    const std::uint64_t maxClusters = kMaxDirectoryBytes / clusterBytes;
    std::vector<std::byte> cluster(clusterBytes);
    // Guesses how far a directory with no chain reaches: from first, it takes the next cluster
    // while the current one has no end-of-directory slot and the next is a free heap cluster,
    // readable, and starts with a checksum-valid set.
    std::uint32_t count = 1;
    std::uint32_t at = first;
    while (count < maxClusters) {
        if (!readSectors(m_geometry.clusterSector(at), m_geometry.sectorsPerCluster, cluster.data()) ||
            holdsEndOfDirectory(cluster))
            break;
        const std::uint32_t next = at + 1;
        if (!m_geometry.isHeapCluster(next) || m_bitmap.allocated(next) ||
            !readSectors(m_geometry.clusterSector(next), m_geometry.sectorsPerCluster, cluster.data()) ||
            !beginsWithEntrySet(cluster, m_upcase))
            break;
        at = next;
        ++count;
    }
    return {{first, count}};
}

std::vector<std::byte> ExfatVolume::readRuns(const std::vector<ClusterRun>& runs, std::uint64_t maxBytes) {
    const std::uint64_t clusterBytes = m_geometry.clusterBytes();
    // Bytes are capped at maxBytes, so the last cluster may be read only in part.
    const std::uint64_t total = std::min(clustersIn(runs) * clusterBytes, maxBytes);
    std::vector<std::byte> bytes(total);
    std::uint64_t filled = 0;
    for (const ClusterRun& run : runs) {
        for (std::uint32_t i = 0; i < run.clusterCount && filled < total; ++i) {
            const std::uint64_t sector = m_geometry.clusterSector(run.firstCluster + i);
            const std::uint64_t wanted = std::min(clusterBytes, total - filled);
            // Wanted bytes are rounded up to whole sectors for the read, and only the wanted bytes
            // are copied.
            const auto sectors = static_cast<std::uint32_t>((wanted + kSectorSize - 1) / kSectorSize);
            std::vector<std::byte> cluster(std::size_t{sectors} * kSectorSize);
            // A failed read leaves zeros in place and sets m_readFailed; filled still moves on, so
            // later clusters land at their own offsets.
            if (readSectors(sector, sectors, cluster.data()))
                std::copy_n(cluster.begin(), wanted, bytes.begin() + static_cast<std::ptrdiff_t>(filled));
            else
                m_readFailed = true;
            filled += wanted;
        }
    }
    return bytes;
}

DirectoryEntries ExfatVolume::readDirectory(const std::vector<ClusterRun>& runs) {
    return parseDirectoryEntries(readRuns(runs, kMaxDirectoryBytes), m_upcase);
}

void ExfatVolume::loadTables() {
    // The root is parsed with whatever up-case table is already held, since the stored one is only
    // loaded below.
    const DirectoryEntries root = readDirectory(rootClusters());
    for (const TableEntry& entry : root.bitmaps) {
        // Entries for the second bitmap are skipped; the first other entry is the only one used,
        // because the break below ends the loop even when its length is 0.
        if (entry.flags & kSecondBitmapFlag)
            continue;
        // A bitmap at least covers the heap (some formatters write a few bytes more): the heap has no more
        // clusters than it has bits.
        const std::uint64_t needed = (std::uint64_t{m_geometry.clusterCount} + 7) / 8;
        const std::uint64_t length = std::min(entry.dataLength, needed);
        if (length == 0)
            break;
        const std::vector<std::byte> bits =
            readRuns(clustersOf({entry.firstCluster, length, false, false}), length);
        // The heap shrinks to the bits the bitmap holds: a 100-byte bitmap leaves at most 800
        // clusters.
        m_geometry.clusterCount = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(m_geometry.clusterCount, entry.dataLength * 8));
        m_bitmap = AllocationBitmap(bits, m_geometry.clusterCount);
        break;
    }
    // The up-case table replaces the current one only when its stored length is in range and its
    // checksum matches.
    if (root.upcase && root.upcase->dataLength > 0 && root.upcase->dataLength <= kMaxUpcaseBytes) {
        const std::vector<std::byte> table =
            readRuns(clustersOf({root.upcase->firstCluster, root.upcase->dataLength, false, false}),
                     root.upcase->dataLength);
        if (upcaseTableChecksum(table) == root.upcase->checksum)
            m_upcase = UpcaseTable::fromStored(table);
    }
}

} // namespace salvora::exfat
