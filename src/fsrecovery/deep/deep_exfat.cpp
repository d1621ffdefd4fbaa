// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/deep/deep_exfat.h"

#include <limits>
#include <optional>
#include <vector>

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

// The first volume in the range, reading it in chunks; stops on request.
std::optional<FoundVolume> findVolume(DeepSearchContext& context, OnDemandReader& reader, bool& stopped) {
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
        for (std::uint32_t i = 0; i < sectors; ++i)
            if (isExfatBootSector(ByteSpan(chunk).subspan(std::size_t{i} * kSectorSize, kSectorSize)))
                if (auto found = volumeAt(reader, at + i))
                    return found;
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
    const std::optional<FoundVolume> found = findVolume(context, reader, outcome.stopped);
    if (!found) {
        context.volumes.volumeParameters = context.volumes.computedParameters;
        outcome.nothingFound = !outcome.stopped;
        return outcome;
    }
    context.volumes.volumeParameters = ExfatParameters(found->boot, found->start);
    context.volumes.partType = FileSystemKind::exFAT;
    exfat::ExfatVolume volume(context.devices, context.devicePath,
                              exfat::ExfatGeometryOf(context.volumes.volumeParameters,
                                                     found->start + found->boot.volumeLength512()));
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
