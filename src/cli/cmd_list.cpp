// SPDX-License-Identifier: GPL-3.0-or-later
// salvora list: the drive tree a mode window opens on — the removable disks with their partitions and the
// logical drives — with the information panel of every node.
#include <ostream>

#include <nlohmann/json.hpp>

#include "app/targets.h"
#include "cli/commands.h"
#include "cli/device_access.h"
#include "volumes/drive_panels.h"

namespace salvora::cli {
namespace {

using Json = nlohmann::ordered_json;

// The panel's name column is 160 pixels wide; in a terminal it gets this many characters.
constexpr std::size_t kNameColumn = 28;

// Builds a JSON array of {name, value} objects in the panel's row order. Json::array() makes an
// empty panel come out as [] rather than null.
Json panelJson(const std::vector<PanelRow>& panel) {
    Json rows = Json::array();
    for (const PanelRow& row : panel)
        rows.push_back({{"name", row.name}, {"value", row.value}});
    return rows;
}

// Finds a tree node's partition row by scanning the disk's partition list. The loop stops at the
// smaller of list.count and kMaxPartitions, so a count above the fixed rows array is never
// followed past it. Returns null when no row carries the node. The disk number indexes
// partitionLists directly, so it must be a valid index; printNode checks it against kMaxDisks
// first.
const PartitionRow* partitionOfNode(const Session& session, int disk, NodeId node) {
    const PartitionList& list = session.volumes.partitionLists[static_cast<std::size_t>(disk)];
    for (int i = 0; i < list.count && i < kMaxPartitions; ++i)
        if (list.rows[static_cast<std::size_t>(i)].node == node)
            return &list.rows[static_cast<std::size_t>(i)];
    return nullptr;
}

// Partitions come from the disk node's children in tree order, and children without a partition
// row are left out. The record is dereferenced without a check, so every listed disk node must
// have a DiskRecord.
Json diskJson(const Session& session, const ListedDisk& disk, const std::string& modeName) {
    const DiskRecord& record = *session.driveTree.record(disk.node);
    Json partitions = Json::array();
    for (NodeId child : session.driveTree.node(disk.node).children) {
        const PartitionRow* row = partitionOfNode(session, disk.number, child);
        if (!row)
            continue;
        // The number is 1-based, so row index 0 is reported as partition 1, the form targets such
        // as disk0:1 use.
        partitions.push_back({{"number", row->index + 1},
                              {"label", session.driveTree.node(child).label},
                              {"fileSystem", fileSystemText(row->fileSystem)},
                              {"start", row->start},
                              {"end", row->end},
                              {"panel", panelJson(PartitionPanel(disk.number, *row, modeName))}});
    }
    // ordered_json keeps keys in the order written, so every disk object has this key order, with
    // its partitions last.
    return {{"disk", disk.number},
            {"label", record.label},
            {"image", session.driveTree.node(disk.node).image},
            {"path", physicalDrivePath(disk.number)},
            {"source", disk.source.devicePath},
            {"attachedImage", disk.source.isImage},
            {"model", record.model},
            {"mediaType", record.mediaText},
            {"interface", record.interfaceType},
            {"totalSectors", disk.source.totalSectors},
            {"size", record.capacity},
            {"serial", record.serialNumber},
            {"identity", diskIdentityText(record)},
            {"panel", panelJson(PhysicalDiskPanel(record))},
            {"partitions", partitions}};
}

Json driveJson(const Session& session, const ListedDrive& drive) {
    const DiskRecord& record = *session.driveTree.record(drive.node);
    // totalSectors is derived from the byte count with integer division by 512, so the remainder
    // is dropped. For example, 1,000,000 bytes gives 1953 sectors.
    Json json = {{"drive", record.drive},
                 {"label", session.driveTree.node(drive.node).label},
                 {"image", session.driveTree.node(drive.node).image},
                 {"path", volumePath(drive.letter)},
                 {"source", drive.origin},
                 {"fileSystem", record.fileSystem},
                 {"volumeLabel", record.volumeLabel},
                 {"serial", record.volumeSerial},
                 {"totalSectors", record.totalBytes / 512},
                 {"size", record.sizeText},
                 {"free", record.freeText}};
    // The position fields are added only for a drive that lies on a disk. update appends them
    // after "free", and the numeric dynamicDisk flag becomes a JSON bool.
    if (record.locatedOnDisk())
        json.update({{"disk", record.volumeDisk},
                     {"dynamic", record.dynamicDisk != 0},
                     {"startOnDisk", record.firstSectorOnDisk},
                     {"endOnDisk", record.endSectorOnDisk}});
    // The panel is set after the optional disk fields, so it is the last key whether or not they
    // were added.
    json["panel"] = panelJson(LogicalDrivePanel(record));
    return json;
}

// Assembles the whole document from session.driveList as listDrives left it. The attached identity
// and volume entry collections are written as they stand. Partitionless disks carry only their
// path and geometry, with no panel.
Json listJson(const Session& session, const std::string& modeName) {
    Json disks = Json::array();
    for (const ListedDisk& disk : session.driveList.disks)
        disks.push_back(diskJson(session, disk, modeName));
    Json drives = Json::array();
    for (const ListedDrive& drive : session.driveList.drives)
        drives.push_back(driveJson(session, drive));
    Json partitionless = Json::array();
    for (const PartitionlessDisk& disk : session.driveList.PartitionlessDisks)
        partitionless.push_back({{"path", disk.devicePath},
                                 {"cylinders", disk.cylinders},
                                 {"tracksPerCylinder", disk.tracksPerCylinder},
                                 {"sectorsPerTrack", disk.sectorsPerTrack},
                                 {"totalSectors", disk.totalSectors}});
    // searchMode leads the document, because the list and the partition panels depend on the mode
    // they were built for.
    return {{"searchMode", modeName},
            {"disks", disks},
            {"logicalDrives", drives},
            {"attachedDiskIdentities", session.driveList.AttachedDiskIdentities},
            {"attachedVolumeEntries", session.driveList.AttachedVolumeEntries},
            {"partitionlessDisks", partitionless}};
}

// Pads each name to kNameColumn characters so the values line up. A 10-character name gets 18
// spaces. A name of 28 or more characters gets a single space, which pushes its value further
// right.
void printPanel(const std::vector<PanelRow>& panel, std::size_t indent, std::ostream& out) {
    for (const PanelRow& row : panel) {
        std::size_t pad = row.name.size() < kNameColumn ? kNameColumn - row.name.size() : 1;
        out << std::string(indent, ' ') << row.name << std::string(pad, ' ') << row.value << "\n";
    }
}

// Prints depth-first from id: the label is indented two spaces per level and the panel four spaces
// further. A node with a record gets the logical-drive or physical-disk panel, chosen by
// isLogicalDrive. A node without a record whose parent has one is treated as a partition of that
// parent's disk.
void printNode(const Session& session, NodeId id, std::size_t depth, const std::string& modeName,
               std::ostream& out) {
    const DriveNode& node = session.driveTree.node(id);
    const std::size_t indent = depth * 2;
    out << std::string(indent, ' ') << node.label << "\n";
    if (const DiskRecord* record = session.driveTree.record(id)) {
        printPanel(record->isLogicalDrive() ? LogicalDrivePanel(*record) : PhysicalDiskPanel(*record),
                   indent + 4, out);
    } else if (node.parent != kNoNode && session.driveTree.record(node.parent)) {
        // The disk number is not stored on the node, so it is recovered from the parent disk
        // node's label.
        int disk = CurrentDiskFromLabel(session.driveTree.node(node.parent).label);
        // A number of kMaxDisks or more is not used to index the partition lists; the node then
        // prints with its label only.
        if (disk < kMaxDisks)
            if (const PartitionRow* row = partitionOfNode(session, disk, id))
                printPanel(PartitionPanel(disk, *row, modeName), indent + 4, out);
    }
    // Children are printed in their stored order, one level deeper, after the node's own panel.
    for (NodeId child : node.children)
        printNode(session, child, depth + 1, modeName, out);
}

} // namespace

// listDrives fills session.driveList and session.driveTree, which both output forms read, so it
// must run first. JSON ignores the returned roots; the text tree starts from the computer root.
int runList(Session& session, bool json, SearchMode mode, OutputStreams streams) {
    DriveTreeRoots roots = listDrives(session, mode);
    const std::string modeName = searchModeName(mode);
    if (json)
        streams.out << listJson(session, modeName).dump(2) << "\n";
    else
        printNode(session, roots.computer, 0, modeName, streams.out);

    // Unreadable devices are reported on err after the listing, in both output forms.
    reportUnreadableDevices(session, streams.err);
    // Only removable disks and logical drives count as found. When both are empty, the command
    // fails even though the (empty) listing has already been written, and even if partitionless
    // disks were listed.
    if (session.driveList.disks.empty() && session.driveList.drives.empty()) {
        streams.err
            << "salvora: no memory card or other removable USB storage was found. Connect the card "
               "reader or stick with the card inserted (directly, not through a hub), make sure you may "
               "read its device, or attach an image with --image FILE.\n";
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace salvora::cli
