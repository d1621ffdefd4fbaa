// SPDX-License-Identifier: GPL-3.0-or-later
// The exFAT share of Basic Search: walk the directories from the root, live and deleted entry sets alike,
// and look through the free clusters for directories nothing points at any more; then list a folder's files
// from its entry sets each time it is shown.
//
// Folders are numbered as on FAT: a folder's self number is its first cluster, the root's children have the
// parent 0, and folders whose parent is lost hang under KLX_Miscellaneous. exFAT directories hold no "." or
// ".." entries, so a folder's clusters are known only from its entry set in the parent directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/seams.h"
#include "fsrecovery/exfat/exfat_volume.h"
#include "fsrecovery/file_list.h"
#include "fsrecovery/folder_tree.h"
#include "fsrecovery/scan_tables.h"

namespace salvora::exfat {

struct ExfatScanOutcome {
    bool stopped = false;
    std::uint64_t folders = 0;           // reached from the root, deleted ones included
    std::uint64_t orphanFolders = 0;     // found in free clusters, under KLX_Miscellaneous
    std::uint64_t supersededFolders = 0; // deleted folders whose first cluster a live folder has: not listed
};

// Puts KLX_Miscellaneous and a row per folder into foundFolders: the root's children with parent 0, the
// others with their parent's first cluster, lost ones with parent 268435455. Live folders claim their first
// cluster before deleted ones, so a deleted folder never hides the live folder that reuses its cluster. Tests
// stop before each directory and each chunk of the free-cluster search. Does not build the tree.
// Lost folders are named DIR1, DIR2, … after the orphanNamesBefore names other volumes of the same tree took.
ExfatScanOutcome ScanExfatVolume(ExfatVolume& volume, TextTable& foundFolders, ProgressSink& progress,
                                 const StopFlag& stop, std::uint64_t orphanNamesBefore = 0);

// Hidden cells of an exFAT file row: column Debug1 holds the first cluster, Debug2 the valid data length and
// Debug3 the layout flags.
struct ExfatFileCells {
    std::uint32_t firstCluster = 0;
    std::uint64_t validDataLength = 0;
    bool noFatChain = false;
    bool deleted = false;
    // A deleted chained file whose chain is gone, where another deleted entry of its folder begins among the
    // free clusters read after its first: those may be the other file's (a fragmented file around a deleted
    // one), and no rule tells which.
    bool uncertain = false;
};
void storeExfatFileCells(FileListRow& row, const ExfatFileCells& cells);
ExfatFileCells exfatFileCells(const FileListRow& row);

// Lists the files of exFAT folders. A folder's clusters come from its set in its parent's directory, read
// the first time one of the parent's children is listed (after a scan or after a recovery log was loaded
// alike); a folder under KLX_Miscellaneous is read as a lost directory. Where the tree holds the folders of
// several volumes (a Deep Search), volumeCluster0Start names this volume's: only folders whose node carries
// it are this walker's.
class ExfatFolderWalker final : public FolderFileWalker {
public:
    ExfatFolderWalker(ExfatVolume volume, const FolderModel& model,
                      std::optional<std::uint64_t> volumeCluster0Start = std::nullopt);

    std::uint32_t rootSelf() const override { return kFatRootParent; }
    void listFiles(FileList& list, std::uint32_t self, const StopFlag& listStop) override;
    std::pair<std::string, std::string> folderTimeTexts(const FolderNode& node) const override;

private:
    std::vector<ClusterRun> directoryClusters(std::uint32_t self, int depth);
    bool crossesDeletedNeighbour(const FileEntrySet& file, const DirectoryEntries& entries,
                                 bool folderDeleted);
    const FolderNode* folderNode(std::uint32_t self);

    ExfatVolume m_volume;
    const FolderModel& m_model;
    std::optional<std::uint64_t> m_volumeCluster0Start;
    std::unordered_map<std::uint32_t, std::size_t> m_nodeOfSelf; // this volume's folders: self -> node
    std::size_t m_nodesIndexed = 0;                              // FolderList entries looked at so far
    std::unordered_map<std::uint32_t, DataLayout> m_layouts;     // folder self -> what its set says
};

} // namespace salvora::exfat
