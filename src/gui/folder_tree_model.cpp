// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/folder_tree_model.h"

#include <QColor>

#include "gui/look.h"

namespace salvora::gui {

// Shows a FolderModel's folder tree to Qt views as a one-column tree with tick boxes. attach()
// must run once the tree is filled: it caches each item's row among its siblings, and until then
// every query answers empty. Each index carries its TreeItem as the internal id, so itemOf() reads
// it back and parent() and indexOf() find rows through that cache. A tick change from a view goes
// through setData() and toggle(), which flip the tree's check and then announce the item, its
// direct children and every ancestor before emitting ticksChanged.
Qt::CheckState qtCheckState(CheckState state) {
    switch (state) {
    case CheckState::Ticked:
        return Qt::Checked;
    case CheckState::PartlyTicked:
        return Qt::PartiallyChecked;
    case CheckState::Unticked:
        break;
    }
    return Qt::Unchecked;
}

FolderTreeModel::FolderTreeModel(FolderModel& folders, QObject* parent)
    : QAbstractItemModel(parent), m_folders(folders),
      m_folderIcon(QIcon::fromTheme("folder", QIcon::fromTheme("inode-directory"))),
      m_rootIcon(QIcon::fromTheme("drive-removable-media", QIcon::fromTheme("drive-harddisk"))) {}

// Returns early when already detached, so views see no needless reset. Otherwise it empties the
// caches inside a reset, and the model reads as empty until attach() runs again.
void FolderTreeModel::detach() {
    if (!m_attached)
        return;
    beginResetModel();
    m_attached = false;
    m_topLevel.clear();
    m_rowOf.clear();
    endResetModel();
}

void FolderTreeModel::attach() {
    beginResetModel();
    const FolderTree& tree = m_folders.tree;
    m_topLevel = tree.topLevelItems();
    // Items are numbered from 1 to itemCount, so this size gives each item its own slot. For
    // example, if item 5 is the third child of its parent, m_rowOf[5] becomes 2.
    m_rowOf.assign(tree.itemCount() + 1, 0);
    for (std::size_t row = 0; row < m_topLevel.size(); ++row)
        m_rowOf[m_topLevel[row]] = static_cast<int>(row);
    for (TreeItem item = 1; item <= tree.itemCount(); ++item) {
        const auto& children = tree.children(item);
        for (std::size_t row = 0; row < children.size(); ++row)
            m_rowOf[children[row]] = static_cast<int>(row);
    }
    m_attached = true;
    endResetModel();
}

// kNoTreeItem stands for the view's invisible root, whose children are the top-level items.
const std::vector<TreeItem>& FolderTreeModel::childrenOf(TreeItem item) const {
    return item == kNoTreeItem ? m_topLevel : m_folders.tree.children(item);
}

// The row comes from the cache that attach() built. An invalid or uncached item gives the invalid
// index, which Qt reads as the root.
QModelIndex FolderTreeModel::indexOf(TreeItem item) const {
    if (!m_attached || !m_folders.tree.valid(item) || item >= m_rowOf.size())
        return {};
    return createIndex(m_rowOf[item], 0, static_cast<quintptr>(item));
}

TreeItem FolderTreeModel::itemOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TreeItem>(index.internalId()) : kNoTreeItem;
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (!m_attached || column != 0 || row < 0)
        return {};
    const auto& children = childrenOf(itemOf(parent));
    if (static_cast<std::size_t>(row) >= children.size())
        return {};
    return createIndex(row, 0, static_cast<quintptr>(children[static_cast<std::size_t>(row)]));
}

// When the parent is not a valid item, as for a top-level item, indexOf() returns the invalid
// index, so the item hangs under the view's root.
QModelIndex FolderTreeModel::parent(const QModelIndex& index) const {
    if (!m_attached)
        return {};
    return indexOf(m_folders.tree.parent(itemOf(index)));
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, so a parent in any other column has no rows.
    if (!m_attached || parent.column() > 0)
        return 0;
    return static_cast<int>(childrenOf(itemOf(parent)).size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
    const TreeItem item = itemOf(index);
    if (!m_attached || !m_folders.tree.valid(item))
        return {};
    const FolderNode* node = m_folders.nodeOf(item);
    const bool deleted = node && node->deleted;
    switch (role) {
    case Qt::DisplayRole:
        return qs(m_folders.tree.text(item));
    case Qt::DecorationRole:
        // Only the tree's root item gets the drive icon; every other item is shown as a folder.
        return item == m_folders.tree.root() ? m_rootIcon : m_folderIcon;
    case Qt::CheckStateRole:
        return qtCheckState(m_folders.tree.checkState(item));
    case Qt::ForegroundRole:
        return deleted ? QVariant(QColor(0xb0, 0x2a, 0x2a)) : QVariant();
    case Qt::ToolTipRole:
        return deleted ? QVariant(QString("Deleted folder")) : QVariant();
    default:
        return {};
    }
}

// The value asked for is ignored: any write of the check role flips the tick through toggle(), so
// the tree decides the new state.
bool FolderTreeModel::setData(const QModelIndex& index, const QVariant&, int role) {
    if (role != Qt::CheckStateRole || !index.isValid())
        return false;
    toggle(itemOf(index));
    return true;
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

void FolderTreeModel::toggle(TreeItem item) {
    if (!m_attached || !m_folders.tree.valid(item))
        return;
    m_folders.tree.toggleCheck(item);
    // Everything below item changed too. One change per run of children would make a view look each run up
    // among its shown rows: the direct children are announced as one run, and views redraw what lies deeper
    // when they hear ticksChanged.
    const auto& children = m_folders.tree.children(item);
    if (!children.empty())
        emit dataChanged(indexOf(children.front()), indexOf(children.back()), {Qt::CheckStateRole});
    checksChanged(item);
}

void FolderTreeModel::checksChanged(TreeItem item) {
    // Each ancestor's box may now be partly ticked, so the walk climbs through parents until it
    // reaches one that is not a valid item.
    for (TreeItem at = item; m_folders.tree.valid(at); at = m_folders.tree.parent(at))
        emitChanged(at);
    emit ticksChanged(item);
}

void FolderTreeModel::emitChanged(TreeItem item) {
    const QModelIndex index = indexOf(item);
    // A single-cell change, limited to the check role.
    emit dataChanged(index, index, {Qt::CheckStateRole});
}

} // namespace salvora::gui
