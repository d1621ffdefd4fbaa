// SPDX-License-Identifier: GPL-3.0-or-later
#include "save/save_run.h"

#include <filesystem>
#include <vector>

#include "base/saturating.h"
#include "save/listed_file_writer.h"
#include "storage/output_naming.h"

namespace salvora {
namespace {

// One ticked folder and the path it is saved to.
struct PlannedFolder {
    // Stays kNoTreeItem only for the folder planRows builds, and save() gives no folder progress
    // tick for such a folder.
    TreeItem item = kNoTreeItem;
    std::string path;
    FileList files;
    std::optional<std::uint64_t> cluster0Start; // the folder's volume; none for "Root" and loose rows
};

// A run is used once: one of the plan methods fills m_planned and counts totals into m_report,
// then save() writes. Counting during planning means FilesToSave and the progress totals are known
// before the first byte is written.
class SaveRun {
public:
    // m_state is bound here, so the public entry points reset the shared SaveState before
    // constructing the run.
    SaveRun(SaveRunContext& context) : m_context(context), m_state(context.save.state) {}

    // The tree's root item maps to destination itself and every other top-level item to a
    // subfolder named after its tree text; insideTicked starts false so each item's own check
    // state decides.
    void planTree(const std::string& destination) {
        // Folders below the first level get their names when their parent's directory is read.
        RenameAllFolders(m_context.model, &m_context.walker);
        const FolderTree& tree = m_context.model.tree;
        for (TreeItem top : tree.topLevelItems())
            plan(top,
                 tree.root() == top ? destination : destination + "/" + safeComponentName(tree.text(top)),
                 false);
    }

    // Unlike planTree, insideTicked is true here, so each given folder and all its descendants are
    // planned whole whatever their ticks say.
    void planSubtrees(const std::vector<TreeItem>& items, const std::string& destination) {
        RenameAllFolders(m_context.model, &m_context.walker);
        for (TreeItem item : items)
            plan(item, pathOf(item, destination), true);
    }

    // Loose rows become one planned folder with no tree item and no volume; subfolder rows are
    // dropped and totals.folders is not raised.
    void planRows(const std::vector<FileListRow>& rows, const std::string& destination) {
        PlannedFolder folder;
        folder.path = destination;
        for (const FileListRow& row : rows)
            if (!row.folder)
                folder.files.rows.push_back(row);
        count(folder.files);
        m_planned.push_back(std::move(folder));
    }

    SaveRunReport save() {
        // Totals were counted during planning, so the full file count is published before any file
        // is written.
        m_state.FilesToSave = m_report.totals.files;
        // Every folder first: a file from a damaged directory may carry the name of a folder beside it, and
        // the folder must not then be lost to the file.
        for (const PlannedFolder& folder : m_planned) {
            // A refused folder is counted and noted, but the loop below still tries its files,
            // which then fail one by one.
            CreateFolderPath(folder.path);
            if (const int refusal = FolderRefusal(folder.path)) {
                ++m_report.foldersFailed;
                note(folder.path, FileSaveOutcome::failed(FileSaveOutcome::Failure::CannotCreate, refusal));
            }
        }
        // Only folders with a tree item tick progress, matching totals.folders, which only plan()
        // raises.
        std::uint64_t foldersDone = 0;
        for (const PlannedFolder& folder : m_planned) {
            if (folder.item != kNoTreeItem && m_context.progress)
                m_context.progress->folderSaved(++foldersDone, m_report.totals.folders);
            for (const FileListRow& row : folder.files.rows) {
                // The volume is chosen before every file, so save.params describe the row's own
                // volume when the writer reads.
                if (m_context.volumes)
                    m_context.volumes->selectVolume(folder.cluster0Start, row, m_context.save);
                saveFile(folder.path, row);
            }
        }
        // StopSaving may be set mid-run by the progress window; its value at the end becomes the
        // report's flag.
        m_report.stopped = m_state.StopSaving;
        return m_report;
    }

private:
    // Ticked folders are saved whole; inside a partly ticked folder only what is ticked.
    void plan(TreeItem item, const std::string& path, bool insideTicked) {
        const FolderTree& tree = m_context.model.tree;
        CheckState check = tree.checkState(item);
        bool ticked = insideTicked || check == CheckState::Ticked;
        if (!ticked && check != CheckState::PartlyTicked)
            return;
        const auto& tickedFiles = tree.item(item).tickedFiles;
        if (ticked || !tickedFiles.empty()) {
            PlannedFolder folder{item, path, {}, std::nullopt};
            // The Root item has no node: it lists from the walker's root and keeps no
            // cluster0Start.
            std::uint32_t self = m_context.walker.rootSelf();
            const FolderNode* node = m_context.model.nodeOf(item);
            if (node) {
                self = node->self;
                folder.cluster0Start = node->cluster0Start;
            }
            // The folder is selected before its files are listed again from the medium.
            m_context.walker.selectFolder(node);
            m_context.walker.listFiles(folder.files, self, m_context.model.ListStopFlag);
            // A folder not ticked whole gives only the files ticked in its list.
            std::erase_if(folder.files.rows, [&](const FileListRow& row) {
                // Folder rows always go: subfolders are planned by the recursion below, not as
                // files.
                return row.folder || (!ticked && !tickedFiles.contains(fileRowKey(row)));
            });
            ++m_report.totals.folders;
            count(folder.files);
            m_planned.push_back(std::move(folder));
        }
        // Passing ticked on makes a ticked ancestor cover every descendant.
        for (TreeItem child : tree.children(item))
            plan(child, path + "/" + safeComponentName(tree.text(child)), ticked);
    }

