// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/deep/deep_exfat.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "base/saturating.h"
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
    std::uint64_t end = 0;   // the sector after it; an inferred volume ends where the next one begins, if not
                             // before (its bitmap has a bit for every cluster)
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
// Landmarks of one kind noted outside the volumes found by their boot regions, at most: a medium made of
// copies of one must not exhaust the memory.
constexpr std::size_t kMostNotedLandmarks = 1024 * 1024;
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

// An entry set whose checksum holds, found wherever it lies.
struct LooseSet {
    std::uint64_t sector = 0; // where it begins
    std::uint32_t firstCluster = 0;
    std::uint64_t dataLength = 0;
    bool directory = false;
    bool deleted = false;
};

// What a volume without a boot region leaves to go by.
struct Landmarks {
    std::vector<RootCandidate> roots;
    std::vector<std::uint64_t> upcaseData; // sectors where up-case table data begin
    std::vector<std::uint64_t> fatStarts;  // sectors where a FAT begins
    std::vector<LooseSet> sets;
    std::vector<std::uint64_t> setStarts; // sectors whose first slot begins a set: where directory clusters
                                          // may begin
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

template <typename T> void noteAtMost(std::vector<T>& noted, const T& landmark) {
    if (noted.size() < kMostNotedLandmarks)
        noted.push_back(landmark);
}

// The sets that begin in the sector at the start of bytes (a set may reach into the bytes after it).
void noteSets(ByteSpan bytes, std::uint64_t number, Landmarks& marks) {
    static const exfat::UpcaseTable kAsciiUpcase;
    for (std::size_t slot = 0; slot < kSectorSize / exfat::kEntrySize; ++slot) {
        const std::size_t offset = slot * exfat::kEntrySize;
        if ((le8(bytes, offset) & ~exfat::entry_type::InUse) !=
                (exfat::entry_type::File & ~exfat::entry_type::InUse) ||
            offset + exfat::kEntrySize >= bytes.size() ||
            (le8(bytes, offset + exfat::kEntrySize) & ~exfat::entry_type::InUse) !=
                (exfat::entry_type::StreamExtension & ~exfat::entry_type::InUse))
            continue;
        const std::optional<exfat::FileEntrySet> set = exfat::parseEntrySet(bytes, slot, kAsciiUpcase);
        if (!set || !set->checksumValid)
            continue;
        if (slot == 0)
            noteAtMost(marks.setStarts, number);
        noteAtMost(marks.sets, {number, set->firstCluster, set->dataLength, set->directory(), set->deleted});
    }
}

// What the sector at the start of rest tells; rest runs on to the end of the chunk read.
void noteLandmarks(ByteSpan rest, std::uint64_t number, Landmarks& marks) {
    const ByteSpan sector = rest.first(kSectorSize);
    if (startsWith(sector, kFatStart))
        noteAtMost(marks.fatStarts, number);
    else if (startsWith(sector, kUpcaseDataStart))
        noteAtMost(marks.upcaseData, number);
    else if (auto root = rootCandidate(sector, number))
        noteAtMost(marks.roots, *root);
    else
        noteSets(rest, number, marks);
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

bool inVolume(const std::vector<FoundVolume>& volumes, std::uint64_t sector) {
    return std::any_of(volumes.begin(), volumes.end(),
                       [&](const FoundVolume& v) { return sector >= v.first && sector < v.end; });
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
    context.progress.setRange(context.rangeStart, end);
    context.progress.setTotalText(sectorsScannedText(end));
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
                if (!inVolume(volumes, at + i))
                    noteLandmarks(ByteSpan(chunk).subspan(std::size_t{i} * kSectorSize,
                                                          std::size_t{sectors - i} * kSectorSize),
                                  at + i, marks);
            } else if (!withinBootRegions(volumes, at + i)) {
                if (auto found = volumeAt(reader, at + i))
                    volumes.push_back(*found);
            }
        }
    }
    context.progress.setPosition(end);
    return volumes;
}

