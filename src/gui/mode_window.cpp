// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/mode_window.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/image_run.h"
#include "app/partition_searches.h"
#include "gui/look.h"
#include "gui/product_banner.h"
#include "gui/progress_panel.h"
#include "gui/sortable_lists.h"
#include "gui/tree_class.h"

namespace salvora::gui {
namespace {

// Each drive tree item keeps its NodeId under this role in column 0. itemOf, selectedNode and the
// selection handler read it back with toInt.
constexpr int kNodeRole = Qt::UserRole + 1;
// The found-volumes panel shows the first five columns of a found volume's row; the rest stay hidden.
constexpr int kFoundVolumeColumnsShown = 5;

// Five headers, one for each of the kFoundVolumeColumnsShown cells that showSelection copies.
QStringList foundVolumeHeaders() {
    return {"Found File System", "File System Name", "Start Sector", "End Sector", "Size"};
}

} // namespace

ModeWindow::ModeWindow(Session& session, SearchMode mode, Prompter& prompter, DeviceDialogs& dialogs,
                       QWidget* parent)
    : QDialog(parent), m_session(session), m_page(session, mode), m_prompter(prompter), m_dialogs(dialogs) {
    const QString caption = qs(searchModeName(mode));
    setWindowTitle(QString("Quillwort Salvora - ") + caption);
    setObjectName("ModeWindow");
    resize(960, 640);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(10);
    m_banner = new ProductBanner(caption, this);
    // Comes after m_banner is created, since setStepText writes into the banner.
    setStepText(kDrivePageStepText);
    layout->addWidget(m_banner);

    m_pages = new QStackedWidget(this);
    m_drivePage = new QWidget(m_pages);
    auto* drivePageLayout = new QVBoxLayout(m_drivePage);
    drivePageLayout->setContentsMargins(14, 0, 14, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, m_drivePage);
    splitter->setChildrenCollapsible(false);

    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* treeTitle = new QLabel("&Drives", left);
    treeTitle->setFont(productFont(ProductFont::BoldLabel));
    leftLayout->addWidget(treeTitle);
    m_tree = new CTreeClass(left);
    m_tree->setObjectName("driveTree");
    treeTitle->setBuddy(m_tree);
    leftLayout->addWidget(m_tree);

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* panelTitle = new QLabel("Information", right);
    panelTitle->setFont(productFont(ProductFont::BoldLabel));
    rightLayout->addWidget(panelTitle);
    m_right = new QStackedWidget(right);
    m_hint = new QLabel(kSelectDriveHint, m_right);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setStyleSheet(
        "color: #5a6b7d; font-size: 16px; border: 1px dashed #c4d0dc; background: #fafcfe;");
    // The right side holds three pages: hint, information panel and found volumes. showSelection
    // picks among them by widget, so this insertion order carries no meaning.
    m_panel = new CHideColumn(m_right);
    m_panel->setHeaderLabels({"Name", "Value"});
    m_panel->setColumnWidth(0, 185);
    m_panel->setColumnWidth(1, 250);
    m_panel->header()->setStretchLastSection(true);
    m_foundVolumes = new CHideColumn(m_right);
    m_foundVolumes->setObjectName("foundVolumes");
    m_foundVolumes->setHeaderLabels(foundVolumeHeaders());
    m_right->addWidget(m_hint);
    m_right->addWidget(m_panel);
    m_right->addWidget(m_foundVolumes);
    rightLayout->addWidget(m_right);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setSizes({380, 520});
    drivePageLayout->addWidget(splitter, 1);
    m_drivePageExtras = new QVBoxLayout;
    drivePageLayout->addLayout(m_drivePageExtras);
    m_pages->addWidget(m_drivePage);
    layout->addWidget(m_pages, 1);

    m_progress = new ProgressPanel(this);
    m_progress->setContentsMargins(14, 0, 14, 0);
    // Hidden until a partition search or an image copy runs. Each of those shows it and hides it
    // again when it ends.
    m_progress->hide();
    layout->addWidget(m_progress);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(14, 0, 14, 0);
    m_refresh = new QPushButton(QIcon::fromTheme("view-refresh"), "&Refresh Tree", this);
    m_refresh->setToolTip("List the connected memory cards and drives again");
    m_attach = new QPushButton(QIcon::fromTheme("document-open"), "&Attach Disk Image\u2026", this);
    m_attach->setToolTip("Recover from an image file of a card or drive instead of the device itself");
    // With a menu set, clicking the button opens the menu, whose two entries pass the volume flag
    // to chooseImage.
    auto* attachMenu = new QMenu(m_attach);
    attachMenu->addAction("Whole card or disk image\u2026", this, [this] { chooseImage(false); });
    attachMenu->addAction("Single volume (partition) image\u2026", this, [this] { chooseImage(true); });
    m_attach->setMenu(attachMenu);
    m_searchMore = new QPushButton(QIcon::fromTheme("edit-find"), "Search &More Partitions", this);
    m_searchMore->setObjectName("searchMoreButton");
    m_searchMore->setToolTip("Look on the selected disk or drive for partitions that were deleted or lost");
    // Shares a place with m_searchMore: setPartitionSearchShown shows exactly one of the two.
    m_stopSearching = new QPushButton("Stop Searching &Partitions", this);
    m_stopSearching->setObjectName("stopSearchingButton");
    m_stopSearching->hide();
    m_stopImage = new QPushButton("&Stop", this);
    m_stopImage->setObjectName("stopImageButton");
    m_stopImage->setToolTip("Stop copying; the image and its map keep what was copied, and saving the image "
                            "again into the same file goes on from there");
    m_stopImage->hide();
    m_saveImage = new QAction(QIcon::fromTheme("media-flash"), "Save an &Image of This Card\u2026", this);
    m_saveImage->setObjectName("saveImageAction");
    m_saveImage->setShortcut(QKeySequence("Ctrl+I"));
    m_saveImage->setToolTip("Copy the selected card, partition or drive into an image file first, when the "
                            "card is failing");
    addAction(m_saveImage);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &ModeWindow::showTreeMenu);
    connect(m_saveImage, &QAction::triggered, this, &ModeWindow::saveImageOfCard);
    m_back = new QPushButton("&Back", this);
    m_back->setObjectName("backButton");
    m_back->setToolTip("Return to the choice of recovery mode");
    m_next = new QPushButton("&Next", this);
    m_next->setObjectName("nextButton");
    m_next->hide();
    // Without this, whichever of these buttons had focus would be pressed by Enter in the dialog.
    for (QPushButton* button : {m_refresh, m_attach, m_searchMore, m_stopSearching, m_stopImage, m_back})
        button->setAutoDefault(false);
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_attach);
    buttons->addWidget(m_searchMore);
    buttons->addWidget(m_stopSearching);
    buttons->addWidget(m_stopImage);
    buttons->addStretch();
    m_modeButtons = new QHBoxLayout;
    buttons->addLayout(m_modeButtons);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    layout->addLayout(buttons);

    connect(m_refresh, &QPushButton::clicked, this, &ModeWindow::refreshTree);
    connect(m_searchMore, &QPushButton::clicked, this, &ModeWindow::searchMorePartitions);
    connect(m_stopSearching, &QPushButton::clicked, this, &ModeWindow::stopSearchingPartitions);
    connect(m_stopImage, &QPushButton::clicked, this, &ModeWindow::stopImage);
    connect(m_back, &QPushButton::clicked, this, [this] { back(); });
    connect(m_next, &QPushButton::clicked, this, [this] { next(); });
    // The item is null when the tree is cleared or left empty. The panel is still rebuilt then,
    // from the page's last selection.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            m_page.select(item->data(0, kNodeRole).toInt());
        showSelection();
    });
}

