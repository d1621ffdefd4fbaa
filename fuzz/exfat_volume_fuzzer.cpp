// SPDX-License-Identifier: GPL-3.0-or-later
// The whole exFAT walk over a fuzzed volume (the bytes after the first): the walk from the root, the search
// of the free clusters, the tree building and the listing of every folder. Without a boot region whose
// checksum holds, the first byte picks the cluster size and the root cluster of a fixed layout, so mutations
// of the directories still reach the walk. Chains that loop, folders that point back up the tree and lengths
// beyond the heap must end.
#include <cstdint>
#include <memory>
#include <vector>

#include "fsrecovery/exfat/exfat_walker.h"
#include "volumes/exfat_boot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvora;
    if (size < 2 || size > (4u << 20))
        return 0;
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    DeviceNamespace devices;
    devices.setVolume('D', std::make_shared<MemoryMedium>(std::vector<std::byte>(bytes + 1, bytes + size)));
    const std::uint64_t end = (size - 1) / 512;
    VolumeParameters params;
    if (auto region = ReadExfatBootRegion(devices, volumePath('D'), 0)) {
        params = ExfatParameters(region->boot, 0);
    } else {
        // FAT at sector 1, heap at sector 8; clusters of 1 to 8 sectors; the root in cluster 2 to 5.
        params.SPC = 1u << (data[0] & 3);
        params.firstFAT = 1;
        params.SPF = 7;
        params.RootStartSec = 2 + ((data[0] >> 2) & 3);
        params.Cluster0Start = 8 - 2 * params.SPC;
    }
    const exfat::ExfatGeometry geometry = exfat::ExfatGeometryOf(params, end);

    ScanTables tables;
    FolderModel folders;
    NullProgress progress;
    StopFlag stop{false};
    exfat::ExfatVolume volume(devices, volumePath('D'), geometry);
    exfat::ScanExfatVolume(volume, tables.FoundFolderTable, progress, stop);
    FolderTreeBuilder(folders, tables).BuildTree(kFatRootParent);
    exfat::ExfatFolderWalker walker(exfat::ExfatVolume(devices, volumePath('D'), geometry), folders);
    for (TreeItem item = 1; item <= folders.tree.itemCount(); ++item) {
        FileList list;
        PopulateList(folders, item, &walker, list);
    }
    return 0;
}
