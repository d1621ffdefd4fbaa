// SPDX-License-Identifier: GPL-3.0-or-later
// Deep Search for exFAT over fuzzed sectors: the search for a boot region, the landmarks a volume without
// one leaves (FAT start, up-case data, root entries) and the layout inferred from them, the walk of what was
// found and the listing of every folder, over the input laid out as a medium of up to 1 MiB.
#include <cstdint>
#include <vector>

#include "fsrecovery/deep/deep_exfat.h"
#include "storage/medium.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvora;
    constexpr std::size_t kLargestInput = 1024 * 1024;
    if (size > kLargestInput)
        return 0;
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    DeviceNamespace devices;
    devices.setPhysicalDisk(0, std::make_shared<MemoryMedium>(std::vector<std::byte>(bytes, bytes + size)));
    VolumeState volumes;
    ScanTables tables;
    FolderModel folders;
    DeepSearchState deep;
    NullProgress progress;
    NullPrompter prompter;
    StopFlag stop{false};
    DeepSearchContext context{devices,  physicalDrivePath(0), FileSystemKind::exFAT, 0, (size + 511) / 512, 0,
                              volumes,  tables,               folders,               deep, progress, prompter,
                              stop};
    (void)deep::RunDeepExfatSearch(context);
    const std::unique_ptr<FolderFileWalker> walker = deep::DeepExfatFolderWalker(context);
    FileList list;
    PopulateList(folders, folders.tree.root(), walker.get(), list);
    for (const FolderNode& node : std::vector<FolderNode>(folders.FolderList)) {
        list.clear();
        PopulateList(folders, node.treeItem, walker.get(), list);
    }
    return 0;
}
