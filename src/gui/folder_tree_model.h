// SPDX-License-Identifier: GPL-3.0-or-later
// The folder tree of a Basic or Deep Search shown through a model over the engine's own tree: a view asks
// only for the rows it draws, so a result of hundreds of thousands of folders opens at once. The tick boxes
// are the engine's check states (the save reads them); ticking one ticks or unticks everything below it and
// sets the ancestors from their children.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <vector>

#include "fsrecovery/folder_tree.h"

namespace salvora::gui {

// The tick box state a view draws for an engine check state.
Qt::CheckState qtCheckState(CheckState state);

class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FolderTreeModel(FolderModel& folders, QObject* parent = nullptr);

    // While a worker builds or loads the tree, the model shows nothing and reads nothing.
    void detach();
    // The tree is complete: the model shows it again.
    void attach();
    bool attached() const { return m_attached; }

    QModelIndex indexOf(TreeItem item) const;
    TreeItem itemOf(const QModelIndex& index) const;
    QModelIndex rootIndex() const { return indexOf(m_folders.tree.root()); }
    // Ticks or unticks item and all below it, as a click on its box does.
    void toggle(TreeItem item);
    // The check states changed in the engine (a file ticked in the list): redraw item and its ancestors.
    void checksChanged(TreeItem item);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // Ticks changed at item and below it: a view redraws its rows, the file list its boxes.
    void ticksChanged(TreeItem item);

private:
    const std::vector<TreeItem>& childrenOf(TreeItem item) const;
    void emitChanged(TreeItem item);

    FolderModel& m_folders;
    bool m_attached = false;
    std::vector<TreeItem> m_topLevel;
    std::vector<int> m_rowOf; // each item's row below its parent, by handle
    QIcon m_folderIcon;
    QIcon m_rootIcon;
};

} // namespace salvora::gui