    // Where a folder is saved: its ancestors' names below destination ("Root" stands for destination).
    std::string pathOf(TreeItem item, const std::string& destination) const {
        const FolderTree& tree = m_context.model.tree;
        std::vector<std::string> names;
        // Walks upward, stopping at the root or an invalid item, so the root's name never enters
        // the path. Example: an item at Root/DCIM/100 gives names [100, DCIM], so the path is
        // destination/DCIM/100.
        for (TreeItem at = item; tree.valid(at) && at != tree.root(); at = tree.parent(at))
            names.push_back(safeComponentName(tree.text(at)));
        std::string path = destination;
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            path += "/" + *it;
        return path;
    }

    // Listed sizes are added with saturation, so a garbled huge size caps the total instead of
    // wrapping; progress hears the totals after every folder.
    void count(const FileList& files) {
        m_report.totals.files += files.rows.size();
        for (const FileListRow& row : files.rows)
            m_report.totals.bytes =
                saturatingAdd(m_report.totals.bytes, listCellNumber(row.cells[file_list::Size]));
        if (m_context.progress)
            m_context.progress->counted(m_report.totals);
    }

    void saveFile(const std::string& folderPath, const FileListRow& row) {
        // After a stop each remaining row is counted as skipped without a request, so every row
        // ends in exactly one of written, skipped or failed.
        if (m_state.StopSaving) {
            ++m_report.filesSkipped;
            return;
        }
        FileSaveRequest request;
        request.displayName = row.cells[file_list::Name];
        request.destinationPath = folderPath + "/" + safeComponentName(savedFileName(row));
        // 1 makes the writer resolve name conflicts, count the file and show its progress.
        request.askFlag = 1;
        const FileSaveOutcome outcome = WriteListedFile(m_context.save, row, request);
        switch (outcome.status) {
        case FileSaveOutcome::Status::Skipped:
            ++m_report.filesSkipped;
            return;
        case FileSaveOutcome::Status::Failed:
            ++m_report.filesFailed;
            note(request.destinationPath, outcome);
            return;
        case FileSaveOutcome::Status::Written:
            ++m_report.filesWritten;
            m_report.bytesWritten = saturatingAdd(m_report.bytesWritten, outcome.bytes);
            // Each bool adds 0 or 1, so one written file can raise several of these counters at
            // once.
            m_report.filesFromFreeClusters += outcome.rule == FatDataRule::FreeClusters;
            m_report.filesFromConsecutiveClusters += outcome.rule == FatDataRule::Consecutive;
            m_report.filesCut += outcome.cut;
            m_report.filesOverwritten += outcome.doubt == DataDoubt::Overwritten;
            m_report.filesUncertain += outcome.doubt == DataDoubt::Uncertain;
            m_report.filesDamaged += outcome.undecodableBytes > 0;
            m_report.filesEncrypted += outcome.encrypted;
            // Failed files are always noted; written ones only when cut, in doubt, damaged or
            // encrypted.
            if (outcome.worthNoting())
                note(request.destinationPath, outcome);
            return;
        }
    }

