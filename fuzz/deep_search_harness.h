// SPDX-License-Identifier: GPL-3.0-or-later
// What the Deep Search fuzz targets share: the input laid out as disk 0, the state a search fills, and the
// listing of every folder the search found.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "fsrecovery/deep/deep_search.h"
#include "storage/medium.h"
#include "support/folder_listing.h"

namespace salvora {

struct DeepSearchHarness {
    // A search of sectors 0 to endSector of the medium for fileSystem.
    DeepSearchHarness(std::vector<std::byte> medium, FileSystemKind fileSystem, std::uint64_t endSector)
        : context{devices,    physicalDrivePath(0),
                  fileSystem, 0,
                  endSector,  0,
                  volumes,    tables,
                  folders,    deep,
                  progress,   prompter,
                  stop} {
        devices.setPhysicalDisk(0, std::make_shared<MemoryMedium>(std::move(medium)));
    }

    // Lists the root and every folder through walker, as the file list does when each is selected.
    void listEveryFolder(FolderFileWalker* walker) {
        test::listEveryFolder(folders, walker, [](TreeItem, const FileList&) {});
    }

    DeviceNamespace devices;
    VolumeState volumes;
    ScanTables tables;
    FolderModel folders;
    DeepSearchState deep;
    NullProgress progress;
    NullPrompter prompter;
    StopFlag stop{false};
    DeepSearchContext context;
};

} // namespace salvora
