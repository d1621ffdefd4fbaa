// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/file_list.h"

#include <ctime>

#include "carving/file_types.h"
#include "fsrecovery/date_texts.h"

namespace salvora {
namespace {

// The five visible columns and their widths, shared by both lists; each list appends its hidden
// columns with width 0 after them.
std::vector<FileListColumn> commonColumns() {
    return {{"Name", 145}, {"Type", 60}, {"Size", 60}, {"Date", 60}, {"Time", 60}};
}

// Only the low 16 bits of the node's 64-bit date and time reach the text functions, since a FAT
// date or time word is 16 bits wide.
std::pair<std::string, std::string> fatWordTexts(const FolderNode& node) {
    return {FatDateText(static_cast<std::uint16_t>(node.date)),
            FatTimeText(static_cast<std::uint16_t>(node.time))};
}

// The pseudo-folder matches only when both name and self agree, so a real folder with the same
// name is dated normally. Its found-folder row carries date 0, so its date text comes from the
// current clock instead. Without a walker, the node's values are read as FAT words.
std::pair<std::string, std::string> folderDateTexts(const FolderNode& node, const FolderFileWalker* walker) {
    if (node.name == kMiscellaneousName && node.self == kMiscellaneousSelf)
        return {MiscellaneousDateText(std::time(nullptr)),
                FatTimeText(static_cast<std::uint16_t>(node.time))};
    // With a walker, the choice between FAT words and FILETIMEs is left to the walker, which can
    // override folderTimeTexts.
    return walker ? walker->folderTimeTexts(node) : fatWordTexts(node);
}

} // namespace

// Nine columns: the five visible ones plus four hidden ones at indexes 5 to 8, with SFN at
// file_list::SFN.
std::vector<FileListColumn> BasicSearchListColumns() {
    auto columns = commonColumns();
    columns.insert(columns.end(), {{"SelfCluster-Debug Info 1", 0},
                                   {"ParentCluster-Debug Info 2", 0},
                                   {"TreeItem-Debug Info 3", 0},
                                   {"SFN", 0}});
    return columns;
}

// Ten columns: FILE_SYS is appended last, at index 9, where file_list::FileSys points.
std::vector<FileListColumn> DeepSearchListColumns() {
    auto columns = commonColumns();
    columns.insert(columns.end(), {{"Sector-Debug Info 1", 0},
                                   {"ParentMFT-Debug Info 2", 0},
                                   {"SelfMFT-Debug Info 3", 0},
                                   {"SFN", 0},
                                   {"FILE_SYS", 0}});
    return columns;
}

// When the root number is the NTFS one, node.date holds one 64-bit FILETIME that yields both
// texts, and node.time is ignored. Otherwise both fields are read as FAT words.
std::pair<std::string, std::string> FolderFileWalker::folderTimeTexts(const FolderNode& node) const {
    return rootSelf() == kNtfsRootParent ? FileTimeTexts(node.date) : fatWordTexts(node);
}

// For example, 3 folder rows and 12 file rows give "3 Folders, 12 Files".
std::string FileList::countsLabel() const {
    return std::to_string(folderCount) + " Folders, " + std::to_string(fileCount) + " Files";
}

// The stream is cut off only when the name really ends in ":" plus the stream. For example,
// "a.txt:x" with stream "x" gives "a.txt_x". An empty stream or a name without that ending is
// returned unchanged. The size check runs first so the start offset handed to compare cannot wrap
// below zero.
std::string savedFileName(const FileListRow& row) {
    const std::string& name = row.cells[file_list::Name];
    const std::string suffix = ":" + row.stream;
    if (row.stream.empty() || name.size() < suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return name;
    return name.substr(0, name.size() - suffix.size()) + "_" + row.stream;
}

// The row keeps folder false and an empty stream, and the FileSys cell stays empty. folderCount is
// left alone.
void appendFileRow(FileList& list, const std::string& name, const std::string& size, const std::string& date,
                   const std::string& time, const std::string& debug1, const std::string& debug2,
                   const std::string& debug3, const std::string& shortName) {
    FileListRow row;
    row.cells[file_list::Name] = name;
    row.cells[file_list::Type] = FileTypeDescription(findExtension(name), name);
    row.cells[file_list::Size] = size;
    row.cells[file_list::Date] = date;
    row.cells[file_list::Time] = time;
    row.cells[file_list::Debug1] = debug1;
    row.cells[file_list::Debug2] = debug2;
    row.cells[file_list::Debug3] = debug3;
    row.cells[file_list::SFN] = shortName;
    list.rows.push_back(std::move(row));
    ++list.fileCount;
}

// The 0x1F separator keeps the two parts from running together: without it, "a1" with cluster "2"
// and "a" with cluster "12" would both give "a12".
std::string fileRowKey(const FileListRow& row) {
    return row.cells[file_list::Name] + '\x1f' + row.cells[file_list::Debug1];
}

void PopulateList(FolderModel& model, TreeItem selectedItem, FolderFileWalker* walker, FileList& list) {
    // The flag is cleared first, so a stop request for an earlier listing cannot cut this one
    // short.
    model.ListStopFlag = false;
    list.clear();
    const FolderTree& tree = model.tree;
    // For an invalid item the list stays cleared and empty.
    if (!tree.valid(selectedItem))
        return;

    const std::uint32_t rootSelf = walker ? walker->rootSelf() : kFatRootParent;
    const FolderNode* selected = model.nodeOf(selectedItem);
    // "Root" has no node, so its self is the root number, which is the parent number its child
    // folders carry.
    const std::uint32_t self = selected ? selected->self : rootSelf;
    // Listing a deleted folder marks all of its listed child folders deleted as well.
    const bool selectedDeleted = selected && selected->deleted;
    const bool miscellaneous = selected && selected->self == kMiscellaneousSelf;

    if (walker)
        walker->selectFolder(selected);
    // selectFolder must come before renaming and file listing. Renaming is skipped for the
    // pseudo-folder and for folders without children.
    if (walker && !miscellaneous && !tree.children(selectedItem).empty())
        walker->renameChildFolders(model, selectedItem, self);

    // Child folders. The children are copied: renaming may not add items, but a GUI may read the tree.
    const std::vector<TreeItem> children = tree.children(selectedItem);
    // The stop flag is tested before every child; a stop leaves the rows appended so far in the
    // list and adds no file rows.
    for (TreeItem child : children) {
        if (model.ListStopFlag)
            return;
        FolderNode* node = model.nodeOf(child);
        // Only children whose recorded parent equals the selected folder's self become rows. For
        // rows placed under KLX_Miscellaneous, that parent is forced to kMiscellaneousSelf.
        if (!node || node->parent != self)
            continue;
        // Written only when it changes: a window may be drawing the tree while a folder is listed.
        if (selectedDeleted && !node->deleted)
            node->deleted = true;
        auto [date, time] = folderDateTexts(*node, walker);
        FileListRow row;
        row.folder = true;
        row.cells[file_list::Name] = node->name;
        row.cells[file_list::Type] = "FOLDER";
        row.cells[file_list::Size] = "0";
        row.cells[file_list::Date] = std::move(date);
        row.cells[file_list::Time] = std::move(time);
        // The hidden columns hold self, parent and the tree item number, so a folder row can be
        // traced back to its tree item.
        row.cells[file_list::Debug1] = std::to_string(node->self);
        row.cells[file_list::Debug2] = std::to_string(node->parent);
        row.cells[file_list::Debug3] = std::to_string(child);
        list.rows.push_back(std::move(row));
        ++list.folderCount;
    }

    // KLX_Miscellaneous lists files too where the file system keeps files whose folder is gone (NTFS).
    if (walker && !model.ListStopFlag)
        walker->listFiles(list, self, model.ListStopFlag);
}

void RenameAllFolders(FolderModel& model, FolderFileWalker* walker) {
    const TreeItem root = model.tree.root();
    // An empty tree has nothing to rename or mark.
    if (root == kNoTreeItem)
        return;
    model.ListStopFlag = false;
    const std::uint32_t rootSelf = walker ? walker->rootSelf() : kFatRootParent;
    // Items are numbered in insertion order, but a parent is not always inserted before its children's
    // names matter; walk breadth first from the root instead.
    std::vector<TreeItem> pending{root};
    // pending grows while it is walked, so it is indexed rather than iterated; every parent is
    // visited before any of its children.
    for (std::size_t next = 0; next < pending.size(); ++next) {
        const TreeItem item = pending[next];
        const std::vector<TreeItem>& children = model.tree.children(item);
        if (children.empty())
            continue;
        const FolderNode* node = model.nodeOf(item);
        const std::uint32_t self = node ? node->self : rootSelf;
        // Because a parent is handled before its children, a mark set here is read when the
        // child's own turn comes. For example, if A is deleted, its child B is marked on A's turn,
        // then B's grandchild C is marked on B's turn.
        const bool deleted = node && node->deleted;
        if (walker && !(node && node->self == kMiscellaneousSelf)) {
            walker->selectFolder(node);
            walker->renameChildFolders(model, item, self);
        }
        // The children are read again after renaming rather than through the reference taken
        // above.
        for (TreeItem child : model.tree.children(item)) {
            FolderNode* childNode = model.nodeOf(child);
            if (deleted && childNode && childNode->parent == self && !childNode->deleted)
                childNode->deleted = true;
            pending.push_back(child);
        }
    }
}

bool ScanFoundNothing(const FolderModel& model, bool scanFoundFolders) {
    const FolderTree& tree = model.tree;
    // At most one item means the tree holds "Root" alone, or nothing at all.
    if (tree.itemCount() <= 1)
        return true;
    if (tree.itemCount() == 2 && !scanFoundFolders) {
        // "Root" has no node, so with two items the single other item is the first node. The scan
        // found nothing only when that node is the pseudo-folder.
        const FolderNode* only = model.FolderList.empty() ? nullptr : &model.FolderList.front();
        return only && only->self == kMiscellaneousSelf;
    }
    return false;
}

} // namespace salvora
