// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/basic_search.h"

#include <algorithm>

#include "fsrecovery/exfat/exfat_walker.h"
#include "fsrecovery/fat/fat_walker.h"
#include "fsrecovery/fat/lost_directories.h"
#include "fsrecovery/fat/parameter_recovery.h"
#include "volumes/volume_parameters.h"

namespace salvora {
namespace {

void runFat(BasicSearchContext& context, BasicSearchOutcome& outcome) {
    const SelectedVolume& selection = context.volumes.selectedVolume;
    VolumeParameters& params = context.volumes.volumeParameters;
    const bool fat32 = selection.fileSystem == FileSystemKind::FAT32;

    bool usable = outcome.parametersComputed;
    if (!usable) {
        context.progress.setStatus(kCalculatingPartitionParams);
        outcome.parametersRecovered =
            fat::RecoverFatParameters(context.devices, context.devicePath, fat32, selection.start,
                                      selection.end, params, context.progress, context.stop);
        usable = outcome.parametersRecovered;
        if (!usable && context.stop)
            outcome.stopped = true;
        else if (!usable)
            context.prompter.inform(kUnableToCalculateParameters);
    }
    if (usable) {
        fat::LostDirectoryScan scan =
            fat::ScanLostDirectories(context.devices, context.devicePath, params, fat32, selection.end,
                                     context.tables.FoundFolderTable, context.progress, context.stop);
        outcome.scanned = true;
        outcome.stopped = scan.stopped;
        outcome.foldersFound = scan.rowsAdded > 0;
    }

    context.progress.setStatus(kSearchingLostDirectories);
    fat::FatVolume volume(context.devices, context.devicePath, params, fat32);
    FolderTreeBuilder builder(context.folders, context.tables, &context.progress);
    context.folders.tree.ensureRoot();
    if (usable)
        builder.BuildTree(kFatRootParent, [&](FolderTreeBuilder& b) { fat::NameRootFolders(volume, b); });
    else
        builder.BuildTree(kFatRootParent);
}

void runNtfs(BasicSearchContext& context, NtfsBasicSearch* ntfs, BasicSearchOutcome& outcome) {
    if (!ntfs || !outcome.parametersComputed)
        return;
    context.progress.setStatus(kSearchingLostDirectories);
    ntfs->scanVolume(context);
    outcome.scanned = true;
    outcome.stopped = context.stop;
    for (const FolderNode& node : context.folders.FolderList)
        outcome.foldersFound = outcome.foldersFound || node.self != kMiscellaneousSelf;
}

exfat::ExfatVolume exfatVolume(const BasicSearchContext& context) {
    return exfat::ExfatVolume(context.devices, context.devicePath,
                              exfat::ExfatGeometryOf(context.volumes.volumeParameters,
                                                     context.volumes.selectedVolume.end));
}

// exFAT: the directories from the root, live and deleted, then the free clusters for directories nothing
// points at any more. Without a valid boot region (main or backup) there is nothing to go by.
void runExfat(BasicSearchContext& context, BasicSearchOutcome& outcome) {
    context.folders.tree.ensureRoot();
    if (!outcome.parametersComputed) {
        context.prompter.inform(kUnableToCalculateParameters);
        return;
    }
    context.progress.setStatus(kSearchingLostDirectories);
    exfat::ExfatVolume volume = exfatVolume(context);
    const exfat::ExfatScanOutcome scan =
        exfat::ScanExfatVolume(volume, context.tables.FoundFolderTable, context.progress, context.stop);
    outcome.scanned = true;
    outcome.stopped = scan.stopped;
    outcome.foldersFound = scan.folders + scan.orphanFolders > 0;
    FolderTreeBuilder(context.folders, context.tables, &context.progress).BuildTree(kFatRootParent);
}

// Whether the root directory lists a file with data. A scan that found no folder has still found
// something to recover when the files sit in the root (a card used without folders); a volume label or an
// empty file is nothing to recover.
bool rootListsData(BasicSearchContext& context, NtfsBasicSearch* ntfs) {
    std::unique_ptr<FolderFileWalker> walker = BasicSearchFolderWalker(context, ntfs);
    if (!walker)
        return false;
    FileList root;
    walker->listFiles(root, walker->rootSelf(), context.folders.ListStopFlag);
    return std::any_of(root.rows.begin(), root.rows.end(), [](const FileListRow& row) {
        return !row.folder && !row.cells[file_list::Size].empty() && row.cells[file_list::Size] != "0";
    });
}

} // namespace

BasicSearchOutcome RunBasicSearch(BasicSearchContext& context, NtfsBasicSearch* ntfs) {
    BasicSearchOutcome outcome;
    context.folders.reset();
    context.tables.FoundFolderTable.clear();
    context.tables.TreeLinkTable.clear();
    context.tables.NtfsItemTable.clear();
    context.volumes.volumeParameters = VolumeParameters{};
    outcome.fileSystem = context.volumes.selectedVolume.fileSystem;

    outcome.parametersComputed = ComputeVolumeParameters(context.volumes, context.devices);
    switch (outcome.fileSystem) {
    case FileSystemKind::FAT12:
    case FileSystemKind::FAT16:
    case FileSystemKind::FAT32:
        runFat(context, outcome);
        break;
    case FileSystemKind::NTFS:
        runNtfs(context, ntfs, outcome);
        break;
    case FileSystemKind::exFAT:
        runExfat(context, outcome);
        break;
    case FileSystemKind::Unknown:
        break;
    }
    // Basic Search works on the parameters it computed (or recovered) for the selection itself.
    context.volumes.computedParameters = context.volumes.volumeParameters;
    context.volumes.partType = outcome.fileSystem;

    if (context.folders.tree.empty())
        context.folders.tree.ensureRoot();
    outcome.nothingFound =
        ScanFoundNothing(context.folders, outcome.foldersFound) && !rootListsData(context, ntfs);
    return outcome;
}

std::unique_ptr<FolderFileWalker> BasicSearchFolderWalker(BasicSearchContext& context,
                                                          NtfsBasicSearch* ntfs) {
    const FileSystemKind fileSystem = context.volumes.selectedVolume.fileSystem;
    if (isFatFamily(fileSystem))
        return std::make_unique<fat::FatFolderWalker>(fat::FatVolume(context.devices, context.devicePath,
                                                                     context.volumes.volumeParameters,
                                                                     fileSystem == FileSystemKind::FAT32));
    if (fileSystem == FileSystemKind::exFAT)
        return std::make_unique<exfat::ExfatFolderWalker>(exfatVolume(context), context.folders);
    if (fileSystem == FileSystemKind::NTFS && ntfs)
        return ntfs->folderWalker(context);
    return nullptr;
}

} // namespace salvora
