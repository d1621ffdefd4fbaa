// SPDX-License-Identifier: GPL-3.0-or-later
// What every Deep Search that finds several volumes in one range shares: the volumes' folders joined in one
// tree, each folder carrying the Cluster0Start of its own volume, and the listing walker that makes a
// folder's volume current (a row of VolumeParamTable) before reading it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "fsrecovery/deep/deep_fat_volumes.h"
#include "fsrecovery/deep/deep_search.h"

namespace salvora::deep {

// Moves the folders one volume's tree building produced into the session's tree. Each volume is built on
// its own, because two volumes reuse the same cluster numbers: folder 3 of the second volume is not folder 3
// of the first, and must neither merge with it nor hang below it. The pseudo-folder KLX_Miscellaneous is
// shared. miscellaneous: the session's KLX_Miscellaneous item once a volume brought one, kept from one volume
// to the next (looking it up in the session's folders each time would cost as much as all of them).
void GraftVolumeTree(FolderModel& volumeModel, FolderModel& model, ScanTables& tables,
                     TreeItem& miscellaneous);

// Lists the folders of a Deep Search that produced volume rows, each with the walker of its own volume: a
// folder's volume is the one whose Cluster0Start its node carries; Root stands for the root directory of
// every volume, listed one volume after the other. Every file row names the 0-based row of its volume in
// column FileSys, which is how the save finds the volume of a file listed under Root.
class DeepVolumesFolderWalker final : public FolderFileWalker {
public:
    // Makes the walker of the volume the working parameters describe; called again whenever another volume
    // becomes current.
    using VolumeWalkerFactory = std::function<std::unique_ptr<FolderFileWalker>()>;

    DeepVolumesFolderWalker(DeepSearchContext& context, VolumeWalkerFactory walkerOfCurrentVolume);

    std::uint32_t rootSelf() const override { return kFatRootParent; }
    void selectFolder(const FolderNode* node) override;
    void renameChildFolders(FolderModel& model, TreeItem selectedItem, std::uint32_t self) override;
    void listFiles(FileList& list, std::uint32_t self, const StopFlag& listStop) override;
    std::pair<std::string, std::string> folderTimeTexts(const FolderNode& node) const override;

private:
    FolderFileWalker& currentWalker() const;
    void listCurrent(FileList& list, std::uint32_t self, const StopFlag& listStop);

    DeepSearchContext& m_context;
    mutable DeepFatVolumes m_volumes;
    VolumeWalkerFactory m_walkerOfCurrentVolume;
    std::optional<std::uint64_t> m_folderCluster0Start;
    mutable std::unique_ptr<FolderFileWalker> m_walker; // of volume row m_walkerVolume
    mutable std::uint64_t m_walkerVolume = 0;
};

} // namespace salvora::deep
