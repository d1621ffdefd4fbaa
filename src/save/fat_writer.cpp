// SPDX-License-Identifier: GPL-3.0-or-later
#include "save/fat_writer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

#include "base/bytes.h"
#include "base/saturating.h"
#include "save/file_copier.h"
#include "storage/sector_reader.h"

namespace salvora {
namespace {

// Clusters 0 and 1 are not data clusters: an entry that starts there (an empty file, a volume label) has
// no data on the volume.
constexpr std::uint32_t kFirstDataCluster = 2;

// Reads FAT sectors, keeping the last one: a chain's neighbouring entries share a sector.
class FatSectorCache {
public:
    FatSectorCache(const SaveContext& context) : m_context(context) {}
    ByteSpan sector(std::uint64_t number) {
        if (!m_valid || number != m_number) {
            m_sector.fill(std::byte{0});
            ReadSectors(m_context.devices, m_context.devicePath, number, 1, m_sector.data());
            m_number = number;
            m_valid = true;
        }
        return m_sector;
    }

private:
    const SaveContext& m_context;
    std::array<std::byte, kSectorSize> m_sector{};
    std::uint64_t m_number = 0;
    bool m_valid = false;
};

// The FAT entry of cluster in the FAT that begins at fatSector (FAT32: all 32 bits, unmasked).
std::uint32_t fatEntry(FatSectorCache& fat, bool fat16, std::uint32_t fatSector, std::uint32_t cluster) {
    return fat16 ? le16(fat.sector(std::uint64_t{fatSector} + (cluster >> 8)), (cluster & 0xFF) * 2)
                 : le32(fat.sector(std::uint64_t{fatSector} + (cluster >> 7)), (cluster & 0x7F) * 4);
}

std::vector<ClusterExtent> extentsOfChain(const ClusterChain& chain) {
    std::vector<ClusterExtent> extents;
    for (std::uint32_t cluster : chain) {
        if (!extents.empty() && extents.back().firstCluster + extents.back().clusterCount == cluster)
            ++extents.back().clusterCount;
        else
            extents.push_back({cluster, 1, false});
    }
    return extents;
}

// The chain of the file from the first FAT copy that holds one of exactly the clusters the size needs;
// empty when neither does.
std::vector<ClusterExtent> chainOfFile(const SaveContext& context, const FileSaveRequest& request,
                                       std::uint64_t needed) {
    for (std::uint32_t fat : {context.params.firstFAT, context.params.secondFAT}) {
        ClusterChain chain =
            BuildClusterChain(context, context.fileSystem, request.startCluster, fat, needed);
        if (chain.size() == needed)
            return extentsOfChain(chain);
    }
    return {};
}

// A deleted file's FAT entries are cleared, so only its first cluster is known. When that cluster is still
// free but the clusters after it are not all free, the file went on in the next free clusters, around the
// live files written before it: those clusters, or nothing when the FAT holds too few of them (or the
// consecutive clusters are free, where the two rules agree).
std::vector<ClusterExtent> freeClustersFrom(const SaveContext& context, std::uint32_t start,
                                            std::uint64_t needed) {
    const bool fat16 = context.fileSystem == FileSystemKind::FAT16;
    const std::uint32_t fatSector = context.params.firstFAT;
    if ((!fat16 && context.fileSystem != FileSystemKind::FAT32) || fatSector == 0 || needed < 2)
        return {};
    const std::uint64_t entries = std::uint64_t{context.params.SPF} * (kSectorSize / (fat16 ? 2 : 4));
    FatSectorCache fat(context);
    const auto isFree = [&](std::uint64_t cluster) {
        return cluster < entries && fatEntry(fat, fat16, fatSector, static_cast<std::uint32_t>(cluster)) == 0;
    };
    if (!isFree(start))
        return {};
    bool consecutiveFree = true;
    for (std::uint64_t cluster = start + 1; consecutiveFree && cluster < start + needed; ++cluster)
        consecutiveFree = isFree(cluster);
    if (consecutiveFree)
        return {};
    ClusterChain clusters{start};
    for (std::uint64_t cluster = start + 1; clusters.size() < needed && cluster < entries; ++cluster) {
        if (context.state.StopSaving || context.state.SkipCurrentFile)
            return {};
        if (isFree(cluster))
            clusters.push_back(static_cast<std::uint32_t>(cluster));
    }
    return clusters.size() == needed ? extentsOfChain(clusters) : std::vector<ClusterExtent>{};
}

// Where the volume's data area ends: where the FAT has no more entries, or the medium ends, whichever
// comes first. None when neither is known.
std::optional<std::uint64_t> endOfData(const SaveContext& context) {
    const VolumeParameters& p = context.params;
    const std::uint64_t entriesPerFatSector = context.fileSystem == FileSystemKind::FAT16 ? 256 : 128;
    std::optional<std::uint64_t> endSector;
    if (p.SPF != 0)
        endSector = saturatingAdd(p.Cluster0Start,
                                  saturatingMultiply(std::uint64_t{p.SPF} * entriesPerFatSector, p.SPC));
    if (const std::optional<std::uint64_t> medium = MediumSectors(context.devices, context.devicePath))
        endSector = std::min(endSector.value_or(*medium), *medium);
    return endSector;
}

// The bytes of the data area from cluster on to its end, none when its end is not known.
std::optional<std::uint64_t> bytesFromCluster(const SaveContext& context, std::uint64_t cluster) {
    const std::optional<std::uint64_t> end = endOfData(context);
    if (!end)
        return std::nullopt;
    const std::uint64_t first =
        saturatingAdd(context.params.Cluster0Start, saturatingMultiply(cluster, context.params.SPC));
    return first < *end ? saturatingMultiply(*end - first, kSectorSize) : 0;
}

} // namespace

ClusterChain BuildClusterChain(const SaveContext& context, FileSystemKind fileSystem, std::uint32_t start,
                               std::uint32_t fatSector, std::uint64_t maximum) {
    const bool fat16 = fileSystem == FileSystemKind::FAT16;
    if (!fat16 && fileSystem != FileSystemKind::FAT32)
        return {};
    ClusterChain chain{start};
    if (maximum < 1 || (fat16 && fatSector == 0))
        return chain;
    FatSectorCache fat(context);
    std::unordered_set<std::uint32_t> seen{start};
    std::uint32_t cluster = start;
    while (!context.state.StopSaving && !context.state.SkipCurrentFile) {
        const std::uint32_t next = fatEntry(fat, fat16, fatSector, cluster);
        if (next == 0 || next >= (fat16 ? 0xFFFFu : 0x0FFFFFFFu))
            break;
        if (!seen.insert(next).second)
            break; // the chain loops back on itself: it is damaged, cut it here
        chain.push_back(next);
        if (chain.size() > maximum)
            break;
        cluster = next;
    }
    return chain;
}

FileSaveOutcome SaveFatFile(SaveContext& context, FileSaveRequest request) {
    // No file is longer than the whole data area: a size read from a damaged entry is cut there.
    const std::uint64_t listedSize = request.size;
    SizeToWrite size = sizeToWrite(listedSize, bytesFromCluster(context, kFirstDataCluster));
    request.size = size.bytes;
    if (!prepareFile(context, request))
        return {};
    if (request.startCluster < kFirstDataCluster)
        return CreateEmptyFile(context, request.destinationPath);
    const std::uint64_t clusterBytes = std::uint64_t{context.params.SPC} * kSectorSize;
    const std::uint64_t needed = clusterBytes == 0 ? 0 : (size.bytes + clusterBytes - 1) / clusterBytes;
    std::vector<ClusterExtent> extents = chainOfFile(context, request, needed);
    FatDataRule rule = FatDataRule::Chain;
    if (extents.empty()) {
        extents = freeClustersFrom(context, request.startCluster, needed);
        rule = FatDataRule::FreeClusters;
    }
    if (extents.empty()) {
        // Without a chain, the consecutive clusters from the first one on: no further than the data area's
        // end, rather than on into whatever follows the volume.
        const SizeToWrite consecutive = sizeToWrite(
            listedSize,
            std::min(size.bytes, bytesFromCluster(context, request.startCluster).value_or(size.bytes)));
        size = {consecutive.bytes, size.cut || consecutive.cut};
        extents = {ClusterExtent{request.startCluster, needed, false}};
        rule = FatDataRule::Consecutive;
    }
    FileSaveOutcome outcome =
        copyExtentsToFile(context, request.destinationPath, extents, size.bytes, request.askFlag);
    outcome.cut = size.cut;
    outcome.rule = rule;
    return outcome;
}

} // namespace salvora
