// SPDX-License-Identifier: GPL-3.0-or-later
// The file list of a Basic or Deep Search: the rows a listing read for one folder, shown through a model so
// that a folder of a hundred thousand files fills and scrolls at once. Column 0 carries the tick box (a
// folder row shows its folder's tick in the tree, a file row its own) and the file's icon; the columns the
// save engine and the recovery log read are kept and hidden by the view. A header click sorts.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <vector>

#include "fsrecovery/file_list.h"
#include "fsrecovery/folder_tree.h"

namespace salvora::gui {

class SystemIcons;

class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    FileListModel(FolderModel& folders, std::vector<FileListColumn> columns, SystemIcons& icons,
                  QObject* parent = nullptr);

    const std::vector<FileListColumn>& columns() const { return m_columns; }
    // Shows the rows listed for folder (taking them over).
    void show(TreeItem folder, FileList list);
    void clear();
    TreeItem folder() const { return m_folder; }
    const FileList& list() const { return m_list; }
    const FileListRow& row(int row) const { return m_list.rows.at(static_cast<std::size_t>(row)); }
    // The tree item of a folder row, or kNoTreeItem for a file row.
    TreeItem folderItemOf(int row) const;
    // Ticks or unticks the row: a folder row as its box in the tree does, a file row on its own.
    void toggle(int row);
    // The ticks changed elsewhere (the folder tree): redraw the boxes.
    void ticksChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // A folder row was ticked or unticked: the tree redraws item and what lies above it.
    void folderToggled(TreeItem item);
    // A file row was ticked or unticked: the folder's own box in the tree changed.
    void fileToggled(TreeItem folder);

private:
    QIcon iconOf(const FileListRow& row) const;
    std::vector<std::string> fileKeys() const;

    FolderModel& m_folders;
    std::vector<FileListColumn> m_columns;
    SystemIcons& m_icons;
    TreeItem m_folder = kNoTreeItem;
    FileList m_list;
    QIcon m_folderIcon;
    mutable QHash<QString, int> m_iconOfExtension;
};

} // namespace salvora::gui
