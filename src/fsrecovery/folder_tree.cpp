// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/folder_tree.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/text.h"
#include "fsrecovery/date_texts.h"

namespace salvora {

// The row stands for the pseudo-folder: its self is kMiscellaneousSelf, parent, sector, date and
// size are 0, the time is the current FAT time word, and the attribute is 16 (the FAT directory
// bit). Its type is FOLDER, so BuildTree and DrainChildren take it like any found folder. The new
// row's index is returned.
std::size_t AppendMiscellaneousRow(TextTable& foundFolders) {
    const std::size_t row = foundFolders.appendRow();
    foundFolders.setCell(row, found_folder::Name, std::string(kMiscellaneousName));
    foundFolders.setCell(row, found_folder::Sector, "0");
    foundFolders.setCell(row, found_folder::Self, std::to_string(kMiscellaneousSelf));
    foundFolders.setCell(row, found_folder::Parent, "0");
    foundFolders.setCell(row, found_folder::Date, "0");
    foundFolders.setCell(row, found_folder::Time, std::to_string(CurrentFatTimeWord()));
    foundFolders.setCell(row, found_folder::Size, "0");
    foundFolders.setCell(row, found_folder::Attr, "16");
    foundFolders.setCell(row, found_folder::Type, "FOLDER");
    return row;
}
namespace {

// A table cell as an unsigned 32-bit number; nullopt when it is not one.
std::optional<std::uint32_t> cellNumber(const std::string& text) {
    // from_chars accepts no leading spaces or sign and stops at the first non-digit, so "12abc"
    // gives 12. Empty text, text not starting with a digit, and values above 32 bits give nullopt.
    std::uint32_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end == first)
        return std::nullopt;
    return value;
}

// Any failure leaves the value at 0, so empty, non-numeric or out-of-range cells read as 0.
std::uint64_t cellNumber64(const std::string& text) {
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The key the table sorts by, for a number we search for.
std::int32_t sortKey(std::uint32_t value) {
    // Values above INT32_MAX all map to INT32_MAX; for example, 3000000000 gives 2147483647.
    // Because of this, callers check every row with the same key against the exact number.
    return value > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())
               ? std::numeric_limits<std::int32_t>::max()
               : static_cast<std::int32_t>(value);
}

// First row at or after which the column's key is not below key (the table sorted by that column).
std::size_t lowerBound(const TextTable& table, std::size_t column, std::int32_t key) {
    // Binary search over rows ordered by the decimal-prefix key. The table must be sorted by that
    // column, or the result means nothing. For keys 0, 0, 5, 5, 9 and key 5, it returns 2; if
    // every key is below the searched one, it returns rowCount().
    std::size_t low = 0;
    std::size_t high = table.rowCount();
    while (low < high) {
        std::size_t middle = low + (high - low) / 2;
        if (decimalPrefixToInt32(table.cell(middle, column)) < key)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace

// ---- FolderTree ---------------------------------------------------------------------------------------

TreeItem FolderTree::ensureRoot() {
    // Repeated calls return the same item, so callers can ensure the root before every insert.
    if (m_root != kNoTreeItem)
        return m_root;
    // The root has no node index, so FolderModel::nodeOf gives null for it.
    m_root = insertItem(kNoTreeItem, std::string(kRootItemText), kImageRootItem, std::nullopt);
    mutableItem(m_root).expanded = true;
    return m_root;
}

TreeItem FolderTree::insertItem(TreeItem parent, std::string text, int image,
                                std::optional<std::size_t> node) {
    FolderTreeItem entry;
    entry.text = std::move(text);
    entry.image = image;
    // An invalid parent makes the new item a top-level one.
    entry.parent = valid(parent) ? parent : kNoTreeItem;
    entry.node = node;
    m_items.push_back(std::move(entry));
    // Items are numbered from 1 in insertion order: the first item is 1 and is stored at
    // m_items[0], the index that item() reads back.
    TreeItem item = static_cast<TreeItem>(m_items.size());
    if (valid(parent))
        mutableItem(parent).children.push_back(item);
    return item;
}

const FolderTreeItem& FolderTree::item(TreeItem item) const {
    // An invalid item yields one shared default entry, so callers read empty text and no children
    // instead of going out of range.
    static const FolderTreeItem kNone{};
    return valid(item) ? m_items[item - 1] : kNone;
}

void FolderTree::setText(TreeItem item, std::string text) {
    if (valid(item))
        mutableItem(item).text = std::move(text);
}

std::vector<TreeItem> FolderTree::topLevelItems() const {
    std::vector<TreeItem> items;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].parent == kNoTreeItem)
            items.push_back(static_cast<TreeItem>(i + 1));
    return items;
}

void FolderTree::setCheckState(TreeItem item, CheckState state) {
    if (valid(item))
        mutableItem(item).check = state;
}

void FolderTree::setSubtree(TreeItem item, CheckState state) {
    // Iterative: a hostile tree may be deep.
    std::vector<TreeItem> pending{item};
    while (!pending.empty()) {
        TreeItem current = pending.back();
        pending.pop_back();
        FolderTreeItem& entry = mutableItem(current);
        entry.check = state;
        entry.tickedFiles.clear();
        pending.insert(pending.end(), entry.children.begin(), entry.children.end());
    }
}

// Each ancestor up to the top is recomputed from its children. All children ticked makes it
// Ticked, and its file ticks are dropped because Ticked means every file is ticked. It becomes
// Unticked only when all children are unticked and no single file is ticked; anything else is
// PartlyTicked.
void FolderTree::updateAncestors(TreeItem item) {
    for (TreeItem ancestor = parent(item); valid(ancestor); ancestor = parent(ancestor)) {
        FolderTreeItem& entry = mutableItem(ancestor);
        const auto all = [&](CheckState state) {
            return std::all_of(entry.children.begin(), entry.children.end(),
                               [&](TreeItem child) { return checkState(child) == state; });
        };
        if (all(CheckState::Ticked)) {
            entry.check = CheckState::Ticked;
            entry.tickedFiles.clear();
        } else {
            entry.check = all(CheckState::Unticked) && entry.tickedFiles.empty() ? CheckState::Unticked
                                                                                 : CheckState::PartlyTicked;
        }
    }
}

void FolderTree::toggleCheck(TreeItem item) {
    if (!valid(item))
        return;
    // A PartlyTicked folder becomes Ticked; only a fully Ticked one becomes Unticked.
    setSubtree(item, checkState(item) == CheckState::Ticked ? CheckState::Unticked : CheckState::Ticked);
    updateAncestors(item);
}

// tickedFiles holds the keys of the files ticked one by one. A fully Ticked folder first expands
// into every key in fileKeys, then loses the clicked key; otherwise the clicked key is flipped.
// For example, with files a and b and no child folders: ticking a gives {a} and PartlyTicked, and
// ticking b gives {a, b}, which turns into Ticked with an empty set. The non-empty test keeps a
// folder with no ticked file from becoming Ticked.
void FolderTree::toggleFileTick(TreeItem folder, const std::string& key,
                                const std::vector<std::string>& fileKeys) {
    if (!valid(folder))
        return;
    FolderTreeItem& entry = mutableItem(folder);
    if (entry.check == CheckState::Ticked) {
        entry.tickedFiles = std::unordered_set<std::string>(fileKeys.begin(), fileKeys.end());
        entry.tickedFiles.erase(key);
    } else if (!entry.tickedFiles.erase(key)) {
        entry.tickedFiles.insert(key);
    }
    const auto all = [&](CheckState state) {
        return std::all_of(entry.children.begin(), entry.children.end(),
                           [&](TreeItem child) { return checkState(child) == state; });
    };
    const bool everyFile = std::all_of(fileKeys.begin(), fileKeys.end(), [&](const std::string& file) {
        return entry.tickedFiles.contains(file);
    });
    if (everyFile && all(CheckState::Ticked) && !entry.tickedFiles.empty()) {
        entry.check = CheckState::Ticked;
        entry.tickedFiles.clear();
    } else {
        entry.check = entry.tickedFiles.empty() && all(CheckState::Unticked) ? CheckState::Unticked
                                                                             : CheckState::PartlyTicked;
    }
    updateAncestors(folder);
}

bool FolderTree::fileTicked(TreeItem folder, const std::string& key) const {
    if (!valid(folder))
        return false;
    // A Ticked folder keeps an empty set, so every one of its files counts as ticked.
    if (checkState(folder) == CheckState::Ticked)
        return true;
    return item(folder).tickedFiles.contains(key);
}

void FolderTree::setExpanded(TreeItem item, bool expanded) {
    if (valid(item))
        mutableItem(item).expanded = expanded;
}

void FolderTree::sortChildrenByText(TreeItem item) {
    if (!valid(item))
        return;
    auto& children = mutableItem(item).children;
    // Names are ordered case-insensitively for ASCII, with ties broken by the exact bytes, and the
    // sort is stable. For example, "b", "A", "a" becomes "A", "a", "b".
    std::stable_sort(children.begin(), children.end(), [&](TreeItem a, TreeItem b) {
        const std::string upperA = toUpperAscii(text(a));
        const std::string upperB = toUpperAscii(text(b));
        return upperA != upperB ? upperA < upperB : text(a) < text(b);
    });
}

// ---- FolderModel --------------------------------------------------------------------------------------

void FolderModel::reset() {
    tree.clear();
    FolderList.clear();
    FolderCount = 0;
    lastInsertedValid = false;
    lastInsertedSelf = 0;
    lastInsertedItem = kNoTreeItem;
    treeLinkRowOfSelf.clear();
    nodeOfSelf.clear();
    ListStopFlag = false;
}

FolderNode* FolderModel::nodeOf(TreeItem item) {
    auto index = tree.node(item);
    // Returns null for an item without a node (such as "Root") or with a node index past the end
    // of FolderList.
    return index && *index < FolderList.size() ? &FolderList[*index] : nullptr;
}

const FolderNode* FolderModel::nodeOf(TreeItem item) const {
    auto index = tree.node(item);
    return index && *index < FolderList.size() ? &FolderList[*index] : nullptr;
}

TreeItem FolderModel::itemOfSelf(std::uint32_t self) const {
    auto found = nodeOfSelf.find(self);
    // nodeOfSelf is filled with emplace, so when two nodes share a self, the first one wins.
    if (found == nodeOfSelf.end() || found->second >= FolderList.size())
        return kNoTreeItem;
    return FolderList[found->second].treeItem;
}

// ---- FolderTreeBuilder --------------------------------------------------------------------------------

void FolderTreeBuilder::status(const std::string& text) {
    if (m_progress)
        m_progress->setStatus(text);
}

// TreeLinkTable maps a self (column 0) to its tree item (column 1), and treeLinkRowOfSelf maps a
// self to its row. An index hit counts only if that row still holds the same self. A present self
// whose column 1 is not a number gives kNoTreeItem; nullopt means the self is not linked.
std::optional<TreeItem> FolderTreeBuilder::lookUpTreeLink(std::uint32_t self) {
    TextTable& links = m_tables.TreeLinkTable;
    auto& index = m_model.treeLinkRowOfSelf;
    const std::string selfText = std::to_string(self);
    auto found = index.find(self);
    if (found != index.end() && links.cell(found->second, 0) == selfText)
        return cellNumber(links.cell(found->second, 1)).value_or(kNoTreeItem);
    // The table was emptied or changed behind the index (a new mode, Back): index it again.
    if (found != index.end() || index.size() != links.rowCount()) {
        index.clear();
        for (std::size_t row = 0; row < links.rowCount(); ++row)
            if (auto number = cellNumber(links.cell(row, 0)))
                index.emplace(*number, row);
        found = index.find(self);
        if (found != index.end())
            return cellNumber(links.cell(found->second, 1)).value_or(kNoTreeItem);
    }
    return std::nullopt;
}

TreeItem FolderTreeBuilder::InsertFolderNode(TreeItem parentItem, const std::string& name, std::uint32_t self,
                                             std::uint64_t date, std::uint64_t time, std::uint32_t parent,
                                             bool deleted, std::uint64_t cluster0Start) {
    FolderTree& tree = m_model.tree;
    const TreeItem root = tree.ensureRoot();
    // An invalid parent item places the folder under "Root".
    if (!tree.valid(parentItem))
        parentItem = root;

    std::optional<std::size_t> linkRow;
    if (!m_model.loadingLog) {
        // Outside log loading, a self that is already linked is not inserted a second time. The
        // existing item is returned and becomes the last-inserted cache.
        if (auto existing = lookUpTreeLink(self)) {
            m_model.lastInsertedValid = true;
            m_model.lastInsertedSelf = self;
            m_model.lastInsertedItem = *existing;
            return *existing;
        }
        // The link row is appended with only the self. Its tree item cell is filled once the item
        // exists.
        linkRow = m_tables.TreeLinkTable.appendRow({std::to_string(self)});
        m_model.treeLinkRowOfSelf[self] = *linkRow;
    }

    // The node's index is the position it is about to take in FolderList; the tree item stores it
    // so nodeOf can find the node.
    const std::size_t nodeIndex = m_model.FolderList.size();
    const TreeItem item = tree.insertItem(parentItem, name, kImageClosedFolder, nodeIndex);
    if (linkRow)
        m_tables.TreeLinkTable.setCell(*linkRow, 1, std::to_string(item));

    FolderNode node;
    node.name = name;
    node.treeItem = item;
    node.self = self;
    node.parent = parent;
    node.date = date;
    node.time = time;
    node.deleted = deleted;
    node.cluster0Start = cluster0Start;
    m_model.FolderList.push_back(std::move(node));
    m_model.nodeOfSelf.emplace(self, nodeIndex);
    ++m_model.FolderCount;

    m_model.lastInsertedValid = true;
    m_model.lastInsertedSelf = self;
    m_model.lastInsertedItem = item;
    return item;
}

// A folder whose parent is the root number goes under "Root". If the parent is the folder inserted
// just before, the cache answers without a lookup. Otherwise itemOfSelf is used, which gives
// kNoTreeItem for an unknown self.
TreeItem FolderTreeBuilder::parentItemFor(std::uint32_t parent, std::uint32_t rootParentNumber) {
    if (parent == rootParentNumber)
        return m_model.tree.ensureRoot();
    if (m_model.lastInsertedValid && m_model.lastInsertedSelf == parent)
        return m_model.lastInsertedItem;
    return m_model.itemOfSelf(parent);
}

// The table is sorted by Self so that parents can be found by binary search. A row is given the
// pseudo-folder as parent when its parent is not numeric, or when it has neither a node nor a row
// with that self. Changing Parent leaves the Self order intact, so the search stays valid during
// the loop. The final sort by Parent is what DrainChildren and BuildTree rely on.
void FolderTreeBuilder::ResolveOrphans() {
    TextTable& table = m_tables.FoundFolderTable;
    m_drained.clear();
    m_drainedCount = 0;
    table.sortByColumn(found_folder::Self);
    const std::size_t rows = table.rowCount();
    if (m_progress)
        m_progress->setRange(0, rows);
    for (std::size_t row = 0; row < rows; ++row) {
        if (m_progress)
            m_progress->setPosition(row + 1);
        auto parent = cellNumber(table.cell(row, found_folder::Parent));
        if (parent && *parent == kFatRootParent)
            continue;
        bool found = false;
        if (parent) {
            // A parent that already has a node (inserted directly by a walker) is as good as one in the
            // table.
            found = m_model.itemOfSelf(*parent) != kNoTreeItem;
            // Several large selves can share one sort key, so each row in the run is compared
            // exactly.
            for (std::size_t r = lowerBound(table, found_folder::Self, sortKey(*parent));
                 !found && r < rows &&
                 decimalPrefixToInt32(table.cell(r, found_folder::Self)) == sortKey(*parent);
                 ++r)
                found = cellNumber(table.cell(r, found_folder::Self)) == parent;
        }
        if (!found)
            table.setCell(row, found_folder::Parent, std::to_string(kMiscellaneousSelf));
    }
    table.sortByColumn(found_folder::Parent);
}

void FolderTreeBuilder::insertRow(std::size_t row, TreeItem parentItem,
                                  std::optional<std::uint32_t> forcedParent) {
    const TextTable& table = m_tables.FoundFolderTable;
    std::string name = table.cell(row, found_folder::Name);
    // Folders found without a name get "DIR_" and a number. The counter lives in the model, so the
    // numbers go on across builds.
    if (name.empty())
        name = "DIR_" + std::to_string(m_model.nextDirNumber++);
    const std::uint32_t self = cellNumber(table.cell(row, found_folder::Self)).value_or(0);
    const std::uint32_t parent =
        forcedParent ? *forcedParent : cellNumber(table.cell(row, found_folder::Parent)).value_or(0);
    InsertFolderNode(parentItem, name, self, cellNumber64(table.cell(row, found_folder::Date)),
                     cellNumber64(table.cell(row, found_folder::Time)), parent,
                     table.cell(row, found_folder::Deleted) == "1",
                     cellNumber64(table.cell(row, found_folder::Cluster0Start)));
    // m_drained grows to the table's size when first needed, and m_drainedCount counts each row
    // only once, even if it is inserted again.
    if (m_drained.size() < table.rowCount())
        m_drained.resize(table.rowCount(), false);
    if (!m_drained[row])
        ++m_drainedCount;
    m_drained[row] = true;
}

// The table is sorted by Parent, so the children of self form one run starting at lowerBound. Rows
// that are already drained, have a different exact parent, or are not FOLDER are skipped. New
// nodes are appended to FolderList, where BuildTree's loop drains them later.
void FolderTreeBuilder::DrainChildren(std::uint32_t self, TreeItem parentItem) {
    const TextTable& table = m_tables.FoundFolderTable;
    const std::size_t rows = table.rowCount();
    for (std::size_t row = lowerBound(table, found_folder::Parent, sortKey(self));
         row < rows && decimalPrefixToInt32(table.cell(row, found_folder::Parent)) == sortKey(self); ++row) {
        if (rowDrained(row) || cellNumber(table.cell(row, found_folder::Parent)) != self)
            continue;
        if (table.cell(row, found_folder::Type) != "FOLDER")
            continue;
        insertRow(row, parentItem);
    }
}

// Row numbers change once drained rows are dropped, so the drained marks are reset along with the
// table.
void FolderTreeBuilder::compactTable() {
    TextTable& table = m_tables.FoundFolderTable;
    if (m_drained.empty())
        return;
    // Rebuild the table from the rows still waiting, in order, in one pass.
    TextTable kept(table.headers());
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        if (rowDrained(row))
            continue;
        std::vector<std::string> cells;
        cells.reserve(table.columnCount());
        for (std::size_t column = 0; column < table.columnCount(); ++column)
            cells.push_back(table.cell(row, column));
        kept.appendRow(cells);
    }
    table = std::move(kept);
    m_drained.clear();
    m_drainedCount = 0;
}

