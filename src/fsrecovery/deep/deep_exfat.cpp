// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/deep/deep_exfat.h"

#include <array>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "fsrecovery/exfat/exfat_walker.h"
#include "storage/sector_reader.h"
#include "volumes/exfat_boot.h"

namespace salvora::deep {
namespace {

// The range is read this many sectors at a time.
constexpr std::uint64_t kChunkSectors = 2048;
// A boot region of the largest sectors (4096 bytes) spans this many 512-byte sectors.
constexpr std::uint64_t kLargestRegionSectors = kExfatBootRegionSectors * 8;

struct FoundVolume {
    ExfatBootSector boot;
    std::uint64_t start = 0;
};

// The up-case table every writer uses: its length and checksum, and how its data begin (the first eight
// characters map to themselves).
constexpr std::uint64_t kStandardUpcaseBytes = 5836;
constexpr std::uint32_t kStandardUpcaseChecksum = 0xE619D30D;
constexpr std::array<std::uint8_t, 16> kUpcaseDataStart{0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0};
// The first two FAT entries: the media entry and the end-of-chain mark.
constexpr std::array<std::uint8_t, 8> kFatStart{0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Clusters of 512 bytes to 32 MiB.
constexpr unsigned kLargestClusterShift = 16;

// A root directory's first sector: it names the allocation bitmap and the standard up-case table.
struct RootCandidate {
    std::uint64_t sector = 0;
    std::uint32_t bitmapCluster = 0;
    std::uint64_t bitmapBytes = 0;
    std::uint32_t upcaseCluster = 0;
};

// What a volume without a boot region leaves to go by.
struct Landmarks {
    std::vector<RootCandidate> roots;
    std::vector<std::uint64_t> upcaseData; // sectors where up-case table data begin
    std::vector<std::uint64_t> fatStarts;  // sectors where a FAT begins
};

bool startsWith(ByteSpan bytes, std::span<const std::uint8_t> prefix) {
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (le8(bytes, i) != prefix[i])
            return false;
    return true;
}

std::optional<RootCandidate> rootCandidate(ByteSpan sector, std::uint64_t number) {
    RootCandidate root{number};
    bool bitmap = false, upcase = false;
    for (std::size_t slot = 0; slot + exfat::kEntrySize <= sector.size(); slot += exfat::kEntrySize) {
        const ByteSpan entry = sector.subspan(slot, exfat::kEntrySize);
        const std::uint8_t type = le8(entry, 0);
        if (type == exfat::entry_type::AllocationBitmap && !bitmap) {
            root.bitmapCluster = le32(entry, 20);
            root.bitmapBytes = le64(entry, 24);
            bitmap = true;
        } else if (type == exfat::entry_type::UpcaseTable && le32(entry, 4) == kStandardUpcaseChecksum &&
                   le64(entry, 24) == kStandardUpcaseBytes) {
            root.upcaseCluster = le32(entry, 20);
            upcase = true;
        }
    }
    if (!bitmap || !upcase || root.upcaseCluster <= root.bitmapCluster ||
        root.bitmapCluster < exfat::kFirstCluster)
        return std::nullopt;
    return root;
}

void noteLandmarks(ByteSpan sector, std::uint64_t number, Landmarks& marks) {
    if (startsWith(sector, kFatStart))
        marks.fatStarts.push_back(number);
    else if (startsWith(sector, kUpcaseDataStart))
        marks.upcaseData.push_back(number);
    else if (auto root = rootCandidate(sector, number))
        marks.roots.push_back(*root);
}

std::uint64_t clustersFor(std::uint64_t bytes, std::uint64_t clusterBytes) {
    return (bytes + clusterBytes - 1) / clusterBytes;
}

// The layout of a volume whose boot regions are gone, from the order a format leaves its tables in: the
// allocation bitmap, then the up-case table, then the root directory, each in whole clusters. A root that
// names its bitmap and up-case clusters, and up-case data found before it, fix the cluster size (the only
// one for which the distances fit) and so where cluster 2 begins.
std::optional<VolumeParameters> inferParameters(const Landmarks& marks) {
    for (const RootCandidate& root : marks.roots) {
        for (auto upcase = marks.upcaseData.rbegin(); upcase != marks.upcaseData.rend(); ++upcase) {
            if (*upcase >= root.sector)
                continue;
            const std::uint64_t distance = (root.sector - *upcase) * kSectorSize;
            for (unsigned shift = 0; shift <= kLargestClusterShift; ++shift) {
                const std::uint64_t clusterBytes = std::uint64_t{kSectorSize} << shift;
                const std::uint64_t upcaseClusters = clustersFor(kStandardUpcaseBytes, clusterBytes);
                if (upcaseClusters * clusterBytes != distance ||
                    root.upcaseCluster - root.bitmapCluster != clustersFor(root.bitmapBytes, clusterBytes))
                    continue;
                const std::uint64_t spc = clusterBytes / kSectorSize;
                const std::uint64_t beforeUpcase =
                    std::uint64_t{root.upcaseCluster - exfat::kFirstCluster} * spc;
                if (beforeUpcase > *upcase)
                    continue;
                VolumeParameters p;
                p.SPC = static_cast<std::uint32_t>(spc);
                const std::uint64_t heap = *upcase - beforeUpcase;
                p.Cluster0Start = heap - 2 * spc;
                p.RootStartSec = static_cast<std::uint32_t>(root.upcaseCluster + upcaseClusters);
                // The FAT nearest before the heap, when one was found and its sector numbers fit.
                for (std::uint64_t fat : marks.fatStarts)
                    if (fat < heap && heap - fat <= std::numeric_limits<std::uint32_t>::max() &&
                        fat <= std::numeric_limits<std::uint32_t>::max()) {
                        p.firstFAT = static_cast<std::uint32_t>(fat);
                        p.SPF = static_cast<std::uint32_t>(heap - fat);
                    }
                return p;
            }
        }
    }
    return std::nullopt;
}

std::optional<ExfatBootSector> bootRegionAt(OnDemandReader& reader, std::uint64_t sector) {
    std::vector<std::byte> region(kLargestRegionSectors * kSectorSize);
    if (!reader.readSectors(sector, static_cast<std::uint32_t>(kLargestRegionSectors), region.data()))
        return std::nullopt;
    return parseExfatBootRegion(region);
}

// Whether the volume that starts at start has its root directory where the boot sector says: the root alone
// holds the allocation bitmap's entry (81) and the up-case table's (82).
bool rootDirectoryAt(OnDemandReader& reader, const ExfatBootSector& boot, std::uint64_t start) {
    const std::uint64_t sector =
        start + boot.clusterHeapOffset512() +
        std::uint64_t{boot.rootCluster - exfat::kFirstCluster} * boot.sectorsPerCluster512();
    std::vector<std::byte> first(kSectorSize);
    if (!reader.readSectors(sector, 1, first.data()))
        return false;
    for (std::size_t slot = 0; slot < kSectorSize; slot += exfat::kEntrySize) {
        const auto type = static_cast<std::uint8_t>(first[slot]);
        if (type == exfat::entry_type::AllocationBitmap || type == exfat::entry_type::UpcaseTable)
            return true;
    }
    return false;
}

// The volume whose boot region (main or backup) passes its checks at sector. A region that is a copy sits
// twelve sectors after the main one; which of the two it is shows from where the root directory lies.
std::optional<FoundVolume> volumeAt(OnDemandReader& reader, std::uint64_t sector) {
    const std::optional<ExfatBootSector> boot = bootRegionAt(reader, sector);
    if (!boot)
        return std::nullopt;
    const std::uint64_t backupDistance = std::uint64_t{kExfatBootRegionSectors} * boot->sectorScale();
    if (rootDirectoryAt(reader, *boot, sector))
        return FoundVolume{*boot, sector};
    if (sector >= backupDistance && rootDirectoryAt(reader, *boot, sector - backupDistance))
        return FoundVolume{*boot, sector - backupDistance};
    return FoundVolume{*boot, sector}; // the root is gone: the lost directories may still be found
}

// The first volume in the range with a boot region, reading it in chunks; what a volume without one leaves
// is noted on the way. Stops on request.
std::optional<FoundVolume> findVolume(DeepSearchContext& context, OnDemandReader& reader, Landmarks& marks,
                                      bool& stopped) {
    const std::uint64_t end = context.rangeEnd;
    context.progress.setStatus("sectors scanned of total " + std::to_string(end));
    context.progress.setRange(context.rangeStart, end);
    std::vector<std::byte> chunk(kChunkSectors * kSectorSize);
    for (std::uint64_t at = context.rangeStart; at < end; at += kChunkSectors) {
        if (context.stop) {
            stopped = true;
            return std::nullopt;
        }
        context.progress.setPosition(at);
        const auto sectors = static_cast<std::uint32_t>(std::min(kChunkSectors, end - at));
        std::fill(chunk.begin(), chunk.end(), std::byte{0});
        reader.readSectors(at, sectors, chunk.data()); // the end of the medium reads short: zeros remain
        for (std::uint32_t i = 0; i < sectors; ++i) {
            const ByteSpan sector = ByteSpan(chunk).subspan(std::size_t{i} * kSectorSize, kSectorSize);
            if (isExfatBootSector(sector)) {
                if (auto found = volumeAt(reader, at + i))
                    return found;
            } else {
                noteLandmarks(sector, at + i, marks);
            }
        }
    }
    context.progress.setPosition(end);
    return std::nullopt;
}

exfat::ExfatVolume workingVolume(DeepSearchContext& context) {
    const std::uint64_t end = MediumSectors(context.devices, context.devicePath)
                                  .value_or(std::numeric_limits<std::uint64_t>::max());
    return exfat::ExfatVolume(context.devices, context.devicePath,
                              exfat::ExfatGeometryOf(context.volumes.volumeParameters, end));
}

} // namespace

DeepSearchOutcome RunDeepExfatSearch(DeepSearchContext& context) {
    DeepSearchOutcome outcome;
    context.folders.tree.ensureRoot();
    OnDemandReader reader(context.devices, context.devicePath);
    Landmarks marks;
    const std::optional<FoundVolume> found = findVolume(context, reader, marks, outcome.stopped);
    const std::optional<VolumeParameters> inferred =
        found || outcome.stopped ? std::nullopt : inferParameters(marks);
    if (!found && !inferred) {
        context.volumes.volumeParameters = context.volumes.computedParameters;
        outcome.nothingFound = !outcome.stopped;
        return outcome;
    }
    context.volumes.volumeParameters = found ? ExfatParameters(found->boot, found->start) : *inferred;
    context.volumes.partType = FileSystemKind::exFAT;
    const std::uint64_t volumeEnd = found ? found->start + found->boot.volumeLength512() : context.rangeEnd;
    exfat::ExfatVolume volume(context.devices, context.devicePath,
                              exfat::ExfatGeometryOf(context.volumes.volumeParameters, volumeEnd));
    const exfat::ExfatScanOutcome scan =
        exfat::ScanExfatVolume(volume, context.tables.FoundFolderTable, context.progress, context.stop);
    outcome.stopped = scan.stopped;
    FolderTreeBuilder(context.folders, context.tables, &context.progress).BuildTree(kFatRootParent);
    return outcome;
}

std::unique_ptr<FolderFileWalker> DeepExfatFolderWalker(DeepSearchContext& context) {
    if (context.volumes.partType != FileSystemKind::exFAT)
        return nullptr;
    return std::make_unique<exfat::ExfatFolderWalker>(workingVolume(context), context.folders);
}

} // namespace salvora::deep
