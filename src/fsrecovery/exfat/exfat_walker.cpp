// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/exfat/exfat_walker.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

#include "base/text.h"
#include "fsrecovery/date_texts.h"

namespace salvora::exfat {
namespace {

// The free-cluster search reads this much at a time.
constexpr std::uint64_t kOrphanChunkBytes = 1024 * 1024;
// A lost directory is recognised from the start of its first cluster: enough for the longest entry set.
constexpr std::uint64_t kSetProbeBytes = 8192;
// Folders nest no deeper than this when a folder's clusters are looked up through its parents.
constexpr int kMaxFolderDepth = 4096;

// Each of these words goes into Debug3, and exfatFileCells finds each one by substring search.
// Because of that, none of the three words may contain another.
constexpr const char* kContiguousFlag = "contiguous";
constexpr const char* kDeletedFlag = "deleted";
constexpr const char* kUncertainFlag = "uncertain";

// A directory waiting to be read. When deleted is set, walk queues every folder found inside it as
// deleted, even if that folder's own set is live.
struct PendingDirectory {
    std::uint32_t self = 0; // 0: the root
    std::vector<ClusterRun> clusters;
    bool deleted = false;
};

// Used once per scan through run(). walk and searchFreeClusters share m_claimed and m_covered, so
// a folder the walk listed or read is neither listed again nor taken for a lost directory.
class ExfatScanner {
public:
    ExfatScanner(ExfatVolume& volume, TextTable& foundFolders, ProgressSink& progress, const StopFlag& stop,
                 std::uint64_t orphanNamesBefore)
        : m_volume(volume), m_rows(foundFolders), m_progress(progress), m_stop(stop),
          m_orphanNamesBefore(orphanNamesBefore) {}

    // The order matters. The tables are loaded before any directory is read. The root's cluster is
    // claimed first, so no folder can list it as its own. The tree walk comes before the
    // free-cluster search, because the search skips every cluster the walk covered.
    ExfatScanOutcome run() {
        AppendMiscellaneousRow(m_rows);
        m_volume.loadTables();
        const ExfatGeometry& g = m_volume.geometry();
        m_claimed.insert(g.rootCluster);
        walk({0, m_volume.rootClusters(), false});
        searchFreeClusters();
        return m_outcome;
    }

private:
    // The stop is latched in the outcome: once it has been seen, every later check returns true,
    // even if the flag clears.
    bool stopRequested() {
        if (m_stop)
            m_outcome.stopped = true;
        return m_outcome.stopped;
    }

    // Reads the directories breadth first from start: every live folder first, then the deleted ones, so that
    // a live folder always claims its first cluster before a deleted folder that once had it.
    void walk(PendingDirectory start) {
        std::deque<PendingDirectory> live{std::move(start)};
        // Live folders are always taken first. A deleted set waits in m_deleted until no live
        // folder is left, and only then gets its claim.
        while (!stopRequested() && (!live.empty() || !m_deleted.empty())) {
            PendingDirectory directory;
            if (!live.empty()) {
                directory = std::move(live.front());
                live.pop_front();
            } else {
                auto [parent, set] = std::move(m_deleted.front());
                m_deleted.pop_front();
                // A deleted folder whose first cluster is already claimed is not read at all, so
                // its entries are never listed under it.
                if (!claim(set, parent, true))
                    continue;
                directory = {set.firstCluster, m_volume.clustersOf(layoutOf(set, true)), true};
            }
            // Every cluster read as a directory is marked here. The free-cluster search then skips
            // it, and adoptOrphan refuses it as a lost directory.
            for (const ClusterRun& run : directory.clusters)
                for (std::uint32_t i = 0; i < run.clusterCount; ++i)
                    m_covered.insert(run.firstCluster + i);
            const DirectoryEntries entries = m_volume.readDirectory(directory.clusters);
            for (const FileEntrySet& set : entries.sets) {
                if (!set.directory())
                    continue;
                // Any folder inside a deleted directory is queued as deleted, with this directory
                // as its parent.
                if (set.deleted || directory.deleted) {
                    m_deleted.emplace_back(directory.self, set);
                } else if (claim(set, directory.self, false)) {
                    live.push_back({set.firstCluster, m_volume.clustersOf(layoutOf(set, false)), false});
                }
            }
        }
    }