int ModeWindow::addPage(QWidget* page) {
    return m_pages->addWidget(page);
}

void ModeWindow::showPage(int index) {
    m_pages->setCurrentIndex(index);
}

int ModeWindow::currentPage() const {
    return m_pages->currentIndex();
}

void ModeWindow::addModeButton(QPushButton* button) {
    button->setAutoDefault(false);
    m_modeButtons->addWidget(button);
}

void ModeWindow::setStepText(const QString& text) {
    m_banner->setSubtitle(text);
}

// Search More stays hidden while a search runs, because Stop Searching takes its place then.
void ModeWindow::setDrivePageButtonsVisible(bool visible) {
    m_refresh->setVisible(visible);
    m_attach->setVisible(visible);
    m_searchMore->setVisible(visible && !m_partitionSearch.running());
}

void ModeWindow::showDrivePage() {
    setStepText(kDrivePageStepText);
    // fillTree blocks the tree's signals. The selection set next is unblocked, so it reaches the
    // page and redraws the panel.
    fillTree();
    if (QTreeWidgetItem* first = m_tree->topLevelItem(0))
        m_tree->setCurrentItem(first);
    m_pages->setCurrentWidget(m_drivePage);
    m_tree->setFocus();
}

void ModeWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The flag makes initialise run for the first show only, even when the window is hidden and
    // shown again.
    if (!m_initialised) {
        m_initialised = true;
        // A zero-delay timer runs initialise once the event loop is reached again, after this show
        // event has finished, so the window appears before the drives are opened.
        QTimer::singleShot(0, this, &ModeWindow::initialise);
    }
}

