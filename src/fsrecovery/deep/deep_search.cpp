// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/deep/deep_search.h"

#include "fsrecovery/deep/deep_exfat.h"
#include "fsrecovery/deep/deep_fat_search.h"
#include "fsrecovery/deep/deep_fat_volumes.h"
#include "fsrecovery/deep/deep_ntfs.h"
#include "fsrecovery/deep/volume_trees.h"
#include "fsrecovery/fat/fat_walker.h"

namespace salvora {

DeepSearchOutcome RunDeepSearch(DeepSearchContext& context) {
    context.deep = DeepSearchState{};
    context.deep.fileSystem = context.fileSystem;
    context.folders.reset();
    for (TextTable* table : {&context.tables.FoundFolderTable, &context.tables.TreeLinkTable,
                             &context.tables.NtfsItemTable, &context.tables.DirectoryTable,
                             &context.tables.VolumeParamTableFound, &context.tables.VolumeParamTable})
        table->clear();
    if (context.fileSystem == FileSystemKind::NTFS)
        return RunDeepNtfsSearch(context);
    if (isFatFamily(context.fileSystem))
        return deep::RunDeepFatSearch(context);
    if (context.fileSystem == FileSystemKind::exFAT)
        return deep::RunDeepExfatSearch(context);
    context.folders.tree.ensureRoot();
    DeepSearchOutcome outcome;
    outcome.nothingFound = true;
    return outcome;
}

std::unique_ptr<FolderFileWalker> DeepSearchFolderWalker(DeepSearchContext& context) {
    // The context's choice rather than the state's: a recovery log rebuilds the state without a run.
    if (context.fileSystem == FileSystemKind::NTFS)
        return DeepNtfsFolderWalker(context);
    if (context.fileSystem == FileSystemKind::exFAT)
        return deep::DeepExfatFolderWalker(context);
    if (context.deep.VolumeCount == 0)
        return nullptr;
    return std::make_unique<deep::DeepVolumesFolderWalker>(context, [&context] {
        return std::make_unique<fat::FatFolderWalker>(
            deep::DeepFatVolumes(context.tables, context.volumes, context.deep)
                .currentFatVolume(context.devices, context.devicePath));
    });
}

} // namespace salvora
