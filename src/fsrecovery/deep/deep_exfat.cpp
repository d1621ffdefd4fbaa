// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/deep/deep_exfat.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "fsrecovery/deep/deep_fat_rows.h"
#include "fsrecovery/deep/volume_trees.h"
#include "fsrecovery/exfat/exfat_walker.h"
#include "storage/sector_reader.h"
#include "volumes/exfat_boot.h"

namespace salvora::deep {
namespace {

// The range is read this many sectors at a time.
constexpr std::uint64_t kChunkSectors = 2048;
// A boot region of the largest sectors (4096 bytes) spans this many 512-byte sectors.
constexpr std::uint64_t kLargestRegionSectors = kExfatBootRegionSectors * 8;

// A volume the range holds, found by its boot region or inferred from the tables a format lays out.
struct FoundVolume {
    VolumeParameters params;
    std::uint64_t first = 0; // its boot sector; an inferred volume's FAT, else its cluster 2
    std::uint64_t end = 0;   // the sector after it; an inferred volume ends where the next one begins
    bool inferred = false;
    std::uint64_t bootRegionsEnd = 0; // the sector after its boot region's backup
    std::uint64_t rootSector = 0;     // inferred: where its root directory was found
};

// The up-case table every writer uses: its length and checksum, and how its data begin (the first eight
// characters map to themselves).
constexpr std::uint64_t kStandardUpcaseBytes = 5836;
constexpr std::uint32_t kStandardUpcaseChecksum = 0xE619D30D;
constexpr std::array<std::uint8_t, 16> kUpcaseDataStart{0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0};
// The first two FAT entries: the media entry and the end-of-chain mark.
constexpr std::array<std::uint8_t, 8> kFatStart{0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// A format lays its tables out first: their clusters are looked up in the bitmap up to this one.
constexpr std::uint64_t kLastTableCluster = 65536;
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

// The layouts a volume whose boot regions are gone may have, from the order a format leaves its tables in:
// the allocation bitmap, then the up-case table, then the root directory, each in whole clusters. A root
// that names its bitmap and up-case clusters, and the nearest up-case data before it that fit, give the
// cluster size and so where cluster 2 begins; on a small volume two cluster sizes (4 and 8 KiB) may fit the
// same distances. The FAT is placed later, once the volumes around it are known.
std::vector<VolumeParameters> possibleLayouts(const RootCandidate& root, const Landmarks& marks) {
    std::vector<VolumeParameters> layouts;
    for (auto upcase = marks.upcaseData.rbegin(); upcase != marks.upcaseData.rend() && layouts.empty();
         ++upcase) {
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
            const std::uint64_t beforeUpcase = std::uint64_t{root.upcaseCluster} * spc; // from cluster 0
            if (beforeUpcase > *upcase || root.upcaseCluster + upcaseClusters > kLastTableCluster)
                continue;
            VolumeParameters p;
            p.SPC = static_cast<std::uint32_t>(spc);
            p.Cluster0Start = *upcase - beforeUpcase;
            p.RootStartSec = static_cast<std::uint32_t>(root.upcaseCluster + upcaseClusters);
            layouts.push_back(p);
        }
    }
    return layouts;
}

// Whether the allocation bitmap, read where the layout puts it, marks the volume's own tables allocated:
// the bitmap's, the up-case table's and the root's clusters, which a format gives out first. Under a wrong
// cluster size the bitmap's place holds something else, mostly zeros.
bool bitmapMarksItsTables(OnDemandReader& reader, const VolumeParameters& layout, const RootCandidate& root) {
    const std::uint64_t bitmapSector = layout.Cluster0Start + std::uint64_t{root.bitmapCluster} * layout.SPC;
    const std::uint64_t bits = layout.RootStartSec - exfat::kFirstCluster + 1; // clusters 2 to the root's
    if (bits > root.bitmapBytes * 8 || layout.RootStartSec < root.bitmapCluster)
        return false;
    std::vector<std::byte> bitmap((bits + 7) / 8 + kSectorSize);
    const auto sectors = static_cast<std::uint32_t>(bitmap.size() / kSectorSize);
    if (!reader.readSectors(bitmapSector, sectors, bitmap.data()))
        return false;
    for (std::uint32_t cluster = root.bitmapCluster; cluster <= layout.RootStartSec; ++cluster) {
        const std::uint64_t bit = cluster - exfat::kFirstCluster;
        if ((std::to_integer<unsigned>(bitmap[bit / 8]) >> (bit % 8) & 1) == 0)
            return false;
    }
    return true;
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

FoundVolume bootedVolume(const ExfatBootSector& boot, std::uint64_t start) {
    const std::uint64_t regions = 2 * std::uint64_t{kExfatBootRegionSectors} * boot.sectorScale();
    return {ExfatParameters(boot, start), start, start + boot.volumeLength512(), false, start + regions, 0};
}

// The volume whose boot region (main or backup) passes its checks at sector. A region that is a copy sits
// twelve sectors after the main one; which of the two it is shows from where the root directory lies.
std::optional<FoundVolume> volumeAt(OnDemandReader& reader, std::uint64_t sector) {
    const std::optional<ExfatBootSector> boot = bootRegionAt(reader, sector);
    if (!boot)
        return std::nullopt;
    const std::uint64_t backupDistance = std::uint64_t{kExfatBootRegionSectors} * boot->sectorScale();
    if (rootDirectoryAt(reader, *boot, sector))
        return bootedVolume(*boot, sector);
    if (sector >= backupDistance && rootDirectoryAt(reader, *boot, sector - backupDistance))
        return bootedVolume(*boot, sector - backupDistance);
    return bootedVolume(*boot, sector); // the root is gone: the lost directories may still be found
}

bool withinBootRegions(const std::vector<FoundVolume>& volumes, std::uint64_t sector) {
    return std::any_of(volumes.begin(), volumes.end(),
                       [&](const FoundVolume& v) { return sector >= v.first && sector < v.bootRegionsEnd; });
}

// Reads the whole range in chunks for the volumes whose boot regions hold (a volume's backup region is not
// a volume of its own), noting on the way what a volume without one leaves. Stops on request.
std::vector<FoundVolume> findBootedVolumes(DeepSearchContext& context, OnDemandReader& reader,
                                           Landmarks& marks, bool& stopped) {
    std::vector<FoundVolume> volumes;
    const std::uint64_t end = context.rangeEnd;
    context.progress.setStatus("sectors scanned of total " + std::to_string(end));
    context.progress.setRange(context.rangeStart, end);
    std::vector<std::byte> chunk(kChunkSectors * kSectorSize);
    for (std::uint64_t at = context.rangeStart; at < end; at += kChunkSectors) {
        if (context.stop) {
            stopped = true;
            return volumes;
        }
        context.progress.setPosition(at);
        const auto sectors = static_cast<std::uint32_t>(std::min(kChunkSectors, end - at));
        std::fill(chunk.begin(), chunk.end(), std::byte{0});
        reader.readSectors(at, sectors, chunk.data()); // the end of the medium reads short: zeros remain
        for (std::uint32_t i = 0; i < sectors; ++i) {
            const ByteSpan sector = ByteSpan(chunk).subspan(std::size_t{i} * kSectorSize, kSectorSize);
            if (!isExfatBootSector(sector)) {
                noteLandmarks(sector, at + i, marks);
            } else if (!withinBootRegions(volumes, at + i)) {
                if (auto found = volumeAt(reader, at + i))
                    volumes.push_back(*found);
            }
        }
    }
    context.progress.setPosition(end);
    return volumes;
}

std::string unsettledLayoutMessage(std::uint64_t rootSector, const std::vector<VolumeParameters>& layouts) {
    std::string sizes;
    for (const VolumeParameters& p : layouts)
        sizes += (sizes.empty() ? "" : " or ") + std::to_string(p.SPC * kSectorSize / 1024) + " KB";
    return "The exFAT volume whose root folder is at sector " + std::to_string(rootSector) +
           " may have clusters of " + sizes +
           "; its folders are left out rather than read with a wrong guess.";
}

// The volumes whose boot regions are gone: one per root directory that lies in no volume found by its boot
// region and whose tables fix one layout. Two roots giving the same layout are one volume. A root whose
// tables allow more than one layout gives none, and is told to the user: a wrong guess would list
// another volume's or another file's clusters as its folders.
std::vector<FoundVolume> inferredVolumes(OnDemandReader& reader, const Landmarks& marks,
                                         const std::vector<FoundVolume>& booted, Prompter& prompter) {
    std::vector<FoundVolume> volumes;
    for (const RootCandidate& root : marks.roots) {
        const bool inBooted = std::any_of(booted.begin(), booted.end(), [&](const FoundVolume& v) {
            return root.sector >= v.first && root.sector < v.end;
        });
        if (inBooted)
            continue;
        std::vector<VolumeParameters> layouts = possibleLayouts(root, marks);
        std::erase_if(layouts,
                      [&](const VolumeParameters& p) { return !bitmapMarksItsTables(reader, p, root); });
        if (layouts.size() > 1) {
            prompter.inform(unsettledLayoutMessage(root.sector, layouts));
            continue;
        }
        if (layouts.empty())
            continue;
        const VolumeParameters& params = layouts.front();
        const bool known = std::any_of(volumes.begin(), volumes.end(), [&](const FoundVolume& v) {
            return v.params.Cluster0Start == params.Cluster0Start && v.params.SPC == params.SPC;
        });
        if (!known) {
            const std::uint64_t heap = params.Cluster0Start + 2 * std::uint64_t{params.SPC};
            volumes.push_back({params, heap, 0, true, 0, root.sector});
        }
    }
    return volumes;
}

// Gives each inferred volume the FAT found nearest before its heap, though never one before the volume in
// front of it ends, and makes it end where the next volume begins (or the medium ends).
void settleInferredVolumes(std::vector<FoundVolume>& volumes, const Landmarks& marks,
                           std::uint64_t mediumEnd) {
    std::uint64_t previousEnd = 0;
    for (FoundVolume& volume : volumes) {
        if (volume.inferred) {
            VolumeParameters& p = volume.params;
            const std::uint64_t heap = volume.first;
            for (std::uint64_t fat : marks.fatStarts)
                if (fat >= previousEnd && fat < heap && fat <= std::numeric_limits<std::uint32_t>::max()) {
                    p.firstFAT = static_cast<std::uint32_t>(fat);
                    p.SPF = static_cast<std::uint32_t>(
                        std::min<std::uint64_t>(heap - fat, std::numeric_limits<std::uint32_t>::max()));
                    volume.first = fat;
                }
        }
        previousEnd = volume.inferred ? volume.rootSector + 1 : volume.end;
    }
    for (std::size_t i = 0; i < volumes.size(); ++i)
        if (volumes[i].inferred)
            volumes[i].end = i + 1 < volumes.size() ? volumes[i + 1].first : mediumEnd;
}

std::uint64_t mediumEnd(const DeepSearchContext& context) {
    return MediumSectors(context.devices, context.devicePath)
        .value_or(std::numeric_limits<std::uint64_t>::max());
}

// Every volume of the range in the order they lie.
std::vector<FoundVolume> findVolumes(DeepSearchContext& context, bool& stopped) {
    OnDemandReader reader(context.devices, context.devicePath);
    Landmarks marks;
    std::vector<FoundVolume> volumes = findBootedVolumes(context, reader, marks, stopped);
    for (FoundVolume& volume : inferredVolumes(reader, marks, volumes, context.prompter))
        volumes.push_back(volume);
    std::sort(volumes.begin(), volumes.end(),
              [](const FoundVolume& a, const FoundVolume& b) { return a.first < b.first; });
    settleInferredVolumes(volumes, marks, mediumEnd(context));
    return volumes;
}

std::string text(std::uint64_t value) {
    return std::to_string(value);
}

// The volume as a row of VolumeParamTable, from which the listing and the save load it again; its end is
// kept as the total-sectors cell.
std::vector<std::string> volumeRow(const FoundVolume& volume) {
    const VolumeParameters& p = volume.params;
    return {text(volume.inferred ? 0 : volume.first),
            text(p.SPF),
            text(p.SPC),
            "0",
            text(p.RootStartSec),
            text(p.ReserveSecStart),
            text(p.Cluster0Start),
            text(p.firstFAT),
            text(p.secondFAT),
            text(volume.end),
            std::string(fileSystemText(FileSystemKind::exFAT)),
            ""};
}

// The end of the volume whose row is current, as its row keeps it.
std::uint64_t currentVolumeEnd(const DeepSearchContext& context) {
    const TextTable& rows = context.tables.VolumeParamTable;
    const std::uint64_t row = context.deep.currentVolume;
    if (row == 0 || row > rows.rowCount())
        return mediumEnd(context);
    const std::uint64_t end = cellValue(rows.cell(row - 1, volume_row::TotalSectors));
    return end == 0 ? mediumEnd(context) : end;
}

exfat::ExfatVolume currentExfatVolume(const DeepSearchContext& context, std::uint64_t end) {
    return exfat::ExfatVolume(context.devices, context.devicePath,
                              exfat::ExfatGeometryOf(context.volumes.volumeParameters, end));
}

// Walks one volume into a tree of its own, its folders carrying its Cluster0Start, and joins it to the
// session's tree.
exfat::ExfatScanOutcome buildVolumeFolders(DeepSearchContext& context, std::uint64_t& orphanNames,
                                           TreeItem& miscellaneous) {
    ScanTables volumeTables;
    TextTable& rows = volumeTables.FoundFolderTable;
    exfat::ExfatVolume volume = currentExfatVolume(context, currentVolumeEnd(context));
    const exfat::ExfatScanOutcome scan =
        exfat::ScanExfatVolume(volume, rows, context.progress, context.stop, orphanNames);
    orphanNames += scan.orphanFolders;
    const std::string cluster0Start = text(context.volumes.volumeParameters.Cluster0Start);
    for (std::size_t row = 0; row < rows.rowCount(); ++row)
        if (rows.cell(row, found_folder::Self) != std::to_string(kMiscellaneousSelf))
            rows.setCell(row, found_folder::Cluster0Start, cluster0Start);
    FolderModel volumeModel;
    volumeModel.nextDirNumber = context.folders.nextDirNumber;
    volumeModel.tree.ensureRoot();
    FolderTreeBuilder(volumeModel, volumeTables, &context.progress).BuildTree(kFatRootParent);
    context.folders.nextDirNumber = volumeModel.nextDirNumber;
    GraftVolumeTree(volumeModel, context.folders, context.tables, miscellaneous);
    return scan;
}

} // namespace

DeepSearchOutcome RunDeepExfatSearch(DeepSearchContext& context) {
    DeepSearchOutcome outcome;
    context.folders.tree.ensureRoot();
    const std::vector<FoundVolume> volumes = findVolumes(context, outcome.stopped);
    if (volumes.empty()) {
        context.volumes.volumeParameters = context.volumes.computedParameters;
        outcome.nothingFound = !outcome.stopped;
        return outcome;
    }
    for (const FoundVolume& volume : volumes)
        context.tables.VolumeParamTable.appendRow(volumeRow(volume));
    context.deep.VolumeCount = volumes.size();
    DeepFatVolumes selection(context.tables, context.volumes, context.deep);
    std::uint64_t orphanNames = 0;
    TreeItem miscellaneous = kNoTreeItem;
    for (std::uint64_t v = 1; v <= volumes.size() && !context.stop; ++v) {
        selection.LoadVolumeRow(v);
        outcome.stopped = buildVolumeFolders(context, orphanNames, miscellaneous).stopped || outcome.stopped;
    }
    outcome.stopped = outcome.stopped || context.stop;
    FolderModel& model = context.folders;
    model.tree.setExpanded(model.tree.root(), true);
    model.tree.sortChildrenByText(model.tree.root());
    selection.LoadVolumeRow(1);
    return outcome;
}

std::unique_ptr<FolderFileWalker> DeepExfatFolderWalker(DeepSearchContext& context) {
    if (context.deep.VolumeCount > 0)
        return std::make_unique<DeepVolumesFolderWalker>(context, [&context] {
            return std::make_unique<exfat::ExfatFolderWalker>(
                currentExfatVolume(context, currentVolumeEnd(context)), context.folders,
                context.volumes.volumeParameters.Cluster0Start);
        });
    // A recovery log of an earlier version keeps one volume in the working parameters, and no volume rows.
    if (context.volumes.partType != FileSystemKind::exFAT)
        return nullptr;
    return std::make_unique<exfat::ExfatFolderWalker>(currentExfatVolume(context, mediumEnd(context)),
                                                      context.folders);
}

} // namespace salvora::deep
