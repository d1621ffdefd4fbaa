// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/partition_search.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "base/text.h"
#include "storage/sector_reader.h"
#include "volumes/boot_sector.h"
#include "volumes/exfat_boot.h"
#include "volumes/partition_table.h"
#include "volumes/volume_parameters.h"

namespace salvora {
namespace {

using Sector = std::array<std::byte, kSectorSize>;

constexpr std::uint32_t kSearchHeads = 255;
constexpr std::uint32_t kSearchSectorsPerTrack = 63;
// Partitioning tools of the last fifteen years start a partition on a 1 MiB boundary (or a larger power of
// two: SD cards come with 4, 8 or 16 MiB), which the cylinder layout rarely meets.
constexpr std::uint64_t kAlignment = 2048;
// A FAT32 volume keeps a copy of its boot sector six sectors in; NTFS keeps one in its last sector.
constexpr std::uint64_t kFat32BackupOffset = 6;
// The sectors read at a boundary B: B - 1 (the last sector of a volume that ends there) to B + 6.
// An exFAT volume's backup boot sector follows its twelve-sector boot region.
constexpr std::uint64_t kExfatBackupOffset = kExfatBootRegionSectors;
constexpr std::size_t kBoundarySectors = 1 + kExfatBackupOffset + 1;

std::uint32_t clampTo32(std::uint64_t value) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

std::uint64_t perCylinderOf(const SearchGeometry& g) {
    return std::uint64_t{g.heads} * g.sectorsPerTrack;
}

// Reads one sector through the walk's handle into a cleared buffer; false when the read failed. A sector
// past the end of the medium reads short and so carries no signature.
bool readSearchSector(DeviceHandle& handle, std::uint64_t sector, Sector& out) {
    out.fill(std::byte{0});
    handle.seek(sector);
    std::size_t got = 0;
    return handle.read(out.data(), out.size(), got);
}

// Whether a volume may start at sector s: on an aligned boundary or where the cylinder search looks.
bool plausibleStart(std::uint64_t s) {
    constexpr std::uint64_t kCylinderSectors = std::uint64_t{kSearchHeads} * kSearchSectorsPerTrack;
    return s % kAlignment == 0 || s % kCylinderSectors == 0 || s % kCylinderSectors == kSearchSectorsPerTrack;
}

// The NTFS volume whose backup boot sector lies at sector at: it starts the size it gives before it (NTFS
// counts its sectors without the backup), at a place a volume may start.
std::optional<FoundPartition> recogniseNtfsBackup(ByteSpan sector, std::uint64_t at) {
    auto found = RecognisePartitionBootSector(sector, 0);
    if (!found || found->fileSystem != FileSystemKind::NTFS || found->end > at ||
        !plausibleStart(at - found->end))
        return std::nullopt;
    return FoundPartition{found->fileSystem, at - found->end, at};
}

// The volume that starts at the aligned boundary B, from its boot sector, or, when that is gone, from the
// FAT32 backup six sectors in or the exFAT backup twelve sectors in (512-byte sectors); and the NTFS volume
// that ends just before B, from its backup boot sector.
std::vector<FoundPartition> probeBoundary(DeviceHandle& handle, std::uint64_t boundary) {
    std::array<std::byte, kBoundarySectors * kSectorSize> buffer{};
    const std::uint64_t first = boundary == 0 ? 0 : boundary - 1;
    handle.seek(first);
    std::size_t got = 0;
    if (!handle.read(buffer.data(), buffer.size(), got))
        return {};
    const auto sectorAt = [&](std::uint64_t sector) {
        return ByteSpan(buffer.data() + (sector - first) * kSectorSize, kSectorSize);
    };
    std::vector<FoundPartition> finds;
    if (boundary > 0)
        if (auto ntfs = recogniseNtfsBackup(sectorAt(boundary - 1), boundary - 1))
            finds.push_back(*ntfs);
    if (auto primary = RecognisePartitionBootSector(sectorAt(boundary), boundary)) {
        finds.push_back(*primary);
    } else if (auto backup = RecognisePartitionBootSector(sectorAt(boundary + kFat32BackupOffset), boundary);
               backup && backup->fileSystem == FileSystemKind::FAT32) {
        finds.push_back(*backup);
    } else if (auto exfatBackup =
                   RecognisePartitionBootSector(sectorAt(boundary + kExfatBackupOffset), boundary);
               exfatBackup && exfatBackup->fileSystem == FileSystemKind::exFAT) {
        finds.push_back(*exfatBackup);
    }
    return finds;
}

// The NTFS volume that reaches the disk's last sector, where its backup boot sector then lies.
std::optional<FoundPartition> probeDiskEnd(DeviceHandle& handle, std::uint64_t totalSectors) {
    Sector sector;
    if (totalSectors == 0 || !readSearchSector(handle, totalSectors - 1, sector))
        return std::nullopt;
    return recogniseNtfsBackup(sector, totalSectors - 1);
}

// Every volume that starts in cylinder i: at head 1 or, failing that, head 0 of the cylinder, and at the
// cylinder's 2048-sector boundaries; on the last cylinder also the one whose backup boot sector is the
// disk's last sector. In the order of their first sectors.
std::vector<FoundPartition> findsOfCylinder(DeviceHandle& handle, const SearchGeometry& g, std::uint32_t i,
                                            std::uint64_t totalSectors) {
    std::vector<FoundPartition> finds;
    Sector sector;
    const std::uint64_t cylinderStart = std::uint64_t{i} * perCylinderOf(g);
    std::uint64_t at = cylinderStart + g.sectorsPerTrack; // head 1
    bool signature = readSearchSector(handle, at, sector) && hasBootSignature(sector);
    if (!signature) {
        at = cylinderStart; // head 0
        signature = readSearchSector(handle, at, sector) && hasBootSignature(sector);
    }
    if (signature)
        if (auto found = RecognisePartitionBootSector(sector, at))
            finds.push_back(*found);

    // A disk larger than its geometry says is searched to its end in the last cylinder.
    const bool lastCylinder = i + 1 == g.cylinders;
    std::uint64_t cylinderEnd = cylinderStart + perCylinderOf(g);
    if (lastCylinder)
        cylinderEnd = std::max(cylinderEnd, totalSectors);
    if (totalSectors > 0)
        cylinderEnd = std::min(cylinderEnd, totalSectors);
    for (std::uint64_t boundary = (cylinderStart + kAlignment - 1) / kAlignment * kAlignment;
         boundary < cylinderEnd; boundary += kAlignment) {
        const std::vector<FoundPartition> more = probeBoundary(handle, boundary);
        finds.insert(finds.end(), more.begin(), more.end());
    }
    if (lastCylinder)
        if (auto found = probeDiskEnd(handle, totalSectors))
            finds.push_back(*found);
    std::stable_sort(finds.begin(), finds.end(),
                     [](const FoundPartition& a, const FoundPartition& b) { return a.start < b.start; });
    return finds;
}

PartitionList& partitionListOf(PartitionSearchContext& context) {
    return context.volumes.partitionLists[static_cast<std::size_t>(context.disk)];
}

// A volume is already listed when a row of the same file system starts at its first sector and reaches at
// least as far. A partition table entry is often longer than the volume made in it (mkfs.fat rounds the
// volume down; NTFS leaves its last sector, the backup boot sector, out of its count), so a row from the
// table covers the volume its boot sector describes; a search find matches itself exactly.
bool sameVolume(const PartitionRow& row, const FoundPartition& found) {
    return row.start == found.start && row.fileSystem == found.fileSystem && found.end <= row.end;
}

bool alreadyListed(const PartitionList& list, const FoundPartition& found) {
    for (int i = 0; i < list.count && i < kMaxPartitions; ++i) {
        const PartitionRow& row = list.rows[static_cast<std::size_t>(i)];
        if (sameVolume(row, found))
            return true;
    }
    return false;
}

void recordFind(PartitionSearchContext& context, const FoundPartition& found) {
    PartitionList& list = partitionListOf(context);
    const int number = static_cast<int>(context.tree.node(context.diskNode).children.size()) + 1;
    PartitionRow& row = list.rows[static_cast<std::size_t>(list.count)];
    row.fileSystem = found.fileSystem;
    row.start = found.start;
    row.end = found.end;
    row.index = list.count;
    row.node = AddPartitionNode(&context.tree, partitionLabel(number, found.fileSystem), context.diskNode);
    if (row.node != context.diskNode)
        context.tree.setTextColour(row.node, kFoundPartitionColour);
    context.tree.expand(context.diskNode);
    ++list.count;
    ++context.state.PartitionsFound;
}

void computeAutomaticFind(PartitionSearchContext& context, const FoundPartition& found);

// Records the finds of one cylinder in order, each once. False when the walk has to end: the automatic
// search took its find, or the list is full.
bool recordFinds(PartitionSearchContext& context, const std::vector<FoundPartition>& finds) {
    for (const FoundPartition& found : finds) {
        if (alreadyListed(partitionListOf(context), found))
            continue;
        if (context.state.AutoSearch) {
            computeAutomaticFind(context, found);
            return false;
        }
        if (partitionListOf(context).full())
            return false; // the list holds no more
        recordFind(context, found);
    }
    return true;
}

// The automatic search: the find becomes the selection, and its parameters are computed while the hook
// that started the search is set aside, so a find whose boot sectors fail again cannot start another search.
void computeAutomaticFind(PartitionSearchContext& context, const FoundPartition& found) {
    VolumeState& volumes = context.volumes;
    volumes.selectedVolume.devicePath = volumes.diskPathTable[static_cast<std::size_t>(context.disk)];
    volumes.selectedVolume.fileSystem = found.fileSystem;
    volumes.selectedVolume.start = found.start;
    volumes.selectedVolume.end = found.end;
    auto hook = std::exchange(volumes.automaticPartitionSearch, nullptr);
    context.state.AutoSearchResult = ComputeVolumeParameters(volumes, context.devices);
    volumes.automaticPartitionSearch = std::move(hook);
}

std::vector<PanelRow> firstPartitionPanel(int disk, const PartitionRow& row, SearchMode mode) {
    return PartitionPanel(disk, row, searchModeName(mode));
}

// Offers the whole disk as partition 1 when the search left it without any.
NodeId offerWholeDisk(PartitionSearchContext& context) {
    PartitionList& list = partitionListOf(context);
    PartitionRow& row = list.rows[0];
    row.fileSystem = GuessFileSystemBySize(0, context.totalSectors);
    row.start = 0;
    row.end = context.totalSectors;
    row.index = 0;
    const std::string label = row.fileSystem == FileSystemKind::Unknown ? std::string(kUnknownPartitionLabel)
                                                                        : partitionLabel(1, row.fileSystem);
    row.node = AddPartitionNode(&context.tree, label, context.diskNode);
    list.count = 1;
    context.tree.expand(context.diskNode);
    ++context.state.PartitionsFound;
    return row.node;
}

} // namespace

SearchGeometry NormaliseSearchGeometry(SearchGeometry g, std::uint64_t totalSectors) {
    constexpr std::uint64_t kCylinderSectors = std::uint64_t{kSearchHeads} * kSearchSectorsPerTrack;
    const std::uint64_t perCylinder = std::uint64_t{g.heads} * g.sectorsPerTrack;
    // Every cylinder the disk's sectors reach, a partial last one included.
    const std::uint64_t fitting = totalSectors / kCylinderSectors + 1;
    if (perCylinder == 0) {
        // No geometry at all: the disk's size decides.
        return {clampTo32(fitting), kSearchHeads, kSearchSectorsPerTrack};
    }
    if (g.sectorsPerTrack != kSearchSectorsPerTrack) {
        g.cylinders = clampTo32(perCylinder * g.cylinders / kCylinderSectors);
        g.heads = kSearchHeads;
        g.sectorsPerTrack = kSearchSectorsPerTrack;
    }
    // Never more cylinders than the disk's sectors fill.
    g.cylinders = clampTo32(std::min<std::uint64_t>(g.cylinders, totalSectors / perCylinderOf(g) + 1));
    return g;
}

SearchGeometry searchGeometryOf(const DiskRecord& disk) {
    return {clampTo32(trimmedDecimalToUint64(disk.cylinders)),
            clampTo32(trimmedDecimalToUint64(disk.tracksPerCylinder)),
            clampTo32(trimmedDecimalToUint64(disk.sectorsPerTrack))};
}

std::optional<FoundPartition> RecognisePartitionBootSector(ByteSpan sector, std::uint64_t at) {
    if (!hasBootSignature(sector))
        return std::nullopt;
    FoundPartition found;
    std::uint64_t size = 0;
    if (const std::optional<ExfatBootSector> exfat = parseExfatBootSector(sector)) {
        found.fileSystem = FileSystemKind::exFAT;
        size = exfat->volumeLength512();
    } else if (bytesEqual(sector, 0x55, "32") || bytesEqual(sector, 0x39, "16")) {
        found.fileSystem = bytesEqual(sector, 0x55, "32") ? FileSystemKind::FAT32 : FileSystemKind::FAT16;
        // A FAT volume below 65536 sectors keeps its size in the 16-bit field and 0 in the 32-bit one.
        size = le32(sector, 0x20);
        if (size == 0)
            size = le16(sector, 0x13);
    } else if (bytesEqual(sector, 3, "NTFS")) {
        found.fileSystem = FileSystemKind::NTFS;
        size = le32(sector, 0x28);
    } else {
        return std::nullopt;
    }
    // Sizes are unsigned: a volume of 2^31 sectors or more is a large volume, not one that ends before it
    // begins. A size of 0 describes no volume.
    if (size == 0)
        return std::nullopt;
    found.start = at;
    found.end = at + size;
    return found;
}

void SearchDiskForPartitions(PartitionSearchContext& context) {
    context.state.SearchInProgress = true;
    if (context.disk < 0 || context.disk >= kMaxDisks || !context.tree.contains(context.diskNode))
        return;
    const std::size_t nodesAtStart = context.tree.node(context.diskNode).children.size();
    const SearchGeometry g = NormaliseSearchGeometry(context.geometry, context.totalSectors);

    DeviceHandle handle;
    const bool opened =
        handle.open(context.devices, context.volumes.diskPathTable[static_cast<std::size_t>(context.disk)]);
    context.progress.setRange(0, g.cylinders);
    context.progress.setTotalText(" / " + std::to_string(g.cylinders) + " reading");

    for (std::uint32_t i = 0; opened && i < g.cylinders; ++i) {
        if (context.stop)
            break;
        context.progress.setPosition(i);
        const std::vector<FoundPartition> finds = findsOfCylinder(handle, g, i, context.totalSectors);
        if (finds.empty())
            continue;
        if (nodesAtStart >= static_cast<std::size_t>(kMaxPartitions))
            break;
        if (!recordFinds(context, finds))
            break;
    }
    if (opened)
        context.progress.setPosition(g.cylinders);
    handle.close();
}

std::string partitionSearchMessage(int found, int disk) {
    if (found != 0)
        return "Found " + std::to_string(found) + " more partitions in selected Disk ( Disk - " +
               std::to_string(disk) + " )";
    return "No more partitions found in selected Disk ( Disk - " + std::to_string(disk) + " )";
}

PartitionSearchFinish FinishPartitionSearch(PartitionSearchContext& context, DriveListState& driveList,
                                            SearchMode mode, Prompter& prompter) {
    PartitionSearchFinish finish;
    if (context.disk >= 0 && context.disk < kMaxDisks && context.tree.contains(context.diskNode)) {
        PartitionList& list = partitionListOf(context);
        const auto& children = context.tree.node(context.diskNode).children;
        if (!children.empty() && list.count > 0) {
            finish.selectedNode = children.front();
            finish.panel = firstPartitionPanel(context.disk, list.rows[0], mode);
            driveList.SelectionKind = "part";
        } else if (children.empty() && list.count == 0) {
            // Only a disk without any partition is offered whole: rows kept without a node stay as they are.
            finish.selectedNode = offerWholeDisk(context);
            finish.panel = firstPartitionPanel(context.disk, list.rows[0], mode);
            driveList.SelectionKind = "part";
        }
    }
    finish.message = partitionSearchMessage(context.state.PartitionsFound, context.disk);
    prompter.inform(finish.message);
    context.state.SearchInProgress = false;
    return finish;
}

PartitionSearchFinish StartPartitionSearch(PartitionSearchContext& context, bool automatic,
                                           DriveListState& driveList, SearchMode mode, Prompter& prompter) {
    context.state.AutoSearch = automatic;
    context.state.AutoSearchResult = false;
    context.state.PartitionsFound = 0;
    SearchDiskForPartitions(context);
    PartitionSearchFinish finish = FinishPartitionSearch(context, driveList, mode, prompter);
    context.state.AutoSearch = false;
    return finish;
}

PartitionSearchFinish SearchPartitionlessDisks(AutomaticSearchContext& c) {
    PartitionSearchFinish last;
    const std::vector<PartitionlessDisk> disks = c.driveList.PartitionlessDisks;
    for (const PartitionlessDisk& disk : disks) {
        if (c.stop)
            break;
        if (!c.tree.contains(disk.node))
            continue;
        const DriveNode& node = c.tree.node(disk.node);
        if (node.label.find("Removable Media") == std::string::npos || !c.tree.contains(node.parent) ||
            c.tree.node(node.parent).label != "Physical Drives")
            continue;
        const int number = CurrentDiskFromLabel(node.label);
        if (number >= kMaxDisks)
            continue;
        SearchGeometry geometry{clampTo32(disk.cylinders), disk.tracksPerCylinder, disk.sectorsPerTrack};
        PartitionSearchContext context{c.volumes, c.devices,         c.tree,  disk.node,  number,
                                       geometry,  disk.totalSectors, c.state, c.progress, c.stop};
        last = StartPartitionSearch(context, false, c.driveList, c.mode, c.prompter);
    }
    return last;
}

} // namespace salvora