std::string clusterSizeText(std::uint32_t sectorsPerCluster) {
    const std::uint64_t bytes = std::uint64_t{sectorsPerCluster} * kSectorSize;
    return bytes < 1024 ? std::to_string(bytes) + " bytes" : std::to_string(bytes / 1024) + " KB";
}

std::string unsettledLayoutMessage(std::uint64_t rootSector, const std::vector<VolumeParameters>& layouts) {
    std::string sizes;
    for (const VolumeParameters& p : layouts)
        sizes += (sizes.empty() ? "" : " or ") + clusterSizeText(p.SPC);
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
            // The heap has no more clusters than the bitmap has bits.
            const std::uint64_t heap = params.Cluster0Start + 2 * std::uint64_t{params.SPC};
            const std::uint64_t end =
                saturatingAdd(heap, saturatingMultiply(saturatingMultiply(root.bitmapBytes, 8), params.SPC));
            volumes.push_back({params, heap, end, true, 0, root.sector});
        }
    }
    return volumes;
}

// Directories whose first clusters are paired with sectors where directories may begin: enough to outvote
// chance pairings, few enough to pair quickly; and the most pairings made for one cluster size.
constexpr std::size_t kMostPairedFolders = 64;
constexpr std::size_t kFewestPairedFolders = 8;
constexpr std::size_t kMostPairings = 4 * 1024 * 1024;
// A layout for a volume without a root places at least this many folders where a directory begins.
constexpr std::uint64_t kFewestPairings = 2;
// Layouts checked against the allocation bitmap, those placing the most folders first.
constexpr std::size_t kMostCheckedLayouts = 8;
// Live entries whose clusters the bitmap is checked for: at least this many, below this cluster.
constexpr std::size_t kFewestCheckedEntries = 2;
constexpr std::uint32_t kMostCheckedCluster = 1u << 22; // half a megabyte of bitmap

// The cluster sizes every folder's length is a whole number of.
std::vector<std::uint32_t> sectorsPerClusterOfFolders(const std::vector<LooseSet>& sets) {
    std::vector<std::uint32_t> sizes;
    for (unsigned shift = 0; shift <= kLargestClusterShift; ++shift) {
        const std::uint64_t clusterBytes = std::uint64_t{kSectorSize} << shift;
        const bool fits = std::all_of(sets.begin(), sets.end(), [&](const LooseSet& set) {
            return !set.directory || set.dataLength % clusterBytes == 0;
        });
        if (fits)
            sizes.push_back(static_cast<std::uint32_t>(clusterBytes / kSectorSize));
    }
    return sizes;
}

// At most `most` of the values, spread evenly over them.
template <typename T> std::vector<T> evenlySpread(const std::vector<T>& values, std::size_t most) {
    if (values.size() <= most)
        return values;
    std::vector<T> spread;
    spread.reserve(most);
    for (std::size_t i = 0; i < most; ++i)
        spread.push_back(values[i * values.size() / most]);
    return spread;
}

// A layout and how many folders it places on sectors where a directory may begin.
struct Placement {
    VolumeParameters params;
    std::uint64_t pairings = 0;
};