    static DataLayout layoutOf(const FileEntrySet& set, bool deleted) {
        return {set.firstCluster, set.dataLength, set.noFatChain, deleted};
    }

    // Adds the folder's row unless its first cluster is no heap cluster or belongs to a folder already: a
    // deleted folder whose cluster a live folder took over has lost its entries to it.
    bool claim(const FileEntrySet& set, std::uint32_t parent, bool deleted) {
        // Clusters 0 and 1 (below the heap) and numbers at or past the end of the heap are
        // refused, and so is the number reserved for KLX_Miscellaneous. In each of these cases no
        // row is added and the folder is not read.
        const std::uint32_t self = set.firstCluster;
        if (!m_volume.geometry().isHeapCluster(self) || self == kMiscellaneousSelf)
            return false;
        // A second folder naming a cluster that is already claimed is dropped. Only a deleted one
        // counts as superseded; a duplicate live one is dropped without being counted.
        if (m_claimed.count(self)) {
            if (deleted)
                ++m_outcome.supersededFolders;
            return false;
        }
        m_claimed.insert(self);
        addRow(utf16ToUtf8(set.name), self, parent, set.modified, set.attributes, deleted);
        ++m_outcome.folders;
        return true;
    }

    // The Sector cell is the absolute sector of the folder's first cluster. The whole packed
    // timestamp goes into Date, while Time and Size stay "0" for folders.
    void addRow(const std::string& name, std::uint32_t self, std::uint32_t parent, const Timestamp& modified,
                std::uint16_t attributes, bool deleted) {
        const std::size_t row = m_rows.appendRow();
        m_rows.setCell(row, found_folder::Name, name);
        m_rows.setCell(row, found_folder::Sector, std::to_string(m_volume.geometry().clusterSector(self)));
        m_rows.setCell(row, found_folder::Self, std::to_string(self));
        m_rows.setCell(row, found_folder::Parent, std::to_string(parent));
        m_rows.setCell(row, found_folder::Date, std::to_string(modified.packed()));
        m_rows.setCell(row, found_folder::Time, "0");
        m_rows.setCell(row, found_folder::Size, "0");
        m_rows.setCell(row, found_folder::Attr, std::to_string(attributes));
        m_rows.setCell(row, found_folder::Type, "FOLDER");
        if (deleted)
            m_rows.setCell(row, found_folder::Deleted, "1");
    }

    // A cluster is searched only if the bitmap marks it free and no directory read so far covers
    // it. Without a bitmap, every uncovered heap cluster qualifies.
    bool examinable(std::uint32_t cluster) const {
        return !m_volume.bitmap().allocated(cluster) && !m_covered.count(cluster);
    }