// The steps must stay in order: ResolveOrphans leaves the table sorted by Parent, and the root
// level, the breadth-first draining and the leftover pass all search that order.
void FolderTreeBuilder::BuildTree(std::uint32_t rootParentNumber,
                                  const std::function<void(FolderTreeBuilder&)>& rootLevel) {
    TextTable& table = m_tables.FoundFolderTable;
    FolderTree& tree = m_model.tree;
    status(std::string(kStoringDirectoryInformation));
    ResolveOrphans();
    const TreeItem root = tree.ensureRoot();

    // Root level. On NTFS the pseudo-folder's own row hangs under the root too.
    if (rootParentNumber == kNtfsRootParent) {
        // On NTFS, a row that is its own parent as the pseudo-folder is moved under the NTFS root
        // number; otherwise no drain would ever reach it. The table is sorted again because a
        // Parent cell changed.
        for (std::size_t row = 0; row < table.rowCount(); ++row)
            if (cellNumber(table.cell(row, found_folder::Self)) == kMiscellaneousSelf &&
                cellNumber(table.cell(row, found_folder::Parent)) == kMiscellaneousSelf)
                table.setCell(row, found_folder::Parent, std::to_string(kNtfsRootParent));
        table.sortByColumn(found_folder::Parent);
    }
    // A rootLevel callback replaces the default root pass. The default skips a row whose self is
    // the root number itself, such as a root record that names itself as its parent.
    if (rootLevel) {
        rootLevel(*this);
    } else {
        const std::size_t rows = table.rowCount();
        for (std::size_t row = lowerBound(table, found_folder::Parent, sortKey(rootParentNumber));
             row < rows &&
             decimalPrefixToInt32(table.cell(row, found_folder::Parent)) == sortKey(rootParentNumber);
             ++row) {
            auto self = cellNumber(table.cell(row, found_folder::Self));
            if (rowDrained(row) || self == rootParentNumber ||
                cellNumber(table.cell(row, found_folder::Parent)) != rootParentNumber ||
                table.cell(row, found_folder::Type) != "FOLDER")
                continue;
            insertRow(row, root);
        }
    }

    // Breadth first: every node drains its children, including the nodes appended on the way.
    if (m_progress)
        m_progress->setRange(0, table.rowCount());
    // FolderList grows while DrainChildren inserts into it, so the loop reaches new nodes too. It
    // stops early once every row is drained. self and item are copied before the call because the
    // push_back can move the nodes.
    for (std::size_t i = 0; i < m_model.FolderList.size() && m_drainedCount < table.rowCount(); ++i) {
        if (m_progress)
            m_progress->setPosition(i + 1);
        const std::uint32_t self = m_model.FolderList[i].self;
        const TreeItem item = m_model.FolderList[i].treeItem;
        DrainChildren(self, item);
    }

    // Whatever is left (parents in a loop, parents never placed) goes under KLX_Miscellaneous.
    bool anyLeft = false;
    // Rows left undrained are folders cut off from the root. For example, when A names B as parent
    // and B names A, ResolveOrphans finds both parents in the table, so neither row is reached
    // from "Root".
    for (std::size_t row = 0; row < table.rowCount(); ++row)
        anyLeft = anyLeft || (!rowDrained(row) && table.cell(row, found_folder::Type) == "FOLDER");
    if (anyLeft) {
        // An existing pseudo-folder node, found by name, is reused; only if there is none is a new
        // one inserted at the root.
        TreeItem miscellaneous = kNoTreeItem;
        for (const FolderNode& node : m_model.FolderList)
            if (node.name == kMiscellaneousName) {
                miscellaneous = node.treeItem;
                break;
            }
        if (miscellaneous == kNoTreeItem)
            miscellaneous = InsertFolderNode(root, std::string(kMiscellaneousName), kMiscellaneousSelf, 0, 0,
                                             rootParentNumber, false, 0);
        // Every leftover row goes directly under the pseudo-folder, including the children of
        // other leftovers. The forced parent makes each node's parent equal kMiscellaneousSelf,
        // the test PopulateList applies before listing a child folder.
        for (std::size_t row = 0; row < table.rowCount(); ++row)
            if (!rowDrained(row) && table.cell(row, found_folder::Type) == "FOLDER")
                insertRow(row, miscellaneous, kMiscellaneousSelf);
    }

    // Every folder row is now in the tree, so the table and the drained marks are cleared.
    table.clear();
    m_drained.clear();
    m_drainedCount = 0;
    tree.setExpanded(root, true);
    // Only the root's direct children are sorted by name; deeper levels keep their insertion
    // order.
    tree.sortChildrenByText(root);
    // Nodes that have child items, or whose name contains "DIR", are flagged listed.
    for (FolderNode& node : m_model.FolderList)
        if (!tree.children(node.treeItem).empty() || node.name.find("DIR") != std::string::npos)
            node.listed = true;
}

} // namespace salvora
