// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/deep/volume_trees.h"

#include <string>
#include <unordered_map>

namespace salvora::deep {

// Items are mapped as FolderList is walked, so a parent must come before its children; a node
// whose parent has no mapping yet hangs below the session's root.
void GraftVolumeTree(FolderModel& volumeModel, FolderModel& model, ScanTables& tables,
                     TreeItem& miscellaneous) {
    FolderTreeBuilder builder(model, tables);
    const TreeItem root = model.tree.ensureRoot();
    std::unordered_map<TreeItem, TreeItem> itemOf{{volumeModel.tree.root(), root}};
    const bool wasLoadingLog = model.loadingLog;
    model.loadingLog = true; // every node of this volume is new to the session's tree
    for (const FolderNode& node : volumeModel.FolderList) {
        // After the first volume, a volume's KLX_Miscellaneous merges into the session's existing
        // item, and its children map to that item.
        if (node.self == kMiscellaneousSelf && node.name == kMiscellaneousName &&
            miscellaneous != kNoTreeItem) {
            itemOf[node.treeItem] = miscellaneous;
            continue;
        }
        auto parent = itemOf.find(volumeModel.tree.parent(node.treeItem));
        const TreeItem parentItem = parent == itemOf.end() ? root : parent->second;
        const TreeItem item = builder.InsertFolderNode(parentItem, node.name, node.self, node.date, node.time,
                                                       node.parent, node.deleted, node.cluster0Start);
        // This takes for granted that InsertFolderNode appended the new node last to FolderList.
        model.FolderList.back().listed = node.listed;
        itemOf[node.treeItem] = item;
        if (node.self == kMiscellaneousSelf && node.name == kMiscellaneousName)
            miscellaneous = item;
    }
    model.loadingLog = wasLoadingLog;
}

DeepVolumesFolderWalker::DeepVolumesFolderWalker(DeepSearchContext& context,
                                                 VolumeWalkerFactory walkerOfCurrentVolume)
    : m_context(context), m_volumes(context.tables, context.volumes, context.deep),
      m_walkerOfCurrentVolume(std::move(walkerOfCurrentVolume)) {}

// A null node clears the volume, so a later listing uses whichever volume is current.
void DeepVolumesFolderWalker::selectFolder(const FolderNode* node) {
    m_folderCluster0Start = node ? std::optional<std::uint64_t>(node->cluster0Start) : std::nullopt;
}

void DeepVolumesFolderWalker::renameChildFolders(FolderModel& model, TreeItem selectedItem,
                                                 std::uint32_t self) {
    // The folders below Root were named from their own volume's root directory when the tree was built;
    // Root's children come from several volumes whose cluster numbers overlap.
    if (self == kFatRootParent || !m_folderCluster0Start)
        return;
    // The folder's own volume has to be current before the inner walker reads clusters, because
    // cluster numbers repeat across volumes.
    m_volumes.SelectVolumeByCluster0Start(*m_folderCluster0Start);
    currentWalker().renameChildFolders(model, selectedItem, self);
}

void DeepVolumesFolderWalker::listFiles(FileList& list, std::uint32_t self, const StopFlag& listStop) {
    if (self == kMiscellaneousSelf)
        return;
    // Root is listed once for each 1-based volume row, and the stop flag is checked between
    // volumes.
    if (self == kFatRootParent) {
        for (std::uint64_t v = 1; v <= m_context.deep.VolumeCount && !listStop; ++v) {
            m_volumes.LoadVolumeRow(v);
            listCurrent(list, self, listStop);
        }
        return;
    }
    if (m_folderCluster0Start)
        m_volumes.SelectVolumeByCluster0Start(*m_folderCluster0Start);
    listCurrent(list, self, listStop);
}

std::pair<std::string, std::string> DeepVolumesFolderWalker::folderTimeTexts(const FolderNode& node) const {
    return currentWalker().folderTimeTexts(node);
}

// The factory reads the working parameters, so a walker is made again only after LoadVolumeRow or
// a select has changed the current row.
FolderFileWalker& DeepVolumesFolderWalker::currentWalker() const {
    // Before any folder was listed (a recovery log just loaded) no volume is current yet.
    if (m_volumes.currentVolume() == 0)
        m_volumes.LoadVolumeRow(1);
    if (!m_walker || m_walkerVolume != m_volumes.currentVolume()) {
        m_walker = m_walkerOfCurrentVolume();
        m_walkerVolume = m_volumes.currentVolume();
    }
    return *m_walker;
}

void DeepVolumesFolderWalker::listCurrent(FileList& list, std::uint32_t self, const StopFlag& listStop) {
    const std::size_t before = list.rows.size();
    currentWalker().listFiles(list, self, listStop);
    // Only the rows this call appended are tagged, with the 0-based row: current volume 1 writes
    // "0".
    const std::string volumeIndex = std::to_string(m_volumes.currentVolume() - 1);
    for (std::size_t i = before; i < list.rows.size(); ++i)
        list.rows[i].cells[file_list::FileSys] = volumeIndex;
}

} // namespace salvora::deep
