// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/file_list_model.h"

#include <QFileInfo>
#include <algorithm>
#include <array>

#include "base/text.h"
#include "gui/file_icons.h"
#include "gui/folder_tree_model.h"
#include "gui/look.h"
#include "save/listed_file_writer.h"

namespace salvora::gui {
namespace {

// "05-MAR-2013" as 20130305, so that dates sort by time; anything else sorts first.
std::uint32_t dateKey(const std::string& text) {
    // The month is upper-cased before the comparison, so "Mar" and "mar" also match. An unknown
    // month leaves monthNumber at 0.
    static constexpr std::array<const char*, 12> kMonths{"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // Only the exact 11-character shape with dashes at positions 2 and 6 is read; anything else
    // gets key 0.
    if (text.size() != 11 || text[2] != '-' || text[6] != '-')
        return 0;
    const std::string month = toUpperAscii(text.substr(3, 3));
    std::uint32_t monthNumber = 0;
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (month == kMonths[i])
            monthNumber = static_cast<std::uint32_t>(i + 1);
    const auto number = [&](std::size_t from, std::size_t count) {
        return static_cast<std::uint32_t>(listCellNumber(text.substr(from, count)));
    };
    // Year times 10000 plus month times 100 plus day keeps each part in its own decimal places. So
    // "31-DEC-2012" gives 20121231, which is below 20130101.
    return number(7, 4) * 10000 + monthNumber * 100 + number(0, 2);
}

} // namespace

// The folder icon comes from the desktop theme: "folder" first, and "inode-directory" when the
// theme has no "folder".
FileListModel::FileListModel(FolderModel& folders, std::vector<FileListColumn> columns, SystemIcons& icons,
                             QObject* parent)
    : QAbstractTableModel(parent), m_folders(folders), m_columns(std::move(columns)), m_icons(icons),
      m_folderIcon(QIcon::fromTheme("folder", QIcon::fromTheme("inode-directory"))) {}

// A model reset rather than row inserts, because the whole list is replaced at once.
void FileListModel::show(TreeItem folder, FileList list) {
    beginResetModel();
    m_folder = folder;
    m_list = std::move(list);
    endResetModel();
}

void FileListModel::clear() {
    // An empty list with kNoTreeItem as its folder, so folder() afterwards reports no folder.
    show(kNoTreeItem, {});
}

TreeItem FileListModel::folderItemOf(int row) const {
    const FileListRow& listed = this->row(row);
    // A folder row keeps its tree item number in its Debug3 cell; a file row gives kNoTreeItem.
    return listed.folder ? static_cast<TreeItem>(listCellNumber(listed.cells[file_list::Debug3]))
                         : kNoTreeItem;
}

// Returns the keys of every file row in the current list, in row order, skipping folder rows.
// toggle passes them to the tree together with the key being toggled.
std::vector<std::string> FileListModel::fileKeys() const {
    std::vector<std::string> keys;
    for (const FileListRow& listed : m_list.rows)
        if (!listed.folder)
            keys.push_back(fileRowKey(listed));
    return keys;
}

// Out-of-range rows are ignored. A folder row only emits folderToggled; the window connects that
// to the tree model's toggle. A file row is ticked in the tree straight away, then every box is
// redrawn and fileToggled lets the tree redraw its folder's own box.
void FileListModel::toggle(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= m_list.rows.size())
        return;
    if (const TreeItem item = folderItemOf(row); item != kNoTreeItem) {
        emit folderToggled(item);
        return;
    }
    m_folders.tree.toggleFileTick(m_folder, fileRowKey(this->row(row)), fileKeys());
    ticksChanged();
    emit fileToggled(m_folder);
}

void FileListModel::ticksChanged() {
    // Redraws the boxes in column 0 of every row, since a tick changed in the tree can reach any
    // of them. An empty list has no range to signal.
    if (!m_list.rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_list.rows.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

// Icons are looked up once per lower-cased extension and cached in m_iconOfExtension, which is
// mutable so this const method can fill it. Two names whose extensions differ only in case share
// one entry.
QIcon FileListModel::iconOf(const FileListRow& row) const {
    if (row.folder)
        return m_folderIcon;
    const QString name = qs(row.cells[file_list::Name]);
    const QString extension = fileExtension(name).toLower();
    auto it = m_iconOfExtension.find(extension);
    if (it == m_iconOfExtension.end())
        it = m_iconOfExtension.insert(extension, m_icons.indexFor(name, false));
    return m_icons.icon(it.value());
}

// Only the Name column carries the icon and the tick, and Size is right-aligned. A folder row's
// tick is the tree's check state for that folder; a file row's is either checked or unchecked.
QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_list.rows.size())
        return {};
    const FileListRow& listed = m_list.rows[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<std::size_t>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // A row with fewer cells than there are columns shows nothing in the missing ones.
        return column < listed.cells.size() ? qs(listed.cells[column]) : QVariant();
    case Qt::DecorationRole:
        return column == file_list::Name ? iconOf(listed) : QVariant();
    case Qt::CheckStateRole: {
        if (column != file_list::Name)
            return {};
        const TreeItem item = folderItemOf(index.row());
        if (item != kNoTreeItem)
            return qtCheckState(m_folders.tree.checkState(item));
        return m_folders.tree.fileTicked(m_folder, fileRowKey(listed)) ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole:
        return column == file_list::Size ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

// The value is ignored: any check-state edit on the Name column flips the tick through toggle,
// whatever state the view proposes.
bool FileListModel::setData(const QModelIndex& index, const QVariant&, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != file_list::Name)
        return false;
    toggle(index.row());
    return true;
}

// Horizontal header texts come from the column list; rows have no header.
QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        static_cast<std::size_t>(section) >= m_columns.size())
        return {};
    return qs(m_columns[static_cast<std::size_t>(section)].header);
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == file_list::Name)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// Sorts by one key per row: Size by its number, Date by dateKey, and any other column by its
// upper-cased text, so "abc" and "ABC" tie. Keys are built once, and stable_sort keeps rows with
// equal keys in their current order.
void FileListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || static_cast<std::size_t>(column) >= m_columns.size())
        return;
    const auto c = static_cast<std::size_t>(column);
    auto key = [c](const FileListRow& row) -> std::pair<std::uint64_t, std::string> {
        const std::string& cell = row.cells[c];
        if (c == file_list::Size)
            return {listCellNumber(cell), {}};
        if (c == file_list::Date)
            return {dateKey(cell), {}};
        return {0, toUpperAscii(cell)};
    };
    // Announced before any row moves, so that views can save their persistent indexes.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each key is paired with its row's old position, so after sorting, keys[row].second says
    // which old row lands at row.
    std::vector<std::pair<std::pair<std::uint64_t, std::string>, std::size_t>> keys;
    keys.reserve(m_list.rows.size());
    for (std::size_t i = 0; i < m_list.rows.size(); ++i)
        keys.emplace_back(key(m_list.rows[i]), i);
    std::stable_sort(keys.begin(), keys.end(), [order](const auto& a, const auto& b) {
        // Descending order swaps the arguments instead of negating the comparison, so equal keys
        // still keep their order under stable_sort.
        return order == Qt::AscendingOrder ? a.first < b.first : b.first < a.first;
    });
    std::vector<FileListRow> sorted;
    sorted.reserve(keys.size());
    // newRowOf maps each old row to its new row. Example: keys that sort to old rows 2, 0, 1 give
    // newRowOf {1, 2, 0}.
    std::vector<int> newRowOf(keys.size());
    for (std::size_t row = 0; row < keys.size(); ++row) {
        sorted.push_back(std::move(m_list.rows[keys[row].second]));
        newRowOf[keys[row].second] = static_cast<int>(row);
    }
    m_list.rows = std::move(sorted);
    // The selection follows its rows.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    for (const QModelIndex& old : from)
        to.append(index(newRowOf[static_cast<std::size_t>(old.row())], old.column()));
    // Done between layoutAboutToBeChanged and layoutChanged, as Qt's layout-change protocol
    // requires. Each index keeps its column.
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace salvora::gui