// The layouts that pairing folders' first clusters with the sectors where directories may begin suggests:
// for a cluster size, the folder at cluster c found at sector X puts cluster 0 at X - c x size. The true
// layout gains a pairing from every folder found; chance pairings scatter.
std::vector<Placement> pairedPlacements(const std::vector<std::uint64_t>& allStarts,
                                        const std::vector<LooseSet>& sets) {
    std::vector<std::uint32_t> folders;
    for (const LooseSet& set : sets)
        if (set.directory && set.firstCluster >= exfat::kFirstCluster && set.dataLength > 0)
            folders.push_back(set.firstCluster);
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    // Fewer folders, and at worst fewer starts, when directories begin on very many sectors: the pairings
    // stay within bounds.
    const std::vector<std::uint64_t> starts = evenlySpread(allStarts, kMostPairings / kFewestPairedFolders);
    const std::size_t most = std::clamp<std::size_t>(kMostPairings / std::max<std::size_t>(starts.size(), 1),
                                                     kFewestPairedFolders, kMostPairedFolders);
    folders = evenlySpread(folders, most);
    std::vector<Placement> placements;
    std::vector<std::uint64_t> cluster0s; // one for every pairing of a folder with a start
    for (std::uint32_t spc : sectorsPerClusterOfFolders(sets)) {
        cluster0s.clear();
        for (std::uint64_t start : starts)
            for (std::uint32_t cluster : folders)
                if (std::uint64_t{cluster} * spc <= start)
                    cluster0s.push_back(start - std::uint64_t{cluster} * spc);
        std::sort(cluster0s.begin(), cluster0s.end());
        for (auto run = cluster0s.begin(); run != cluster0s.end();) {
            const auto next = std::upper_bound(run, cluster0s.end(), *run);
            const auto count = static_cast<std::uint64_t>(next - run);
            if (count >= kFewestPairings) {
                VolumeParameters p;
                p.SPC = spc;
                p.Cluster0Start = *run;
                placements.push_back({p, count});
            }
            run = next;
        }
    }
    std::sort(placements.begin(), placements.end(), [](const Placement& a, const Placement& b) {
        return a.pairings != b.pairings ? a.pairings > b.pairings : a.params.SPC < b.params.SPC;
    });
    if (placements.size() > kMostCheckedLayouts)
        placements.resize(kMostCheckedLayouts);
    return placements;
}

// Whether the allocation bitmap, read at cluster 2 where every format puts it, marks itself and nine in ten
// of the live entries' first clusters allocated. Under a wrong layout its place holds other data.
bool bitmapMarksLiveEntries(OnDemandReader& reader, const VolumeParameters& layout,
                            const std::vector<LooseSet>& sets) {
    std::uint32_t highest = exfat::kFirstCluster;
    for (const LooseSet& set : sets)
        if (!set.deleted && set.firstCluster < kMostCheckedCluster)
            highest = std::max(highest, set.firstCluster);
    std::vector<std::byte> bitmap(((highest - exfat::kFirstCluster) / 8 / kSectorSize + 1) * kSectorSize);
    if (!reader.readSectors(layout.Cluster0Start + 2 * std::uint64_t{layout.SPC},
                            static_cast<std::uint32_t>(bitmap.size() / kSectorSize), bitmap.data()))
        return false;
    const auto allocated = [&](std::uint32_t cluster) {
        const std::uint32_t bit = cluster - exfat::kFirstCluster;
        return (std::to_integer<unsigned>(bitmap[bit / 8]) >> (bit % 8) & 1) != 0;
    };
    std::size_t checked = 0, marked = 0;
    for (const LooseSet& set : sets)
        if (!set.deleted && set.firstCluster >= exfat::kFirstCluster && set.firstCluster <= highest) {
            ++checked;
            marked += allocated(set.firstCluster) ? 1 : 0;
        }
    return allocated(exfat::kFirstCluster) && checked >= kFewestCheckedEntries && marked * 10 >= checked * 9;
}

// fitting: the layouts that fit the folders and the bitmap; none when too few folders name each other to
// suggest one.
std::string unplacedFoldersMessage(std::uint64_t sector,
                                   const std::optional<std::vector<Placement>>& fitting) {
    std::string text = "The exFAT folders found from sector " + std::to_string(sector) +
                       " on have lost their boot sector and root folder, and ";
    if (!fitting)
        return text + "too few of them name each other to tell their cluster size; they are left out rather "
                      "than read with a wrong guess.";
    const std::vector<Placement>& placements = *fitting;
    if (placements.empty())
        return text + "the allocation bitmap confirms no cluster size for them; they are left out rather "
                      "than read with a wrong guess.";
    std::string sizes;
    for (const Placement& p : placements)
        sizes += (sizes.empty() ? "" : " or ") + clusterSizeText(p.params.SPC) + " from sector " +
                 std::to_string(p.params.Cluster0Start + 2 * std::uint64_t{p.params.SPC});
    return text + "their clusters may be of " + sizes +
           "; they are left out rather than read with a wrong guess.";
}

