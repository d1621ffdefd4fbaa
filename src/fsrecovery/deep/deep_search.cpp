// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/deep/deep_search.h"

#include "fsrecovery/deep/deep_exfat.h"
#include "fsrecovery/deep/deep_fat_search.h"
#include "fsrecovery/deep/deep_fat_volumes.h"
#include "fsrecovery/deep/deep_ntfs.h"
#include "fsrecovery/deep/volume_trees.h"
#include "fsrecovery/fat/fat_walker.h"

namespace salvora {
namespace {

std::unique_ptr<FolderFileWalker> deepFatWalker(DeepSearchContext& context) {
    if (context.deep.VolumeCount == 0)
        return nullptr;
    return std::make_unique<deep::DeepVolumesFolderWalker>(context, [&context] {
        return std::make_unique<fat::FatFolderWalker>(
            deep::DeepFatVolumes(context.tables, context.volumes, context.deep)
                .currentFatVolume(context.devices, context.devicePath));
    });
}

// No file system chosen that Deep Search knows: nothing to look for.
DeepSearchOutcome searchNothing(DeepSearchContext& context) {
    context.folders.tree.ensureRoot();
    DeepSearchOutcome outcome;
    outcome.nothingFound = true;
    return outcome;
}

struct DeepSearchFamily {
    FileSystemFamily family;
    DeepSearchOutcome (*run)(DeepSearchContext& context);
    std::unique_ptr<FolderFileWalker> (*walker)(DeepSearchContext& context);

    constexpr bool complete() const { return run && walker; }
};

// A log whose file system is none of these still lists the FAT volume rows it carries: every Deep Search
// log but an NTFS one keeps them.
constexpr FamilyTable<DeepSearchFamily> kDeepSearchFamilies{{
    {FileSystemFamily::None, searchNothing, deepFatWalker},
    {FileSystemFamily::Fat, deep::RunDeepFatSearch, deepFatWalker},
    {FileSystemFamily::Ntfs, RunDeepNtfsSearch, DeepNtfsFolderWalker},
    {FileSystemFamily::Exfat, deep::RunDeepExfatSearch, deep::DeepExfatFolderWalker},
}};
static_assert(holdsEveryFamily(kDeepSearchFamilies));

} // namespace

DeepSearchOutcome RunDeepSearch(DeepSearchContext& context) {
    context.deep = DeepSearchState{};
    context.deep.fileSystem = context.fileSystem;
    context.folders.reset();
    for (TextTable* table : {&context.tables.FoundFolderTable, &context.tables.TreeLinkTable,
                             &context.tables.NtfsItemTable, &context.tables.DirectoryTable,
                             &context.tables.VolumeParamTableFound, &context.tables.VolumeParamTable})
        table->clear();
    return familyRow(kDeepSearchFamilies, context.fileSystem).run(context);
}

std::unique_ptr<FolderFileWalker> DeepSearchFolderWalker(DeepSearchContext& context) {
    // The context's choice rather than the state's: a recovery log rebuilds the state without a run.
    return familyRow(kDeepSearchFamilies, context.fileSystem).walker(context);
}

} // namespace salvora