void ModeWindow::initialise() {
    const bool found = m_page.open(m_dialogs);
    fillTree();
    m_tree->setFocus();
    // Sent before the check below, so the main window and the wait window react even when the
    // window then rejects itself.
    emit ready();
    if (!found) {
        reject();
        return;
    }
    // kNoNode as the node to select means that, once the automatic search ends, the page's own
    // selected node is selected.
    if (m_page.automaticPartitionSearchDue())
        runPartitionSearch(
            [this] { m_page.runAutomaticPartitionSearch(m_progress->sink(), m_prompter, m_partitionStop); },
            kNoNode);
    // Runs right after a search was started, so a mode's opened() can run while the automatic
    // search is still running on its worker.
    opened();
}

void ModeWindow::refreshTree() {
    // Refreshing rebuilds the page's tree, which a running search, image copy or mode work may
    // still be using.
    if (m_partitionSearch.running() || m_imaging.running() || modeWorkRunning()) {
        m_prompter.inform(kRefreshRefused);
        return;
    }
    const auto result = m_page.refresh(m_prompter, m_dialogs);
    // Refused leaves the tree and the selection as they were. Any other result rebuilds the tree
    // and selects the computer node, even when the window then closes on Exit.
    if (result == DriveTreePage::RefreshResult::Refused)
        return;
    fillTree();
    if (QTreeWidgetItem* root = itemOf(m_page.roots().computer))
        m_tree->setCurrentItem(root);
    if (result == DriveTreePage::RefreshResult::Exit)
        reject();
    else if (m_page.automaticPartitionSearchDue())
        runPartitionSearch(
            [this] { m_page.runAutomaticPartitionSearch(m_progress->sink(), m_prompter, m_partitionStop); },
            kNoNode);
}

void ModeWindow::chooseImage(bool volume) {
    const QString path =
        QFileDialog::getOpenFileName(this, volume ? "Attach Volume Image" : "Attach Disk Image", QString(),
                                     "Disk images (*.img *.IMG *.dd *.raw *.bin *.iso);;All files (*)");
    if (!path.isEmpty())
        attachImage(path, volume);
}

