// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/type_search_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/look.h"
#include "gui/sortable_lists.h"

namespace salvora::gui {
namespace {

// The columns of the type results table; those after the count are kept but not shown.
enum ResultColumn {
    // The values are the column numbers in heading order, from FileTypes at 0 to IconIndex at 7,
    // matching the eight headings of resultHeaders(). showResultRows and fileRecovered address
    // cells by these values.
    FileTypes,
    FilesFound,
    NameOfFile,
    PathOfFileSaved,
    LastfileNo,
    Count,
    FolderName,
    IconIndex
};

// The headings are listed in the same order as ResultColumn, so resultHeaders()[FileTypes] is the
// first heading. The constructor measures that heading to size its column.
QStringList resultHeaders() {
    return {"File Types", "No. of files found", "Name of file", "Path of file saved", "LastfileNo",
            "Count",      "FolderName",         "ICON_INDX"};
}

// Returns a bold heading whose buddy takes the focus through the mnemonic after &. For example,
// Alt+T in "File &types to search" focuses the type chooser.
QLabel* title(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(productFont(ProductFont::BoldLabel));
    label->setBuddy(buddy);
    return label;
}

} // namespace

// A row's icon is the one at the index stored with the row by append().
QVariant RecoveredFilesModel::decoration(const int& iconIndex) const {
    return m_icons.icon(iconIndex);
}

TypeSearchWindow::TypeSearchWindow(Session& session, CarveMode mode, Prompter& prompter,
                                   DeviceDialogs& dialogs, DesktopOpener& opener, SystemIcons& icons,
                                   std::string dataDirectory, QWidget* parent)
    : CarveSearchWindow(session, mode, prompter, dialogs, opener, std::move(dataDirectory), parent),
      m_icons(icons) {
    // The options page: the type chooser above the summary.
    m_chooser = new QTreeWidget(this);
    m_chooser->setObjectName("typeChooser");
    m_chooser->setHeaderLabels({"Extension", "Description"});
    m_chooser->setColumnWidth(0, 100);
    m_chooser->setColumnWidth(1, 240);
    m_chooser->setRootIsDecorated(false);
    m_chooser->setAlternatingRowColors(true);
    m_checkAll = new QPushButton("Check &All", this);
    m_checkAll->setObjectName("checkAllButton");
    m_uncheckAll = new QPushButton("&Uncheck All", this);
    m_uncheckAll->setObjectName("uncheckAllButton");
    // Neither button becomes the default button when focused, so Return does not press them by
    // accident.
    for (QPushButton* button : {m_checkAll, m_uncheckAll})
        button->setAutoDefault(false);
    auto* chooserButtons = new QVBoxLayout;
    chooserButtons->addWidget(m_checkAll);
    chooserButtons->addWidget(m_uncheckAll);
    chooserButtons->addStretch();
    auto* chooserRow = new QHBoxLayout;
    chooserRow->addWidget(m_chooser, 1);
    chooserRow->addLayout(chooserButtons);
    auto* chooserColumn = new QVBoxLayout;
    chooserColumn->addWidget(title("File &types to search", m_chooser, this));
    chooserColumn->addLayout(chooserRow, 1);
    // Inserted at position 0 of the options page's top layout with stretch 3, so the chooser comes
    // before whatever that layout already holds.
    optionsTop()->insertLayout(0, chooserColumn, 3);

    // The scanning page: the recovered files beside the count of each type.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* filesBox = new QWidget(splitter);
    auto* filesLayout = new QVBoxLayout(filesBox);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    m_files = new QListView(filesBox);
    m_files->setObjectName("recoveredFiles");
    m_model = new RecoveredFilesModel(m_icons, this);
    m_files->setModel(m_model);
    // A list that runs top to bottom and wraps into further columns, re-laid out when resized.
    // Uniform item sizes spare the view from measuring each of many rows.
    m_files->setViewMode(QListView::ListMode);
    m_files->setFlow(QListView::TopToBottom);
    m_files->setWrapping(true);
    m_files->setResizeMode(QListView::Adjust);
    m_files->setUniformItemSizes(true);
    // Room for a name of the longest kind ("DOCX00001.DOCX") in every cell.
    m_files->setGridSize(QSize(m_files->fontMetrics().horizontalAdvance("DOCX00000_dd_00.DOCX") + 30,
                               m_files->fontMetrics().height() + 8));
    m_files->setSelectionMode(QAbstractItemView::SingleSelection);
    m_files->setEditTriggers(QAbstractItemView::NoEditTriggers);
    filesLayout->addWidget(title("&Recovered files", m_files, filesBox));
    filesLayout->addWidget(m_files);
    auto* resultsBox = new QWidget(splitter);
    auto* resultsLayout = new QVBoxLayout(resultsBox);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_results = new CHideColumn(resultsBox);
    m_results->setObjectName("typeResults");
    m_results->setHeaderLabels(resultHeaders());
    m_results->setRootIsDecorated(false);
    // At least as wide as its heading.
    m_results->setColumnWidth(
        FileTypes,
        std::max(60, m_results->header()->fontMetrics().horizontalAdvance(resultHeaders()[FileTypes]) + 12));
    m_results->setColumnWidth(FilesFound, mode == CarveMode::Video ? 120 : 100);
    // Columns 2 to 7 stay hidden. They hold each type's last file, its path and its icon index,
    // which fileRecovered reads and writes.
    for (int column = NameOfFile; column <= IconIndex; ++column)
        m_results->setColumnShown(column, false);
    resultsLayout->addWidget(title("Files found per t&ype", m_results, resultsBox));
    resultsLayout->addWidget(m_results);
    splitter->addWidget(filesBox);
    splitter->addWidget(resultsBox);
    // The file list starts at 600 and the table at 260, in that proportion.
    splitter->setSizes({600, 260});
    resultsArea()->addWidget(splitter, 1);

    connect(m_checkAll, &QPushButton::clicked, this, [this] { checkAll(true); });
    connect(m_uncheckAll, &QPushButton::clicked, this, [this] { checkAll(false); });
    // Mirrors a tick into the session. optionsShown builds the tree from the session's rows in the
    // same order, so an item's position is its row index, and positions outside the rows are
    // ignored. optionsShown and checkAll block signals, so their own changes never come here.
    connect(m_chooser, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        auto& rows = this->session().carving.typeChooser.rows;
        const int row = m_chooser->indexOfTopLevelItem(item);
        if (row >= 0 && row < static_cast<int>(rows.size()))
            rows[static_cast<std::size_t>(row)].checked = item->checkState(0) == Qt::Checked;
    });
    connect(m_files, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        // Opens the saved file, whose path the model keeps under PathRole.
        openCarvedFile(index.data(RecoveredFilesModel::PathRole).toString());
    });
    // Called on the scan's thread, right after the engine listed and counted the file: what the window
    // needs is read there and handed over.
    view().onRecoveredFile = [this](const std::string& bare, const std::string& name,
                                    const std::string& path) {
        // Everything is read on the scan's thread while the engine's state matches this file, and
        // only plain values are captured for the posted call.
        const CarvingState& state = this->session().carving;
        const TypeResultRow* row = findTypeResult(const_cast<CarvingState&>(state), bare);
        // The count is 0 when no result row exists for the bare extension.
        const quint64 found = row ? row->filesFound : 0;
        // True for the first file after the engine's recovered list was cleared, when the list
        // holds only this file.
        const bool emptied = state.recoveredFiles.wasCleared() && state.recoveredFiles.items().size() == 1;
        // The strings are converted to QString before posting, so the queued call owns copies and
        // keeps no reference to the engine's std::strings. QueuedConnection runs fileRecovered
        // later on the window's thread.
        QMetaObject::invokeMethod(
            this,
            [this, bare = qs(bare), name = qs(name), path = qs(path), found, emptied] {
                fileRecovered(bare, name, path, found, emptied);
            },
            Qt::QueuedConnection);
    };
}

