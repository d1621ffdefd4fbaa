// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/ntfs/ntfs_basic_search.h"

#include "fsrecovery/ntfs/ntfs_listing.h"

namespace salvora {

// Stores the runs in the shared NtfsState so that folderWalker() later reads records through the
// same runs, and makes sure Root exists before the scan places its folders.
void NtfsRecordWalker::scanVolume(BasicSearchContext& context) {
    const VolumeParameters& params = context.volumes.volumeParameters;
    const SelectedVolume& selection = context.volumes.selectedVolume;
    m_state.mftRuns = LoadMftRuns(context.devices, context.devicePath, params);
    context.folders.tree.ensureRoot();

    // Aggregate order follows MftScanContext, so the selected volume's start and end fill
    // volumeStart and volumeEnd.
    MftScanContext scan{context.devices, context.devicePath, m_state.mftRuns,  selection.start, selection.end,
                        context.tables,  context.folders,    context.progress, context.stop};
    // Kept so lastScan() can report it.
    m_lastScan = ScanMftRecords(scan);
    // Without runs the scan only placed KLX_Miscellaneous: nothing to build.
    if (m_state.mftRuns.totalSectors() == 0)
        return;
    // A stopped scan still builds the tree from what it found.
    context.progress.setStatus(kSearchingLostDirectories);
    // A builder of its own: BuildTree turns the found-folder rows left by the scan into tree
    // folders.
    FolderTreeBuilder builder(context.folders, context.tables, &context.progress);
    builder.BuildTree(kNtfsRootParent);
}

// Needs mftRuns to be loaded first, by scanVolume or restoreFromLog.
std::unique_ptr<FolderFileWalker> NtfsRecordWalker::folderWalker(BasicSearchContext& context) {
    return std::make_unique<NtfsFolderWalker>(context.devices, context.devicePath,
                                              context.tables.NtfsItemTable, m_state.mftRuns,
                                              context.volumes.volumeParameters);
}

// Only reloads the runs; no records are scanned.
void NtfsRecordWalker::restoreFromLog(BasicSearchContext& context) {
    m_state.mftRuns = LoadMftRuns(context.devices, context.devicePath, context.volumes.volumeParameters);
}

} // namespace salvora