    // Directories nothing points at: free clusters that begin with an entry set whose checksum holds. The
    // ones no other such directory names become folders under KLX_Miscellaneous, with what they hold.
    void searchFreeClusters() {
        const ExfatGeometry& g = m_volume.geometry();
        const std::uint64_t clusterBytes = g.clusterBytes();
        if (clusterBytes == 0 || stopRequested())
            return;
        // Clusters per read are capped near 1 MiB. For example, 4 KiB clusters give 256 per read,
        // while 4 MiB clusters give 1024*1024/4194304 = 0, which is raised to 1.
        const std::uint64_t chunkClusters = std::max<std::uint64_t>(1, kOrphanChunkBytes / clusterBytes);
        // The end is computed in 64 bits, so kFirstCluster plus clusterCount cannot wrap.
        const std::uint64_t end = std::uint64_t{kFirstCluster} + g.clusterCount;
        m_progress.setRange(kFirstCluster, end);
        std::vector<std::uint32_t> found;
        std::unordered_set<std::uint32_t> named;
        std::vector<std::byte> chunk;
        for (std::uint64_t cluster = kFirstCluster; cluster < end;) {
            if (stopRequested())
                return;
            if (!examinable(static_cast<std::uint32_t>(cluster))) {
                ++cluster;
                continue;
            }
            // A run of examinable clusters, read in one request.
            std::uint64_t count = 1;
            // The run grows until it reaches chunkClusters, the end of the heap, or the first
            // cluster that is allocated or already covered.
            while (count < chunkClusters && cluster + count < end &&
                   examinable(static_cast<std::uint32_t>(cluster + count)))
                ++count;
            m_progress.setPosition(cluster);
            chunk.resize(count * clusterBytes);
            // If the read fails, the whole run is passed over without probing any of its clusters.
            if (m_volume.readSectors(g.clusterSector(static_cast<std::uint32_t>(cluster)),
                                     static_cast<std::uint32_t>(count * g.sectorsPerCluster), chunk.data())) {
                for (std::uint64_t i = 0; i < count; ++i) {
                    // Only the first min(clusterBytes, 8192) bytes of each cluster are probed.
                    // With 512-byte clusters, that is the whole cluster.
                    const ByteSpan start =
                        ByteSpan(chunk).subspan(i * clusterBytes, std::min(clusterBytes, kSetProbeBytes));
                    if (!beginsWithEntrySet(start, m_volume.upcase()))
                        continue;
                    found.push_back(static_cast<std::uint32_t>(cluster + i));
                    // Every folder named by a found directory goes into named. A lost directory
                    // that another lost directory names is its child, not a top-level lost folder.
                    for (const FileEntrySet& set : parseDirectoryEntries(start, m_volume.upcase()).sets)
                        if (set.directory())
                            named.insert(set.firstCluster);
                }
            }
            cluster += count;
        }
        m_progress.setPosition(end);
        // First the directories no other lost directory names, then any left over (they name each other).
        for (bool onlyUnnamed : {true, false})
            for (std::uint32_t cluster : found)
                if ((!onlyUnnamed || !named.count(cluster)) && !stopRequested())
                    adoptOrphan(cluster);
    }

    void adoptOrphan(std::uint32_t cluster) {
        if (m_claimed.count(cluster) || m_covered.count(cluster))
            return;
        m_claimed.insert(cluster);
        ++m_outcome.orphanFolders;
        // Numbering continues after other volumes' lost folders. For example, with
        // orphanNamesBefore 3, the first folder adopted here is DIR4.
        addRow("DIR" + std::to_string(m_orphanNamesBefore + m_outcome.orphanFolders), cluster,
               kMiscellaneousSelf, Timestamp{}, kDirectoryAttribute, true);
        // The lost directory is walked as deleted, so every folder found in it and below is listed
        // as deleted too.
        walk({cluster, m_volume.orphanDirectoryClusters(cluster), true});
    }