    void note(const std::string& path, const FileSaveOutcome& outcome) {
        ++m_report.notable;
        // notable keeps counting past the cap; only the first kMostNotedFiles are kept with their
        // outcome.
        if (m_report.noted.size() < kMostNotedFiles)
            m_report.noted.push_back({path, outcome});
    }

    SaveRunContext& m_context;
    SaveState& m_state;
    std::vector<PlannedFolder> m_planned;
    SaveRunReport m_report;
};

// Clears the earlier save's conflict answer and duplicate numbering so an "All" answer or a
// "_dd_N" count does not carry over; FilesToSave is set later by save(), and QuietSave is left as
// is.
void resetForNewSave(SaveState& state) {
    state.StopSaving = false;
    state.SkipCurrentFile = false;
    state.FilesSaved = 0;
    state.conflictAnswer = ConflictAnswer::Overwrite;
    state.duplicateNames.clear();
}

// A destination that cannot take files is refused before anything is counted or written: every file would
// fail the same way.
std::optional<SaveRunReport> refusedDestination(const std::string& destination) {
    // The destination is created even when no file would be saved; a refusal of 0 means it can
    // take files.
    CreateFolderPath(destination);
    const int refusal = FolderRefusal(destination);
    if (refusal == 0)
        return std::nullopt;
    SaveRunReport report;
    report.destinationRefusal = refusal;
    // Only destinationRefusal is set, so totals stay zero and incomplete() is true.
    return report;
}

} // namespace

// A failure gives one clause; otherwise each applying clause is appended in a fixed order, so a
// file both cut and encrypted reads "a.bin: cut to 16384 bytes, where its volume ends: encrypted:
// …".
std::string describeNotedFile(const NotedFile& noted) {
    if (noted.outcome.status == FileSaveOutcome::Status::Failed)
        return noted.path + ": " + describeFailure(noted.outcome);
    std::string line = noted.path;
    if (noted.outcome.cut)
        line += ": cut to " + std::to_string(noted.outcome.bytes) + " bytes, where its volume ends";
    if (noted.outcome.doubt == DataDoubt::Overwritten)
        line += ": deleted, and its clusters now hold other files";
    if (noted.outcome.doubt == DataDoubt::Uncertain)
        line += ": deleted, its chain is gone, and another deleted file begins among the clusters read after "
                "its first: they may be that file's";
    if (noted.outcome.undecodableBytes > 0)
        line += ": damaged: " + std::to_string(noted.outcome.undecodableBytes) +
                " bytes of compressed data cannot be decompressed and are saved as zeros";
    if (noted.outcome.encrypted)
        line += ": encrypted: saved as stored, cannot be opened without the owner's key";
    return line;
}

SaveRunReport RunTreeSave(SaveRunContext& context, const std::string& destination) {
    // The refusal check comes before the reset, so a refused save leaves the previous save's state
    // untouched; the same order holds in the two functions below.
    if (auto refused = refusedDestination(destination))
        return *refused;
    resetForNewSave(context.save.state);
    SaveRun run(context);
    run.planTree(destination);
    return run.save();
}

SaveRunReport SaveFolderSubtrees(SaveRunContext& context, const std::vector<TreeItem>& folders,
                                 const std::string& destination) {
    if (auto refused = refusedDestination(destination))
        return *refused;
    resetForNewSave(context.save.state);
    SaveRun run(context);
    run.planSubtrees(folders, destination);
    return run.save();
}

SaveRunReport SaveListedFiles(SaveRunContext& context, const std::vector<FileListRow>& rows,
                              const std::string& destination) {
    if (auto refused = refusedDestination(destination))
        return *refused;
    resetForNewSave(context.save.state);
    SaveRun run(context);
    run.planRows(rows, destination);
    return run.save();
}

} // namespace salvora