TypeSearchWindow::~TypeSearchWindow() {
    endScan(); // its hook posts to this window
}

// Rebuilds the chooser from the session each time the page is shown. The blocker keeps
// setCheckState from reaching the itemChanged handler, which would only write the same values
// back.
void TypeSearchWindow::optionsShown() {
    const QSignalBlocker block(m_chooser);
    m_chooser->clear();
    for (const TypeChooserRow& row : session().carving.typeChooser.rows) {
        auto* item = new QTreeWidgetItem(m_chooser, {qs(row.extension), qs(row.description)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
    }
    // Starts keyboard focus on the first type. Nothing happens when the chooser has no rows.
    if (QTreeWidgetItem* first = m_chooser->topLevelItem(0))
        m_chooser->setCurrentItem(first);
}

// The ticks survive in the session's rows, and optionsShown rebuilds the items from them.
void TypeSearchWindow::optionsLeft() {
    m_chooser->clear();
}

// Changes the session first, then mirrors the change in the tree with signals blocked, so
// itemChanged does not write each row back one at a time.
void TypeSearchWindow::checkAll(bool checked) {
    session().carving.typeChooser.checkAll(checked);
    const QSignalBlocker block(m_chooser);
    for (int i = 0; i < m_chooser->topLevelItemCount(); ++i)
        m_chooser->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// Fills all eight columns of each row, the hidden ones included, so fileRecovered can find a row
// by its FileTypes text and read its stored icon index.
void TypeSearchWindow::showResultRows() {
    // Only while no scan runs: the engine writes these rows during a scan.
    m_results->clear();
    for (const TypeResultRow& row : session().carving.TypeResultsTable) {
        auto* item = new QTreeWidgetItem(m_results);
        item->setText(FileTypes, qs(row.fileTypes));
        item->setText(FilesFound, QString::number(row.filesFound));
        item->setText(NameOfFile, qs(row.nameOfFile));
        item->setText(PathOfFileSaved, qs(row.pathOfFileSaved));
        item->setText(LastfileNo, QString::number(row.lastfileNo));
        item->setText(Count, QString::number(row.count));
        item->setText(FolderName, qs(row.folderName));
        item->setText(IconIndex, qs(row.iconIndex));
    }
}

// The file list empties, and the table shows the type rows as they stand before the scan writes to
// them.
void TypeSearchWindow::scanStarting() {
    m_model->clear();
    showResultRows();
    // This step runs only when the table has at least one row.
    if (QTreeWidgetItem* first = m_results->topLevelItem(0))
        m_results->setCurrentItem(first);
    m_results->setFocus();
}

// Reloads the table from the session so it shows the engine's final values in place of the
// per-file updates.
void TypeSearchWindow::scanEnded() {
    showResultRows();
}

void TypeSearchWindow::resultsDiscarded() {
    m_model->clear();
    m_results->clear();
    // Besides emptying both views, the session's general count starts again from 0.
    session().carving.GeneralFoundCount = 0;
}

void TypeSearchWindow::fileRecovered(const QString& bareExtension, const QString& name, const QString& path,
                                     quint64 filesOfType, bool listEmptiedFirst) {
    if (!scanning())
        return; // from a scan whose results were discarded
    // The engine cleared its list, so the view's list follows before this file is added, and the
    // user is told.
    if (listEmptiedFirst) {
        m_model->clear();
        showClearingNote();
    }
    // Stays -1 until a row for the extension is found, and then takes that row's stored icon
    // index.
    int iconIndex = -1;
    // A linear search by extension text; only the first matching row is updated.
    for (int i = 0; i < m_results->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_results->topLevelItem(i);
        if (item->text(FileTypes) != bareExtension)
            continue;
        item->setText(FilesFound, QString::number(filesOfType));
        item->setText(NameOfFile, name);
        item->setText(PathOfFileSaved, path);
        // The type's icon is looked up once and kept in its row.
        if (item->text(IconIndex).trimmed().isEmpty())
            item->setText(IconIndex, QString::number(m_icons.SystemIconIndex(name)));
        // toInt yields 0 for text that is not a number.
        iconIndex = item->text(IconIndex).toInt();
        break;
    }
    // With no matching row, or a negative stored index, the icon is looked up for this file alone.
    m_model->append(name, path, iconIndex >= 0 ? iconIndex : m_icons.SystemIconIndex(name));
    const int position = m_model->rowCount() - 1;
    // Scrolls only on every tenth file, at rows 0, 10, 20 and so on, which keeps the newest files
    // in view without scrolling on each append. For example, the 11th file sits at row 10 and is
    // scrolled to.
    if (position >= 0 && position % 10 == 0)
        m_files->scrollTo(m_model->index(position));
}

} // namespace salvora::gui