    ExfatVolume& m_volume;
    TextTable& m_rows;
    ProgressSink& m_progress;
    const StopFlag& m_stop;
    const std::uint64_t m_orphanNamesBefore;
    ExfatScanOutcome m_outcome;
    std::unordered_set<std::uint32_t> m_claimed;                  // first clusters of the folders listed
    std::unordered_set<std::uint32_t> m_covered;                  // clusters of the directories read
    std::deque<std::pair<std::uint32_t, FileEntrySet>> m_deleted; // parent, set: waiting for the live ones
};

} // namespace

ExfatScanOutcome ScanExfatVolume(ExfatVolume& volume, TextTable& foundFolders, ProgressSink& progress,
                                 const StopFlag& stop, std::uint64_t orphanNamesBefore) {
    // A new scanner is made per call, so claims and covered clusters never carry over from one
    // volume to the next.
    return ExfatScanner(volume, foundFolders, progress, stop, orphanNamesBefore).run();
}

void storeExfatFileCells(FileListRow& row, const ExfatFileCells& cells) {
    row.cells[file_list::Debug1] = std::to_string(cells.firstCluster);
    row.cells[file_list::Debug2] = std::to_string(cells.validDataLength);
    // The set flags are joined by single spaces in a fixed order. For example, a contiguous
    // deleted file gives "contiguous deleted", and a file with no flag set leaves Debug3 empty.
    std::string flags;
    for (const auto& [set, flag] :
         {std::pair{cells.noFatChain, kContiguousFlag}, std::pair{cells.deleted, kDeletedFlag},
          std::pair{cells.uncertain, kUncertainFlag}})
        if (set)
            flags += flags.empty() ? flag : std::string(" ") + flag;
    row.cells[file_list::Debug3] = flags;
}

ExfatFileCells exfatFileCells(const FileListRow& row) {
    ExfatFileCells cells;
    // The parsed number is narrowed to 32 bits by the cast.
    cells.firstCluster = static_cast<std::uint32_t>(trimmedDecimalToUint64(row.cells[file_list::Debug1]));
    cells.validDataLength = trimmedDecimalToUint64(row.cells[file_list::Debug2]);
    const std::string& flags = row.cells[file_list::Debug3];
    cells.noFatChain = flags.find(kContiguousFlag) != std::string::npos;
    cells.deleted = flags.find(kDeletedFlag) != std::string::npos;
    cells.uncertain = flags.find(kUncertainFlag) != std::string::npos;
    return cells;
}

ExfatFolderWalker::ExfatFolderWalker(ExfatVolume volume, const FolderModel& model,
                                     std::optional<std::uint64_t> volumeCluster0Start)
    : m_volume(std::move(volume)), m_model(model), m_volumeCluster0Start(volumeCluster0Start) {
    // The tables are read once per walker, so every later listing uses the same bitmap and up-case
    // table.
    m_volume.loadTables();
}

const FolderNode* ExfatFolderWalker::folderNode(std::uint32_t self) {
    if (!m_volumeCluster0Start)
        return m_model.nodeOf(m_model.itemOfSelf(self));
    // Other volumes' folders reuse the same cluster numbers: only this volume's are indexed.
    const std::vector<FolderNode>& nodes = m_model.FolderList;
    // FolderList is indexed incrementally, picking up only the nodes appended since the last call.
    // If the list is now shorter than what was indexed, the index is rebuilt from scratch.
    // try_emplace keeps the first node seen for a given self number.
    if (m_nodesIndexed > nodes.size()) {
        m_nodeOfSelf.clear();
        m_nodesIndexed = 0;
    }
    for (; m_nodesIndexed < nodes.size(); ++m_nodesIndexed)
        if (nodes[m_nodesIndexed].cluster0Start == *m_volumeCluster0Start)
            m_nodeOfSelf.try_emplace(nodes[m_nodesIndexed].self, m_nodesIndexed);
    const auto found = m_nodeOfSelf.find(self);
    return found == m_nodeOfSelf.end() ? nullptr : &nodes[found->second];
}

std::pair<std::string, std::string> ExfatFolderWalker::folderTimeTexts(const FolderNode& node) const {
    return TimestampTexts(Timestamp::unpack(node.date));
}

std::vector<ClusterRun> ExfatFolderWalker::directoryClusters(std::uint32_t self, int depth) {
    if (self == kFatRootParent)
        return m_volume.rootClusters();
    // m_layouts is filled from the parent's directory. After one sibling has been resolved, every
    // other child of the same parent is served from this cache.
    if (auto known = m_layouts.find(self); known != m_layouts.end())
        return m_volume.clustersOf(known->second);
    const FolderNode* node = folderNode(self);
    // A folder is read as a lost directory when it has no node, hangs under KLX_Miscellaneous, or
    // names itself as its parent. The same happens when the parent chain runs deeper than
    // kMaxFolderDepth, which ends the recursion if parents form a loop.
    if (!node || node->parent == kMiscellaneousSelf || node->parent == self || depth > kMaxFolderDepth)
        return m_volume.orphanDirectoryClusters(self);
    // Read the parent's directory once; it describes all its child folders.
    const DirectoryEntries parent = m_volume.readDirectory(directoryClusters(node->parent, depth + 1));
    // Every subfolder of a deleted parent is recorded as deleted, just as the scan queued it.
    const bool parentDeleted = [&] {
        const FolderNode* p = folderNode(node->parent);
        return p && p->deleted;
    }();
    for (const FileEntrySet& set : parent.sets) {
        if (!set.directory())
            continue;
        // A live set wins over a deleted one naming the same cluster (the folder was renamed or moved).
        const bool deleted = set.deleted || parentDeleted;
        auto known = m_layouts.find(set.firstCluster);
        // The first set seen for a cluster is kept. The only exception is a live set, which
        // replaces a recorded deleted one.
        if (known == m_layouts.end() || (known->second.deleted && !deleted))
            m_layouts[set.firstCluster] = {set.firstCluster, set.dataLength, set.noFatChain, deleted};
    }
    if (auto known = m_layouts.find(self); known != m_layouts.end())
        return m_volume.clustersOf(known->second);
    return m_volume.orphanDirectoryClusters(self);
}

void ExfatFolderWalker::listFiles(FileList& list, std::uint32_t self, const StopFlag& listStop) {
    // KLX_Miscellaneous holds folders only, so there are no files to list for it.
    if (self == kMiscellaneousSelf || listStop)
        return;
    const DirectoryEntries entries = m_volume.readDirectory(directoryClusters(self, 0));
    const FolderNode* folder = folderNode(self);
    // The root is never treated as deleted, whatever its node says.
    const bool folderDeleted = self != kFatRootParent && folder && folder->deleted;
    for (const FileEntrySet& set : entries.sets) {
        if (listStop)
            return;
        // Subfolders appear in the folder tree, so only files get rows here.
        if (set.directory())
            continue;
        const bool deleted = set.deleted || folderDeleted;
        auto [date, time] = TimestampTexts(set.modified);
        appendFileRow(list, utf16ToUtf8(set.name), std::to_string(set.dataLength), date, time, {}, {}, {});
        storeExfatFileCells(list.rows.back(),
                            {set.firstCluster, std::min(set.validDataLength, set.dataLength), set.noFatChain,
                             deleted, deleted && crossesDeletedNeighbour(set, entries, folderDeleted)});
    }
}

bool ExfatFolderWalker::crossesDeletedNeighbour(const FileEntrySet& file, const DirectoryEntries& entries,
                                                bool folderDeleted) {
    // A file without a FAT chain is contiguous by its entry set, so nothing in it can belong to a
    // neighbour.
    if (file.noFatChain)
        return false;
    const DataPlacement placement = m_volume.placementOf({file.firstCluster, file.dataLength, false, true});
    // If placementOf did not fall back to free clusters, the file's clusters came from a chain, so
    // no neighbour can be inside them.
    if (!placement.fromFreeClusters)
        return false;
    for (const FileEntrySet& other : entries.sets) {
        // In a deleted folder, every entry counts as deleted. A set with the same first cluster as
        // the file is skipped. Directory sets are not filtered out here.
        if ((!other.deleted && !folderDeleted) || other.firstCluster == file.firstCluster)
            continue;
        // For example, a run starting at 100 with 5 clusters covers clusters 100 to 104. Another
        // deleted entry starting at 103 gives 103-100 = 3, which is less than 5, so the file is
        // uncertain.
        for (const ClusterRun& run : placement.runs)
            if (other.firstCluster >= run.firstCluster &&
                other.firstCluster - run.firstCluster < run.clusterCount)
                return true;
    }
    return false;
}

} // namespace salvora::exfat