void ModeWindow::attachImage(const QString& path, bool volume) {
    // A failed attach shows its message and leaves the tree untouched. Success goes through
    // refreshTree, so its busy checks also apply here.
    auto attached = m_page.attachImage(ss(path), volume);
    if (!attached) {
        m_prompter.inform(attached.error().message);
        return;
    }
    refreshTree();
}

void ModeWindow::searchMorePartitions() {
    const NodeId selected = selectedNode();
    // Busy means either mode work or a partition search. The app layer decides every case from
    // this request and the selected node.
    const SearchMoreRequest request{m_page.mode(), modeWorkRunning() || m_partitionSearch.running(),
                                    m_dialogs.noDeviceVisible(), endSectorField()};
    const SearchMoreDecision decision =
        decideSearchMorePartitions(m_session, m_page.tree(), selected, request);
    const DriveTree& tree = m_page.tree();
    switch (decision.action) {
    case SearchMoreAction::Nothing:
        return;
    case SearchMoreAction::DisableWindow:
        setEnabled(false);
        return;
    case SearchMoreAction::Message:
        m_prompter.inform(decision.message);
        if (decision.selectPhysicalDrives)
            m_tree->setCurrentItem(itemOf(m_page.roots().physical));
        return;
    case SearchMoreAction::SearchDisk: {
        // The disk number comes from the selected node's label text.
        const int disk = CurrentDiskFromLabel(tree.node(selected).label);
        runPartitionSearch(
            [this, disk] {
                (void)searchDiskForLostPartitions(m_session, m_page.tree(), m_page.mode(), disk,
                                                  m_progress->sink(), m_prompter, m_partitionStop);
            },
            selected);
        return;
    }
    case SearchMoreAction::SearchDrive: {
        const DiskRecord* record = tree.record(selected);
        // Only the first character of the record's drive field is used. A node without a record,
        // or with an empty drive, passes 0.
        const char letter = record && !record->drive.empty() ? record->drive[0] : 0;
        runPartitionSearch(
            [this, letter] {
                (void)searchDriveForVolumes(m_session, m_page.tree(), letter, m_progress->sink(), m_prompter,
                                            m_partitionStop);
            },
            selected);
        return;
    }
    }
}

void ModeWindow::stopSearchingPartitions() {
    if (m_partitionSearch.running())
        askStopPartitionSearch(m_prompter, m_partitionStop);
}

void ModeWindow::runPartitionSearch(std::function<void()> search, NodeId searchedNode) {
    // Cleared before each run, so a stop asked for during an earlier search does not end this one
    // at once.
    m_partitionStop = false;
    // Kept in a member because the finish callback reads it only after the worker is done.
    m_selectAfterSearch = searchedNode;
    setPartitionSearchShown(true);
    // The search adds nodes to the page's tree: the tree widget shows a copy and is not used meanwhile.
    m_partitionSearch.start(std::move(search), [this] {
        setPartitionSearchShown(false);
        fillTree();
        // A disk's first partition, the last volume found inside a drive, or what the search selected.
        NodeId select = m_page.selectedNode();
        // The searched node may be gone after the search, or be kNoNode. Then the page's selection
        // is used. Example: a disk node with children 7 and 8 selects 7, a logical drive with
        // children 3 and 5 selects 5, and a node with no children is selected itself.
        if (m_page.tree().contains(m_selectAfterSearch)) {
            const DriveNode& searched = m_page.tree().node(m_selectAfterSearch);
            const DiskRecord* record = m_page.tree().record(m_selectAfterSearch);
            if (!searched.children.empty())
                select =
                    record && record->isLogicalDrive() ? searched.children.back() : searched.children.front();
            else
                select = m_selectAfterSearch;
        }
        if (QTreeWidgetItem* item = itemOf(select))
            m_tree->setCurrentItem(item);
        m_tree->setFocus();
        emit partitionSearchFinished();
    });
}

