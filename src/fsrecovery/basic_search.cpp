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

fat::FatVolume fatVolume(const BasicSearchContext& context) {
    return fat::FatVolume(context.devices, context.devicePath, context.volumes.volumeParameters,
                          context.volumes.selectedVolume.fileSystem == FileSystemKind::FAT32);
}

// FAT: the directories found in the data area, with the layout recovered from the FATs when the boot
// sector and its backup are gone.
void runFat(BasicSearchContext& context, NtfsBasicSearch*, BasicSearchOutcome& outcome) {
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
    fat::FatVolume volume = fatVolume(context);
    FolderTreeBuilder builder(context.folders, context.tables, &context.progress);
    context.folders.tree.ensureRoot();
    if (usable)
        builder.BuildTree(kFatRootParent, [&](FolderTreeBuilder& b) { fat::NameRootFolders(volume, b); });
    else
        builder.BuildTree(kFatRootParent);
}

// NTFS: the records of the $MFT, through the walker whoever links it passes in.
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
    return exfat::ExfatVolume(
        context.devices, context.devicePath,
        exfat::ExfatGeometryOf(context.volumes.volumeParameters, context.volumes.selectedVolume.end));
}

// exFAT: the directories from the root, live and deleted, then the free clusters for directories nothing
// points at any more. Without a valid boot region (main or backup) there is nothing to go by.
void runExfat(BasicSearchContext& context, NtfsBasicSearch*, BasicSearchOutcome& outcome) {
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

// No file system recognised: nothing to scan or list.
void runNothing(BasicSearchContext&, NtfsBasicSearch*, BasicSearchOutcome&) {}

std::unique_ptr<FolderFileWalker> fatWalker(BasicSearchContext& context, NtfsBasicSearch*) {
    return std::make_unique<fat::FatFolderWalker>(fatVolume(context));
}

std::unique_ptr<FolderFileWalker> ntfsWalker(BasicSearchContext& context, NtfsBasicSearch* ntfs) {
    return ntfs ? ntfs->folderWalker(context) : nullptr;
}

std::unique_ptr<FolderFileWalker> exfatWalker(BasicSearchContext& context, NtfsBasicSearch*) {
    return std::make_unique<exfat::ExfatFolderWalker>(exfatVolume(context), context.folders);
}

std::unique_ptr<FolderFileWalker> noWalker(BasicSearchContext&, NtfsBasicSearch*) {
    return nullptr;
}

void restoreNtfs(BasicSearchContext& context, NtfsBasicSearch* ntfs) {
    if (ntfs)
        ntfs->restoreFromLog(context);
}

// FAT and exFAT list a folder from the parameters alone.
void restoreNothing(BasicSearchContext&, NtfsBasicSearch*) {}

struct BasicSearchFamily {
    FileSystemFamily family;
    // Scans the volume whose parameters were computed (or not: outcome.parametersComputed) and builds the
    // tree.
    void (*scan)(BasicSearchContext& context, NtfsBasicSearch* ntfs, BasicSearchOutcome& outcome);
    std::unique_ptr<FolderFileWalker> (*walker)(BasicSearchContext& context, NtfsBasicSearch* ntfs);
    // Readies the walker for a result a recovery log brought back.
    void (*restore)(BasicSearchContext& context, NtfsBasicSearch* ntfs);
    // Whether the scan recovers the layout itself when the boot sector and its backup are gone.
    bool recoversParameters;

    constexpr bool complete() const { return scan && walker && restore; }
};

constexpr FamilyTable<BasicSearchFamily> kBasicSearchFamilies{{
    {FileSystemFamily::None, runNothing, noWalker, restoreNothing, false},
    {FileSystemFamily::Fat, runFat, fatWalker, restoreNothing, true},
    {FileSystemFamily::Ntfs, runNtfs, ntfsWalker, restoreNtfs, false},
    {FileSystemFamily::Exfat, runExfat, exfatWalker, restoreNothing, false},
}};
static_assert(holdsEveryFamily(kBasicSearchFamilies));

const BasicSearchFamily& basicSearchFamily(const BasicSearchContext& context) {
    return familyRow(kBasicSearchFamilies, context.volumes.selectedVolume.fileSystem);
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
    basicSearchFamily(context).scan(context, ntfs, outcome);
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
    return basicSearchFamily(context).walker(context, ntfs);
}

void RestoreBasicSearch(BasicSearchContext& context, NtfsBasicSearch* ntfs) {
    basicSearchFamily(context).restore(context, ntfs);
}

bool BasicSearchRecoversParameters(FileSystemKind fileSystem) {
    return familyRow(kBasicSearchFamilies, fileSystem).recoversParameters;
}

} // namespace salvora
