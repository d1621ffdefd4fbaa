// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/targets.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "app/partition_searches.h"
#include "base/text.h"
#include "volumes/partition_table.h"
#include "volumes/volume_parameters.h"

namespace salvora {
namespace {

// A whole-disk selection is taken to start where the first partition of an old-style disk would.
constexpr std::uint64_t kWholeDiskStartSector = 63;

// Accepts one to four characters that from_chars reads whole as an int. "12" gives 12, while ""
// (empty), "12a" (the read stops at "a") and "12345" (too long) all return false.
bool parseNumber(std::string_view digits, int& out) {
    if (digits.empty() || digits.size() > 4)
        return false;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return ec == std::errc() && end == digits.data() + digits.size();
}

// The listing's own search shows its result in the tree, not in a message.

Error badTarget(std::string_view text) {
    // The message quotes the text as given, before parseTarget trims and lowercases it.
    return makeError(ErrorKind::InvalidInput,
                     "invalid target '" + std::string(text) +
                         "': use diskN, diskN:P, a drive letter such as E:, or E:Rn");
}

// A volume found inside a logical drive: its row of the found-file-system list, searched for first when the
// session has no row of the drive.
Result<bool> selectRecognisedVolume(Session& session, DriveTree& tree, const Target& target) {
    // The drive must be in the session's list and have a record in this tree; otherwise no volume
    // inside it can be selected.
    const ListedDrive* drive = session.driveList.drive(target.letter);
    const DiskRecord* record = drive ? tree.record(drive->node) : nullptr;
    if (!record)
        return makeError(ErrorKind::InvalidInput, "no logical drive " + std::string(1, target.letter) + ":");
    // Read before the search below: it adds nodes to the tree, which moves its records.
    const std::uint64_t driveSectors = record->totalBytes / 512;
    const std::string path = volumePath(target.letter);
    const std::string key = driveKey(path);
    // Finds the row whose first column is the drive's key and whose second is "Recognised"
    // followed by the target's number, for example "Recognised2" for E:R2.
    auto rowOf = [&]() -> const FoundFileSystemRow* {
        for (const FoundFileSystemRow& row : session.driveSearch.foundFileSystems)
            if (row[0] == key && row[1] == "Recognised" + std::to_string(target.partition))
                return &row;
        return nullptr;
    };
    // Any row with the drive's key means the drive was searched already. The search is then not
    // repeated, so an absent number ends in the error below rather than a new search.
    bool searched = false;
    for (const FoundFileSystemRow& row : session.driveSearch.foundFileSystems)
        searched = searched || row[0] == key;
    if (!searched) {
        NullProgress quiet;
        NullPrompter silent;
        StopFlag stop{false};
        // The search runs with no progress, no messages and no way to stop. It fills
        // session.driveSearch.foundFileSystems, which rowOf reads next.
        auto finds = searchDriveForVolumes(session, tree, target.letter, quiet, silent, stop);
        if (!finds)
            return finds.error();
    }
    const FoundFileSystemRow* row = rowOf();
    if (!row)
        return makeError(ErrorKind::InvalidInput, std::string(1, target.letter) +
                                                      ": holds no volume Recognised" +
                                                      std::to_string(target.partition));
    // Columns 2 to 4 hold the file system name and the start and end sectors as decimal text;
    // strtoull gives 0 for text that does not begin with digits.
    SelectedVolume& selection = session.volumes.selectedVolume;
    selection.devicePath = path;
    selection.fileSystem = NormaliseFileSystemName((*row)[2]);
    selection.start = std::strtoull((*row)[3].c_str(), nullptr, 10);
    selection.end = std::strtoull((*row)[4].c_str(), nullptr, 10);
    // The end is clipped to the drive size read earlier: a row ending at 1,000,050 on a drive of
    // 1,000,000 sectors ends at 1,000,000. A drive size of 0 leaves the end as found.
    if (driveSectors != 0 && selection.end > driveSectors)
        selection.end = driveSectors;
    session.driveList.SelectionKind = "Recognised";
    return true;
}

} // namespace

// Trims the text and lowercases ASCII letters, then tries the forms in order. "e:" gives
// LogicalDrive E, and "e:r3" gives RecognisedVolume 3 of E, which needs at least one digit after
// "r". Only then are "diskN" and "diskN:P" tried, so "E:R" alone and "disk2:" both fail.
Result<Target> parseTarget(std::string_view text) {
    std::string lower = trim(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const bool startsWithDrive = lower.size() >= 2 && lower[1] == ':' && lower[0] >= 'a' && lower[0] <= 'z';
    if (startsWithDrive && lower.size() == 2)
        return Target{Target::Kind::LogicalDrive, 0, 0, static_cast<char>(lower[0] - 'a' + 'A')};
    if (startsWithDrive && lower.size() > 3 && lower[2] == 'r') {
        Target target{Target::Kind::RecognisedVolume, 0, 0, static_cast<char>(lower[0] - 'a' + 'A')};
        if (!parseNumber(std::string_view(lower).substr(3), target.partition) || target.partition < 1)
            return badTarget(text);
        return target;
    }
    if (!lower.starts_with("disk"))
        return badTarget(text);
    std::string_view rest = std::string_view(lower).substr(4);
    // With no colon, the target keeps Target's default kind and partition, with only the disk
    // number set: "disk2" gives disk 2.
    Target target;
    std::size_t colon = rest.find(':');
    if (!parseNumber(rest.substr(0, colon), target.disk))
        return badTarget(text);
    if (colon == std::string_view::npos)
        return target;
    target.kind = Target::Kind::Partition;
    // A partition number of 0 is refused, since partitions are numbered from 1.
    if (!parseNumber(rest.substr(colon + 1), target.partition) || target.partition < 1)
        return badTarget(text);
    return target;
}

// Writes the forms that parseTarget reads, with the drive letter and R in capitals. parseTarget
// lowercases before matching, so the text parses back to the same target.
std::string targetText(const Target& target) {
    switch (target.kind) {
    case Target::Kind::WholeDisk:
        return "disk" + std::to_string(target.disk);
    case Target::Kind::Partition:
        return "disk" + std::to_string(target.disk) + ":" + std::to_string(target.partition);
    case Target::Kind::LogicalDrive:
        return std::string(1, target.letter) + ":";
    case Target::Kind::RecognisedVolume:
        return std::string(1, target.letter) + ":R" + std::to_string(target.partition);
    }
    return {};
}

DriveTreeRoots listDrives(Session& session, SearchMode mode, bool searchPartitionless) {
    // The roots are made first and the drive list is refreshed into them. The earlier drive-search
    // results are then cleared, so selectRecognisedVolume searches a drive again the first time it
    // is asked for after a listing.
    DriveTreeRoots roots = CreateDriveTreeRoots(session.driveTree);
    RefreshDriveList(
        {session.driveList, session.volumes, session.devices, session.driveTree, session.sources, mode},
        roots);
    session.driveSearch.clear();
    // Disks without a partition table are searched only on request and only for Basic or Deep,
    // quietly and with no way to stop.
    if (searchPartitionless && (mode == SearchMode::Basic || mode == SearchMode::Deep)) {
        NullProgress quiet;
        NullPrompter silent;
        StopFlag stop{false};
        AutomaticSearchContext search{session.volumes,
                                      session.devices,
                                      session.driveTree,
                                      session.driveList,
                                      session.partitionSearch,
                                      mode,
                                      quiet,
                                      silent,
                                      stop};
        SearchPartitionlessDisks(search);
    }
    return roots;
}

Result<SelectedVolume> selectTarget(Session& session, const Target& target) {
    return selectTarget(session, session.driveTree, target);
}

Result<SelectedVolume> selectTarget(Session& session, DriveTree& tree, const Target& target) {
    VolumeState& volumes = session.volumes;
    // The selection is reset first, so fields that a branch does not set carry nothing over from
    // an earlier selection.
    volumes.resetSelection();
    SelectedVolume& selection = volumes.selectedVolume;
    if (target.kind == Target::Kind::RecognisedVolume) {
        auto found = selectRecognisedVolume(session, tree, target);
        if (!found)
            return found.error();
    } else if (target.kind == Target::Kind::LogicalDrive) {
        const ListedDrive* drive = session.driveList.drive(target.letter);
        const DiskRecord* record = drive ? tree.record(drive->node) : nullptr;
        if (!record)
            return makeError(ErrorKind::InvalidInput, "no logical drive " + targetText(target));
        selection.fileSystem = NormaliseFileSystemName(record->fileSystem);
        const ListedDisk* disk = session.driveList.disk(static_cast<int>(record->volumeDisk));
        // A drive whose sectors are known on a listed physical disk is read through that disk. For
        // example, a volume from sector 2048 to 500,000 on a disk of 400,000 sectors gets end
        // 400,000. Otherwise the volume's own path is read from sector 0 to its byte size divided
        // by 512.
        if (record->locatedOnDisk() && disk) {
            // Read through the physical disk, at the volume's sectors there, clipped to the disk.
            selection.devicePath = physicalDrivePath(disk->number);
            selection.start = record->firstSectorOnDisk;
            selection.end = std::min(record->endSectorOnDisk, disk->source.totalSectors);
        } else {
            selection.devicePath = volumePath(target.letter);
            selection.start = 0;
            selection.end = record->totalBytes / 512;
        }
    } else {
        const ListedDisk* disk = target.disk < kMaxDisks ? session.driveList.disk(target.disk) : nullptr;
        if (!disk)
            return makeError(ErrorKind::InvalidInput, "no physical disk " + targetText(target));
        const PartitionList& list = volumes.partitionLists[static_cast<std::size_t>(target.disk)];
        selection.devicePath = physicalDrivePath(target.disk);
        if (target.kind == Target::Kind::Partition) {
            // Partition numbers above the disk's partition count are refused; partition P is read
            // from row P - 1.
            if (target.partition > list.count)
                return makeError(ErrorKind::InvalidInput, "disk" + std::to_string(target.disk) +
                                                              " has no partition " +
                                                              std::to_string(target.partition));
            const PartitionRow& row = list.rows[static_cast<std::size_t>(target.partition - 1)];
            selection.fileSystem = row.fileSystem;
            selection.start = row.start;
            selection.end = row.end;
        } else {
            // A whole disk is read from sector 63 to its last sector. Its file system is the first
            // partition's, or is guessed from the range 63 to the end when the disk has no
            // partitions.
            selection.start = kWholeDiskStartSector;
            selection.end = disk->source.totalSectors;
            selection.fileSystem = list.count > 0 ? list.rows[0].fileSystem
                                                  : GuessFileSystemBySize(selection.start, selection.end);
        }
    }
    // CurrentDevicePath is set only after a selection succeeds. Each error above returns before
    // this point, leaving it as it was.
    session.CurrentDevicePath = selection.devicePath;
    return selection;
}

// A node with its own record is a logical drive, named by the first character of its drive, or a
// whole disk, named by its disk number text. A node without a record is either a recognised volume
// under a logical drive, numbered from its label, or a partition found by node in its disk's
// partition list.
std::optional<Target> targetOfNode(const Session& session, const DriveTree& tree, NodeId node) {
    if (!tree.contains(node))
        return std::nullopt;
    if (const DiskRecord* record = tree.record(node)) {
        if (record->isLogicalDrive())
            return record->drive.empty()
                       ? std::nullopt
                       : std::optional(Target{Target::Kind::LogicalDrive, 0, 0, record->drive[0]});
        int disk = 0;
        if (!parseNumber(record->diskNumber, disk))
            return std::nullopt;
        return Target{Target::Kind::WholeDisk, disk, 0, 0};
    }
    const DiskRecord* parent = tree.record(tree.node(node).parent);
    if (!parent)
        return std::nullopt;
    if (parent->isLogicalDrive()) {
        const int number = recognisedNumber(tree.node(node).label);
        if (parent->drive.empty() || number < 1)
            return std::nullopt;
        return Target{Target::Kind::RecognisedVolume, 0, number, parent->drive[0]};
    }
    int disk = 0;
    if (!parseNumber(parent->diskNumber, disk) || disk >= kMaxDisks)
        return std::nullopt;
    const PartitionList& list = session.volumes.partitionLists[static_cast<std::size_t>(disk)];
    // The position in the list gives the partition number: the node in row 0 is partition 1.
    for (int i = 0; i < list.count && i < kMaxPartitions; ++i)
        if (list.rows[static_cast<std::size_t>(i)].node == node)
            return Target{Target::Kind::Partition, disk, i + 1, 0};
    return std::nullopt;
}

std::optional<std::uint64_t> sectorCountOf(const Session& session, const std::string& devicePath) {
    // An unresolved path, or a medium of unknown size, gives no count. A known size is cut to
    // whole 512-byte sectors, so 1,000,000,000 bytes give 1,953,125.
    auto medium = session.devices.resolve(devicePath);
    auto size = medium ? medium->size() : std::nullopt;
    if (!size)
        return std::nullopt;
    return *size / 512;
}

} // namespace salvora