void ModeWindow::setPartitionSearchShown(bool running) {
    if (running)
        m_progress->start("Search More Partitions", {}, {});
    else
        m_progress->finish();
    m_progress->setVisible(running);
    // One of the two is hidden before the other is shown: both shown for a moment widen the window for good.
    QPushButton* shown = running ? m_stopSearching : m_searchMore;
    QPushButton* hidden = running ? m_searchMore : m_stopSearching;
    hidden->hide();
    shown->show();
    // The tree widget stays disabled while the worker changes the page's tree behind it, and Back
    // and Next cannot leave the page meanwhile.
    m_tree->setEnabled(!running);
    m_back->setEnabled(!running);
    m_next->setEnabled(!running);
    if (running)
        m_stopSearching->setFocus();
}

bool ModeWindow::imageCanStart() const {
    // A copy starts only on the drive page, for a node that has a target, with no worker or mode
    // work running.
    return m_pages->currentWidget() == m_drivePage && selectedTarget().has_value() && !m_imaging.running() &&
           !m_partitionSearch.running() && !modeWorkRunning();
}

void ModeWindow::showTreeMenu(const QPoint& position) {
    QMenu menu(this);
    menu.addAction(m_saveImage);
    m_saveImage->setEnabled(imageCanStart());
    menu.exec(m_tree->viewport()->mapToGlobal(position));
    m_saveImage->setEnabled(true);
}

void ModeWindow::saveImageOfCard() {
    if (!imageCanStart())
        return;
    // An image chosen again is taken up where its map says, so an existing file is no reason to ask.
    const QString path = QFileDialog::getSaveFileName(this, "Save an Image of This Card", "card.img",
                                                      "Disk images (*.img);;All files (*)", nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty())
        saveImageOfCardTo(path);
}

void ModeWindow::saveImageOfCardTo(const QString& path) {
    const auto target = selectedTarget();
    // Checked again because this public slot can be called directly, without saveImageOfCard. This
    // early return sends no imageFinished.
    if (!target || !imageCanStart())
        return;
    auto source = imageSourceOf(m_session, m_page.tree(), *target);
    if (!source) {
        m_prompter.inform(source.error().message);
        // Sent also on refusal, so anyone waiting for the copy learns that it ended.
        emit imageFinished();
        return;
    }
    m_imageStop = false;
    setImageShown(true);
    m_progress->start("Save an Image of This Card", qs(source->name + " to ") + path, {},
                      source->medium->size().value_or(0) / 512);
    // Shared by the worker and the finish callback, which both capture the pointer, so the result
    // outlives this call. It holds a Cancelled error until the worker stores RunImage's result.
    auto result = std::make_shared<Result<ImageRunResult>>(makeError(ErrorKind::Cancelled, {}));
    ImageRequest request{ss(path), {}, "quillwort-salvora: Save an Image of This Card"};
    // The source is copied into the worker's callback, so the local result object can go out of
    // scope.
    m_imaging.start([this, result, source = *source,
                     request] { *result = RunImage(source, request, m_progress->sink(), m_imageStop); },
                    [this, result] {
                        setImageShown(false);
                        m_prompter.inform(*result ? imageSummary(**result) : result->error().message);
                        emit imageFinished();
                    });
}

void ModeWindow::stopImage() {
    // Only sets the flag. RunImage reads it on the worker, and the finish callback reports the
    // outcome.
    m_imageStop = true;
}

void ModeWindow::setImageShown(bool running) {
    // Only finishing happens here, because saveImageOfCardTo starts the progress itself with the
    // file name and total.
    if (!running)
        m_progress->finish();
    m_progress->setVisible(running);
    m_stopImage->setVisible(running);
    // Search More comes back only where the drive page's buttons are shown, with Refresh's
    // visibility standing for that.
    m_searchMore->setVisible(!running && m_refresh->isVisible());
    m_tree->setEnabled(!running);
    m_refresh->setEnabled(!running);
    m_attach->setEnabled(!running);
    m_back->setEnabled(!running);
    m_next->setEnabled(!running);
    if (running)
        m_stopImage->setFocus();
    else
        m_tree->setFocus();
}