// The volumes whose boot regions and root directories are both gone, at most one between two volumes found
// otherwise: the layout that places the folders found there on sectors where directories begin, and under
// which the allocation bitmap marks the live entries' clusters. A layout the folders and the bitmap cannot
// settle gives no volume, and the user is told.
std::vector<FoundVolume> rootlessVolumes(OnDemandReader& reader, const Landmarks& marks,
                                         const std::vector<FoundVolume>& known, Prompter& prompter) {
    std::vector<std::uint64_t> bounds{0};
    for (const FoundVolume& volume : known)
        bounds.insert(bounds.end(), {volume.first, volume.end});
    bounds.push_back(std::numeric_limits<std::uint64_t>::max());
    std::vector<FoundVolume> found;
    for (std::size_t gap = 0; gap + 1 < bounds.size(); gap += 2) {
        const auto inGap = [&](std::uint64_t sector) {
            return sector >= bounds[gap] && sector < bounds[gap + 1] && !inVolume(known, sector);
        };
        std::vector<std::uint64_t> starts;
        std::copy_if(marks.setStarts.begin(), marks.setStarts.end(), std::back_inserter(starts), inGap);
        std::vector<LooseSet> sets;
        std::copy_if(marks.sets.begin(), marks.sets.end(), std::back_inserter(sets),
                     [&](const LooseSet& set) { return inGap(set.sector); });
        std::vector<Placement> placements = pairedPlacements(starts, sets);
        if (placements.empty()) {
            if (starts.size() >= kFewestPairings)
                prompter.inform(unplacedFoldersMessage(starts.front(), std::nullopt));
            continue;
        }
        std::erase_if(placements,
                      [&](const Placement& p) { return !bitmapMarksLiveEntries(reader, p.params, sets); });
        if (placements.size() != 1) {
            prompter.inform(unplacedFoldersMessage(starts.front(), placements));
            continue;
        }
        const VolumeParameters& params = placements.front().params;
        found.push_back({params, params.Cluster0Start + 2 * std::uint64_t{params.SPC},
                         std::numeric_limits<std::uint64_t>::max(), true, 0, 0});
    }
    return found;
}

// Gives each inferred volume the FAT found nearest before its heap, though never one before the volume in
// front of it ends, and makes it end where the next volume begins (or the medium ends) if not before.
void settleInferredVolumes(std::vector<FoundVolume>& volumes, const Landmarks& marks,
                           std::uint64_t mediumEnd) {
    std::uint64_t previousEnd = 0;
    for (FoundVolume& volume : volumes) {
        VolumeParameters& p = volume.params;
        const std::uint64_t heap = p.Cluster0Start + 2 * std::uint64_t{p.SPC};
        if (volume.inferred) {
            for (std::uint64_t fat : marks.fatStarts)
                if (fat >= previousEnd && fat < heap && fat <= std::numeric_limits<std::uint32_t>::max()) {
                    p.firstFAT = static_cast<std::uint32_t>(fat);
                    p.SPF = static_cast<std::uint32_t>(
                        std::min<std::uint64_t>(heap - fat, std::numeric_limits<std::uint32_t>::max()));
                    volume.first = fat;
                }
        }
        previousEnd = volume.inferred ? std::max(heap, volume.rootSector) + 1 : volume.end;
    }
    for (std::size_t i = 0; i < volumes.size(); ++i)
        if (volumes[i].inferred)
            volumes[i].end =
                std::min(volumes[i].end, i + 1 < volumes.size() ? volumes[i + 1].first : mediumEnd);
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
    const std::vector<FoundVolume> rootless = rootlessVolumes(reader, marks, volumes, context.prompter);
    if (rootless.empty())
        return volumes;
    volumes.insert(volumes.end(), rootless.begin(), rootless.end());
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