void ModeWindow::addChildren(QTreeWidgetItem* item, NodeId node) {
    const DriveTree& tree = m_page.tree();
    // Recurses depth first, so each node's whole subtree is built under its item before the next
    // sibling.
    for (NodeId child : tree.node(node).children) {
        const DriveNode& n = tree.node(child);
        auto* childItem = new QTreeWidgetItem(item, {qs(n.label)});
        childItem->setIcon(0, driveTreeIcon(n.image));
        childItem->setData(0, kNodeRole, child);
        if (n.textColour)
            m_tree->setItemColor(childItem, QColor::fromRgb(static_cast<QRgb>(*n.textColour)));
        addChildren(childItem, child);
        // Any node with children is expanded, whatever its expanded flag says.
        childItem->setExpanded(n.expanded || !n.children.empty());
    }
}

void ModeWindow::fillTree() {
    // Blocking signals keeps clearing and inserting from firing currentItemChanged, which would
    // select nodes in the page. showSelection at the end redraws the panel instead.
    const QSignalBlocker block(m_tree);
    m_tree->clear();
    // The bold and colour marks kept by the tree class are cleared with the items, then set again
    // below for the three fixed nodes.
    m_tree->clearStyles();
    const DriveTree& tree = m_page.tree();
    for (NodeId root : tree.roots()) {
        const DriveNode& n = tree.node(root);
        auto* item = new QTreeWidgetItem(m_tree, {qs(n.label)});
        item->setIcon(0, driveTreeIcon(n.image));
        item->setData(0, kNodeRole, root);
        addChildren(item, root);
        item->setExpanded(true);
    }
    for (NodeId fixed : {m_page.roots().computer, m_page.roots().physical, m_page.roots().logical})
        if (QTreeWidgetItem* item = itemOf(fixed)) {
            m_tree->setItemBold(item, true);
            m_tree->setItemColor(item, QColor("#143d6b"));
        }
    showSelection();
}

QTreeWidgetItem* ModeWindow::itemOf(NodeId node) const {
    // Linear scan over every item in the tree, returning the first item with that node id. It
    // gives null when no item has the id.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, kNodeRole).toInt() == node)
            return *it;
    return nullptr;
}

NodeId ModeWindow::selectedNode() const {
    const QTreeWidgetItem* item = m_tree->currentItem();
    // No current item, e.g. an empty tree, gives kNoNode.
    return item ? item->data(0, kNodeRole).toInt() : kNoNode;
}

std::optional<Target> ModeWindow::selectedTarget() const {
    return targetOfNode(m_session, m_page.tree(), selectedNode());
}

void ModeWindow::showSelection() {
    // Both panels are rebuilt from the page on each call, so the old rows never mix with the new
    // ones.
    m_panel->clear();
    m_foundVolumes->clear();
    for (const PanelRow& row : m_page.selection().panel)
        new QTreeWidgetItem(m_panel, {qs(row.name), qs(row.value)});
    if (const auto& recognised = m_page.recognised()) {
        for (const auto& cells : recognised->panel) {
            QStringList shown;
            // Copies at most five cells: a row of 8 cells shows its first 5, and a row of 3 shows
            // 3 with the remaining columns left empty.
            for (int c = 0; c < kFoundVolumeColumnsShown && c < static_cast<int>(cells.size()); ++c)
                shown << qs(cells[static_cast<std::size_t>(c)]);
            new QTreeWidgetItem(m_foundVolumes, shown);
        }
        m_right->setCurrentWidget(m_foundVolumes);
    } else {
        // With nothing recognised, the page decides between the hint and the information panel.
        m_right->setCurrentWidget(m_page.hintVisible() ? static_cast<QWidget*>(m_hint) : m_panel);
    }
    // The mode's hook runs after the right side already shows the new selection.
    selectionShown();
}

} // namespace salvora::gui
