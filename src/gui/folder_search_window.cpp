// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/folder_search_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <charconv>

#include "app/basic_search_run.h"
#include "app/carve_window.h"
#include "app/deep_search_run.h"
#include "app/main_window_logic.h"
#include "app/partition_searches.h"
#include "app/scan_origin.h"
#include "base/text.h"
#include "gui/desktop_opener.h"
#include "gui/file_list_model.h"
#include "gui/folder_tree_model.h"
#include "gui/look.h"
#include "gui/progress_panel.h"
#include "gui/result_view.h"
#include "gui/save_windows.h"
#include "gui/search_dialogs.h"
#include "gui/sector_range_box.h"
#include "recoverylog/recovery_log_writer.h"
#include "save/listed_file_writer.h"
#include "storage/output_naming.h"

namespace salvora::gui {
namespace {

// Lists a result's folders with the names the scan's end gave them: renaming while a window draws the tree
// would change texts under its feet, and listing every folder once after the scan already named them all.
class NamedFoldersWalker final : public FolderFileWalker {
public:
    // Holds inner by reference, so the result's walker must outlive this wrapper. showResult makes
    // it, and each place that clears m_result resets m_listingWalker with it.
    explicit NamedFoldersWalker(FolderFileWalker& inner) : m_inner(inner) {}
    std::uint32_t rootSelf() const override { return m_inner.rootSelf(); }
    void selectFolder(const FolderNode* node) override { m_inner.selectFolder(node); }
    void listFiles(FileList& list, std::uint32_t self, const StopFlag& listStop) override {
        m_inner.listFiles(list, self, listStop);
    }
    std::pair<std::string, std::string> folderTimeTexts(const FolderNode& node) const override {
        return m_inner.folderTimeTexts(node);
    }

private:
    FolderFileWalker& m_inner;
};

// Example: start 2048 and end 1000000 give "Searching from sectors 2048 to 1000000".
QString rangeText(std::uint64_t start, std::uint64_t end) {
    return QString("Searching from sectors %1 to %2").arg(start).arg(end);
}

} // namespace

// Both models are built on session.folders, so a tick made in one shows in the other. The list's
// columns depend on the mode, and only Deep gets the sector range and file system controls.
FolderSearchWindow::FolderSearchWindow(Session& session, SearchMode mode, Prompter& prompter,
                                       DeviceDialogs& dialogs, SystemIcons& icons, QWidget* parent)
    : ModeWindow(session, mode, prompter, dialogs, parent), m_mode(mode), m_icons(icons), m_state(mode),
      m_treeModel(new FolderTreeModel(session.folders, this)),
      m_listModel(new FileListModel(
          session.folders, mode == SearchMode::Deep ? DeepSearchListColumns() : BasicSearchListColumns(),
          icons, this)) {
    buildResultsPage();
    if (mode == SearchMode::Deep)
        buildRangeControls();

    // Stop starts hidden; updateButtons shows it while a scan runs.
    m_stop = new QPushButton(QIcon::fromTheme("process-stop"), "S&top", this);
    m_stop->setObjectName("stopButton");
    m_stop->setToolTip("Stop the scan and show what was found so far");
    m_stop->hide();
    m_save = new QPushButton(QIcon::fromTheme("document-save"), "&Save", this);
    m_save->setObjectName("saveButton");
    m_save->setToolTip("Save the ticked folders and files to a folder of your choice");
    m_loadLog = new QPushButton("&Load Log", this);
    m_loadLog->setObjectName("loadLogButton");
    m_loadLog->setToolTip("Show the result of an earlier scan from its recovery log, without scanning again");
    m_saveLog = new QPushButton("Save Lo&g", this);
    m_saveLog->setObjectName("saveLogButton");
    m_saveLog->setToolTip("Keep the result of this scan in a recovery log (.SLV) to load it again later");
    for (QPushButton* button : {m_stop, m_save, m_loadLog, m_saveLog})
        addModeButton(button);
    nextButton()->show();
    nextButton()->setDefault(true);

    connect(m_stop, &QPushButton::clicked, this, &FolderSearchWindow::stop);
    connect(m_save, &QPushButton::clicked, this, &FolderSearchWindow::save);
    connect(m_loadLog, &QPushButton::clicked, this, &FolderSearchWindow::loadLog);
    connect(m_saveLog, &QPushButton::clicked, this, &FolderSearchWindow::saveLog);
    // Sets the buttons for the state's first phase before the window is shown.
    updateButtons();
}

FolderSearchWindow::~FolderSearchWindow() {
    // A worker still running reads the models and the result: stop it and wait.
    m_stopRequest = true;
    // ListStopFlag is the flag handed to the listing's and the save count's wait windows, so a
    // listing in progress is asked to end as well.
    session().folders.ListStopFlag = true;
    // join waits for the worker, so the models and the result outlive anything it still reads.
    m_worker.join();
}

// The folder tree sits on the left; the current folder's path, counts and file list sit on the
// right. They share a splitter whose panes cannot collapse, and the note below them carries scan
// and save results.
void FolderSearchWindow::buildResultsPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(14, 0, 14, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, page);
    splitter->setChildrenCollapsible(false);

    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* foldersTitle = new QLabel("&Folders", left);
    foldersTitle->setFont(productFont(ProductFont::BoldLabel));
    m_folderTree = new ResultView(left);
    m_folderTree->setObjectName("folderTree");
    m_folderTree->setModel(m_treeModel);
    m_folderTree->setHeaderHidden(true);
    // The buddy lets Alt+F, from the "&Folders" label, move focus to the tree.
    foldersTitle->setBuddy(m_folderTree);
    leftLayout->addWidget(foldersTitle);
    leftLayout->addWidget(m_folderTree);

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    m_folderPath = new QLabel(qs(std::string(kRootItemText)), right);
    m_folderPath->setObjectName("folderPath");
    m_folderPath->setFont(productFont(ProductFont::BoldLabel));
    m_counts = new QLabel("0 Folders, 0 Files", right);
    m_counts->setObjectName("countsLabel");
    header->addWidget(m_folderPath, 1);
    header->addWidget(m_counts);
    rightLayout->addLayout(header);
    m_fileList = new ResultView(right);
    m_fileList->setObjectName("fileList");
    m_fileList->setModel(m_listModel);
    m_fileList->setRootIsDecorated(false);
    m_fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_fileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fileList->setAlternatingRowColors(true);
    m_fileList->header()->setSectionsClickable(true);
    m_fileList->header()->setSortIndicatorShown(true);
    // Section -1 shows no sort arrow: the list starts in the order the listing produced.
    m_fileList->header()->setSortIndicator(-1, Qt::AscendingOrder);
    const auto& columns = m_listModel->columns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int column = static_cast<int>(c);
        // Columns of width 0 stay in the model but are hidden. Name gets 260 pixels and every
        // other column its width plus 40; for example, a width of 80 becomes 120.
        if (columns[c].width == 0)
            m_fileList->setColumnHidden(column, true);
        else
            m_fileList->setColumnWidth(column, c == file_list::Name ? 260 : columns[c].width + 40);
    }
    rightLayout->addWidget(m_fileList);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setSizes({300, 600});
    layout->addWidget(splitter, 1);
    m_note = new QLabel(page);
    m_note->setObjectName("resultNote");
    m_note->setWordWrap(true);
    layout->addWidget(m_note);
    m_resultsPage = addPage(page);

    // Moving the current item in the tree lists that folder.
    connect(m_folderTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { listFolder(m_treeModel->itemOf(current)); });
    connect(m_folderTree, &ResultView::tickRequested, this,
            [this](const QModelIndex& index) { m_treeModel->toggle(m_treeModel->itemOf(index)); });
    connect(m_fileList, &ResultView::tickRequested, this,
            [this](const QModelIndex& index) { m_listModel->toggle(index.row()); });
    connect(m_folderTree, &ResultView::menuRequested, this, &FolderSearchWindow::showFolderMenu);
    connect(m_fileList, &ResultView::menuRequested, this, &FolderSearchWindow::showListMenu);
    // A double click, or Return on the selected row: a folder row opens the folder, a file row the file.
    connect(m_fileList, &QAbstractItemView::activated, this, [this] { openCurrentFile(); });
    // These connections keep the boxes in step both ways. A folder row's tick goes through the
    // tree model, a file row's tick makes the tree recheck its folder, and any tree tick change
    // redraws both the list and the tree's viewport.
    connect(m_listModel, &FileListModel::folderToggled, m_treeModel, &FolderTreeModel::toggle);
    connect(m_listModel, &FileListModel::fileToggled, m_treeModel, &FolderTreeModel::checksChanged);
    connect(m_treeModel, &FolderTreeModel::ticksChanged, m_listModel, &FileListModel::ticksChanged);
    connect(m_treeModel, &FolderTreeModel::ticksChanged, m_folderTree->viewport(),
            qOverload<>(&QWidget::update));
    // A second click on the column already sorted ascending turns it descending; any other click
    // sorts ascending. Example: clicking Name twice sorts A to Z, then Z to A, and a click on Size
    // after that starts ascending again.
    connect(m_fileList->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        QHeaderView* header = m_fileList->header();
        const Qt::SortOrder order =
            header->sortIndicatorSection() == column && header->sortIndicatorOrder() == Qt::AscendingOrder
                ? Qt::DescendingOrder
                : Qt::AscendingOrder;
        header->setSortIndicator(column, order);
        m_listModel->sort(column, order);
    });
}

// The file system choice goes on row 2 of the range box's grid: the caption spans columns 0 to 2
// and the box sits in column 3.
void FolderSearchWindow::buildRangeControls() {
    m_range = new SectorRangeBox(this);
    auto* fileSystemCaption = new QLabel(kFileSystemBoxCaption, m_range);
    m_fileSystem = new QComboBox(m_range);
    m_fileSystem->setObjectName("fileSystemBox");
    for (const char* choice : kFileSystemChoices)
        m_fileSystem->addItem(choice);
    m_fileSystem->setCurrentIndex(kDefaultFileSystemChoice);
    fileSystemCaption->setBuddy(m_fileSystem);
    m_range->grid()->addWidget(fileSystemCaption, 2, 0, 1, 3);
    m_range->grid()->addWidget(m_fileSystem, 2, 3);
    drivePageExtras()->addWidget(m_range);
    connect(m_range, &SectorRangeBox::helpRequested, this, [this] { prompter().inform(kSectorRangeHelp); });
}

// Deep only: fills the range and the file system from the drive selection. A recognised volume
// supplies its own texts with the slider starting at sector 0. Otherwise the default range for the
// selected target is asked for, and any step that yields nothing leaves the controls as they were.
void FolderSearchWindow::selectionShown() {
    if (m_mode != SearchMode::Deep || !m_range)
        return;
    if (const auto& recognised = page().recognised()) {
        m_fileSystem->setCurrentIndex(fileSystemChoiceFor(recognised->fileSystem));
        m_range->setSectors(0, recognised->sliderMaximum);
        m_range->setFields("0", qs(recognised->startText), qs(recognised->endText), qs(recognised->maxText));
        // A start text that does not parse gives a volume start of 0.
        m_volumeStart = sectorFieldValue(recognised->startText).value_or(0);
        return;
    }
    const auto target = selectedTarget();
    if (!target || target->kind == Target::Kind::RecognisedVolume)
        return;
    auto selection = selectTarget(session(), page().tree(), *target);
    if (!selection)
        return;
    const auto range = deepSearchDefaultRange(session(), *target, *selection);
    if (!range)
        return;
    m_volumeStart = range->volumeStart;
    m_fileSystem->setCurrentIndex(fileSystemChoiceFor(fileSystemText(selection->fileSystem)));
    m_range->setSectors(range->start, range->end);
}

std::uint64_t FolderSearchWindow::endSectorField() const {
    // Returns 0 when there are no range controls (Basic) or when the end field does not parse.
    return m_range ? sectorFieldValue(ss(m_range->endText())).value_or(0) : 0;
}

bool FolderSearchWindow::modeWorkRunning() const {
    // True while the worker runs or while the state marks any work of its own.
    return m_worker.running() || m_state.anyWork();
}

void FolderSearchWindow::opened() {
    // A log named on the command line, or handed over by the other search's window: loaded once the drives
    // are listed (and searched, when a disk has no partition).
    if (session().log.pendingLogPath.empty())
        return;
    // With no partition search running, the log loads now; otherwise it loads once
    // partitionSearchFinished fires.
    if (!partitionSearchRunning()) {
        loadLog();
        return;
    }
    // The single-shot connection is dropped after one call. The pending path is checked again when
    // it fires.
    connect(
        this, &ModeWindow::partitionSearchFinished, this,
        [this] {
            if (!session().log.pendingLogPath.empty())
                loadLog();
        },
        Qt::SingleShotConnection);
}

void FolderSearchWindow::next() {
    // Ignored while the worker or a partition search is running.
    if (m_worker.running() || partitionSearchRunning())
        return;
    const auto target = selectedTarget();
    if (m_mode == SearchMode::Deep)
        deepNext(target);
    else
        basicNext(target);
}

// Acts only in the Choosing phase. The selected target's end sector goes into the decision. A
// whole-medium decision asks the user and, on a yes, decides again with the confirmation set. A
// message is shown, and only a Start decision goes on.
void FolderSearchWindow::basicNext(const std::optional<Target>& target) {
    if (m_state.phase() != FolderSearchWindowState::Phase::Choosing)
        return;
    std::uint64_t end = 0;
    if (target) {
        auto selection = selectTarget(session(), page().tree(), *target);
        if (!selection) {
            prompter().inform(selection.error().message);
            return;
        }
        end = selection->end;
    }
    auto decision = m_state.decideBasicNext(target, end, false);
    if (decision.action == FolderSearchWindowState::NextAction::ConfirmWholeMedium) {
        if (!deviceDialogs().confirmWholeMediumScan())
            return;
        decision = m_state.decideBasicNext(target, end, true);
    }
    if (decision.action == FolderSearchWindowState::NextAction::Message)
        prompter().inform(decision.message);
    if (decision.action != FolderSearchWindowState::NextAction::Start)
        return;

    // The selected volume's start and end are copied now to head the progress panel.
    const SelectedVolume selection = session().volumes.selectedVolume;
    auto run =
        std::make_unique<BasicSearchRun>(session(), progressPanel()->sink(), prompter(), m_stopRequest);
    BasicSearchRun* basic = run.get();
    // m_scan owns the run. basic stays a plain pointer for the worker's lambda and is valid while
    // m_scan holds the run.
    m_scan = std::move(run);
    // A whole disk whose NTFS boot sectors are gone is searched for its first partition on the way.
    const NodeId diskNode = target->kind == Target::Kind::WholeDisk ? selectedNode() : kNoNode;
    startScan(
        *target,
        [this, basic, diskNode] {
            if (diskNode != kNoNode)
                armAutomaticPartitionSearch(session(), page().tree(), diskNode, m_mode,
                                            progressPanel()->sink(), prompter(), m_stopRequest);
            const BasicSearchOutcome outcome = basic->run();
            disarmAutomaticPartitionSearch(session());
            m_scanFoundFolders = !outcome.nothingFound;
            m_scanStopped = outcome.stopped;
            // Folders are renamed on the worker at the scan's end, before showResult attaches the
            // tree again.
            RenameAllFolders(session().folders, basic->walker());
        },
        selection.start, selection.end);
}

// The state checks the range texts and the file system choice, and a message may move focus to the
// file system box. A Start decision means the state accepted the fields, which are then read as
// numbers.
void FolderSearchWindow::deepNext(const std::optional<Target>& target) {
    const auto decision = m_state.decideDeepNext(target, ss(m_range->startText()), ss(m_range->endText()),
                                                 ss(m_fileSystem->currentText()));
    if (decision.action == FolderSearchWindowState::NextAction::Message) {
        prompter().inform(decision.message);
        if (decision.focusFileSystemBox)
            m_fileSystem->setFocus();
        return;
    }
    if (decision.action != FolderSearchWindowState::NextAction::Start)
        return;
    auto selection = selectTarget(session(), page().tree(), *target);
    if (!selection) {
        prompter().inform(selection.error().message);
        return;
    }
    // The range carries m_volumeStart from selectionShown along with the two typed sectors.
    const DeepSearchRange range{*sectorFieldValue(ss(m_range->startText())),
                                *sectorFieldValue(ss(m_range->endText())), m_volumeStart};
    const FileSystemKind fileSystem = fileSystemKindOf(ss(m_fileSystem->currentText()));
    auto run = std::make_unique<DeepSearchRun>(session(), progressPanel()->sink(), prompter(), m_stopRequest);
    DeepSearchRun* deep = run.get();
    m_scan = std::move(run);
    startScan(
        *target,
        [this, deep, fileSystem, range] {
            const DeepSearchOutcome outcome = deep->run(fileSystem, range);
            m_scanFoundFolders = !outcome.nothingFound;
            m_scanStopped = outcome.stopped;
            RenameAllFolders(session().folders, deep->walker());
        },
        range.start, range.end);
}

// Clears what an earlier result left behind: the log origin and saved flag, the stop request, the
// result and listing walker, both models, the counts and the note. It then shows the results page
// with the progress panel and starts the worker, which ends in scanEnded.
void FolderSearchWindow::startScan(const Target& target, std::function<void()> scan, std::uint64_t start,
                                   std::uint64_t end) {
    session().log.origin = scanOriginOf(session(), page().tree(), target, m_mode);
    session().log.logSaved = false;
    m_stopRequest = false;
    m_scanStopped = false;
    // m_result stays null during the scan, so listFolder, both menus and runSave do nothing until
    // scanEnded sets it.
    m_result = nullptr;
    m_listingWalker.reset();
    m_state.scanStarted();
    page().setWorkRunning(true);
    page().setRecoveredItemsListed(true);
    // Detached for the scan; showResult attaches it again.
    m_treeModel->detach();
    m_listModel->clear();
    m_counts->setText("0 Folders, 0 Files");
    m_note->clear();
    showPage(m_resultsPage);
    setStepText("Step 2: searching the drive for lost folders and files");
    progressPanel()->start(qs(searchModeName(m_mode)), rangeText(start, end), kValidatingPartitionText, end);
    progressPanel()->show();
    updateButtons();
    m_stop->setFocus();
    // The scan's outcome reaches the completion through m_scanFoundFolders and m_scanStopped,
    // which the work sets before it returns.
    m_worker.start(std::move(scan), [this] { scanEnded(!m_scanFoundFolders); });
}

// Acts only where the state lets Stop apply, and only once per scan. The button is disabled at
// once, and Basic also shows a wait text in the progress panel.
void FolderSearchWindow::stop() {
    if (!m_state.stopApplies() || m_stopRequest)
        return;
    m_stopRequest = true;
    m_stop->setEnabled(false);
    if (m_mode == SearchMode::Basic)
        progressPanel()->setStatus(kStopWaitText);
}

void FolderSearchWindow::scanEnded(bool foundNothing) {
    progressPanel()->finish();
    page().setWorkRunning(false);
    // m_result is taken from m_scan only here, after the worker has returned.
    m_result = m_scan.get();
    m_state.scanEnded(foundNothing);
    showResult();
    if (m_scanStopped)
        m_note->setText("The scan was stopped: the folders and files found until then are shown.");
}

void FolderSearchWindow::showResult() {
    progressPanel()->hide();
    // A result with no walker leaves m_listingWalker empty, and runSave then does nothing.
    if (FolderFileWalker* walker = m_result ? m_result->walker() : nullptr)
        m_listingWalker = std::make_unique<NamedFoldersWalker>(*walker);
    // Reattaching the tree, then making the root current, starts the first listing through the
    // currentChanged connection.
    m_treeModel->attach();
    showPage(m_resultsPage);
    setStepText("Step 3: tick the folders and files you want back, then save them to another drive");
    updateButtons();
    const QModelIndex root = m_treeModel->rootIndex();
    m_folderTree->expand(root);
    m_folderTree->setFocus();
    m_folderTree->setCurrentIndex(root); // lists Root
    emit resultShown();
}

void FolderSearchWindow::back() {
    // The state decides among three outcomes: a message, a return to the drive list, or closing
    // the window.
    const auto decision = m_state.decideBack();
    switch (decision.action) {
    case FolderSearchWindowState::BackAction::Message:
        prompter().inform(decision.message);
        return;
    case FolderSearchWindowState::BackAction::ReturnToDrives:
        returnToDrives();
        return;
    case FolderSearchWindowState::BackAction::Close:
        reject();
        return;
    }
}

// Drops every result and run, plus the session's tables and folders, so the next scan or log load
// starts from nothing.
void FolderSearchWindow::returnToDrives() {
    m_treeModel->detach();
    m_listModel->clear();
    m_result = nullptr;
    m_listingWalker.reset();
    m_scan.reset();
    m_load.reset();
    session().tables.clearAll();
    session().folders.reset();
    session().log.origin = {};
    session().log.logSaved = false;
    m_state.returnedToDrives();
    page().setRecoveredItemsListed(false);
    m_counts->setText("0 Folders, 0 Files");
    m_folderPath->setText(qs(std::string(kRootItemText)));
    m_note->clear();
    progressPanel()->hide();
    showDrivePage();
    updateButtons();
}

void FolderSearchWindow::reject() {
    // Refused while the worker or a partition search runs. Otherwise an unsaved result may first
    // be offered for a log, and the window closes whether or not one is written.
    if (m_worker.running() || partitionSearchRunning()) {
        prompter().inform(kBackWhileScanningMessage);
        return;
    }
    if (offerLogOnClose(m_state.logWindow(), session().log) && prompter().askYesNo(kSaveLogOnClose)) {
        const QString path = chooseLogFile(true);
        if (!path.isEmpty())
            writeLogNow(path);
    }
    ModeWindow::reject();
}

void FolderSearchWindow::listFolder(TreeItem item) {
    // Ignored without a result, or while a scan, log load or save is marked busy. The path label
    // follows item even when the listing has to wait.
    if (!m_result || item == kNoTreeItem || m_state.busy.scan || m_state.busy.logLoad || m_state.busy.save)
        return;
    m_folderPath->setText(folderPathText(item));
    // One listing at a time; the one running lists the current folder again when it ends.
    if (m_worker.running())
        return;
    m_state.busy.listing = true;
    FolderModel& folders = session().folders;
    FolderFileWalker* walker = m_listingWalker.get();
    // Shared between the worker, which fills it, and the completion, which moves it into the
    // model.
    auto list = std::make_shared<FileList>();
    // The wait window appears only if the listing is still running after 300 ms, so quick folders
    // never flash it. The m_populate check keeps a second one from opening.
    QTimer::singleShot(300, this, [this] {
        if (m_state.busy.listing && !m_populate) {
            m_populate = new CPopulate(session().folders.ListStopFlag, this);
            m_populate->setAttribute(Qt::WA_DeleteOnClose);
            m_populate->show();
        }
    });
    // walker is passed as it stands and may be null when the result has none.
    m_worker.start([&folders, item, walker, list] { PopulateList(folders, item, walker, *list); },
                   [this, item, list] { listingEnded(item, list); });
}

void FolderSearchWindow::listingEnded(TreeItem item, std::shared_ptr<FileList> list) {
    m_state.busy.listing = false;
    if (m_populate)
        m_populate->close();
    m_counts->setText(qs(list->countsLabel()));
    m_listModel->show(item, std::move(*list));
    // The new rows arrive in listing order, so the sort arrow is cleared.
    m_fileList->header()->setSortIndicator(-1, Qt::AscendingOrder);
    const TreeItem current = m_treeModel->itemOf(m_folderTree->currentIndex());
    // If the user moved to another folder meanwhile, that folder is listed now, and listingShown
    // waits for its listing to end.
    if (current != kNoTreeItem && current != item) {
        listFolder(current);
        return;
    }
    emit listingShown();
    // The nothing-found window opens only when the state hands it out through
    // takeNothingFoundWindow.
    if (m_state.takeNothingFoundWindow()) {
        CMsgStand window(m_mode, this);
        window.exec();
    }
}

bool FolderSearchWindow::anyTicked() const {
    const FolderTree& tree = session().folders.tree;
    for (TreeItem top : tree.topLevelItems())
        if (tree.checkState(top) != CheckState::Unticked)
            return true;
    return false;
}

void FolderSearchWindow::save() {
    // The state weighs whether anything is ticked. A running worker or a cancelled destination
    // then ends the call without a message.
    if (auto refusal = m_state.refuseSave(anyTicked())) {
        prompter().inform(*refusal);
        return;
    }
    if (m_worker.running())
        return;
    const QString destination = chooseDestination();
    if (destination.isEmpty())
        return;
    const std::string path = ss(destination);
    runSave(destination, [path](SaveRun& run) { return run.saveTicked(path); });
}

QString FolderSearchWindow::chooseDestination() {
    // Static, so the last destination chosen is offered again on the next save from any window. It
    // starts as Recovered under the home folder.
    static QString lastDestination = QDir::homePath() + "/Recovered";
    CSaveAs dialog(lastDestination, this);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    lastDestination = dialog.path();
    return lastDestination;
}

void FolderSearchWindow::runSave(const QString& destination, std::function<SaveRunReport(SaveRun&)> save) {
    // Needs both a result and a listing walker. progress and conflicts are shared pointers held by
    // both lambdas, so they live until the later of the two ends. The counting window shows first
    // and gives way to the saving window when progress reports started.
    if (!m_result || !m_listingWalker)
        return;
    m_state.busy.save = true;
    updateButtons();
    auto progress = std::make_shared<QtSaveProgress>();
    auto conflicts = std::make_shared<QtConflictPrompter>(this);
    auto run = std::make_shared<SaveRun>(m_result->saveSource(), *m_listingWalker,
                                         SaveSeams{*progress, *conflicts, prompter(), progress.get()});
    auto* counting = new CCountFiles(*progress, run->state(), session().folders.ListStopFlag, this);
    auto* saving = new CSaveProgress(*progress, run->state(), this);
    counting->show();
    connect(progress.get(), &QtSaveProgress::started, saving, [counting, saving] {
        counting->hide();
        if (!saving->isVisible())
            saving->show();
    });
    auto report = std::make_shared<SaveRunReport>();
    m_worker.start(
        [run, save, report] { *report = save(*run); },
        [this, run, progress, conflicts, counting, saving, report, destination] {
            // Closed now: the message below must not sit over a save that has ended.
            for (QDialog* window : {static_cast<QDialog*>(counting), static_cast<QDialog*>(saving)}) {
                window->hide();
                window->deleteLater();
            }
            m_state.busy.save = false;
            // m_lastSave keeps the report after the save ends.
            m_lastSave = *report;
            const std::vector<std::string> lines = saveSummaryLines(*report, ss(destination));
            QStringList summary;
            for (const std::string& line : lines)
                summary << qs(line);
            m_note->setText(summary.join('\n'));
            // A destination that cannot take anything is said plainly, not only in the note.
            if (report->destinationRefusal != 0)
                prompter().inform(lines.front());
            updateButtons();
            emit saveEnded();
        });
}

// Collects names from item up through its parents and prepends each one, so folder B inside A
// gives the root's text, then A, then B, joined by slashes.
QString FolderSearchWindow::folderPathText(TreeItem item) const {
    const FolderTree& tree = session().folders.tree;
    QStringList names;
    for (TreeItem at = item; tree.valid(at); at = tree.parent(at))
        names.prepend(qs(tree.text(at)));
    return names.join('/');
}

void FolderSearchWindow::saveRows(const std::vector<int>& rows) {
    // The refusal is checked as if something were ticked, since the chosen rows themselves are
    // what gets saved. Folder rows become tree items saved under the destination; file rows are
    // saved into the listed folder's path below it.
    if (auto refusal = m_state.refuseSave(true)) {
        prompter().inform(*refusal);
        return;
    }
    std::vector<TreeItem> folders;
    std::vector<FileListRow> files;
    for (int row : rows) {
        if (const TreeItem item = m_listModel->folderItemOf(row); item != kNoTreeItem)
            folders.push_back(item);
        else
            files.push_back(m_listModel->row(row));
    }
    if (folders.empty() && files.empty())
        return;
    const QString destination = chooseDestination();
    if (destination.isEmpty())
        return;
    // The files go where their folder goes when it is saved whole: its path below the destination.
    const FolderTree& tree = session().folders.tree;
    std::string filesPath = ss(destination);
    std::vector<std::string> names;
    // Walks from the listed folder up to, but not including, the root, making each name safe as a
    // path component, then appends them in reverse. Example: folder B inside A gives
    // destination/A/B.
    for (TreeItem at = m_listModel->folder(); tree.valid(at) && at != tree.root(); at = tree.parent(at))
        names.push_back(safeComponentName(tree.text(at)));
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        filesPath += "/" + *it;
    const std::string foldersPath = ss(destination);
    runSave(destination, [folders, files, foldersPath, filesPath](SaveRun& run) {
        SaveRunReport report;
        // Folders go first, and the files are skipped when the folder save was stopped.
        if (!folders.empty())
            accumulate(report, run.saveFolders(folders, foldersPath));
        if (!files.empty() && !report.stopped)
            accumulate(report, run.saveFiles(files, filesPath));
        return report;
    });
}

// A folder row makes that folder current in the tree, which lists it. A file row is copied into a
// private temporary folder on the worker and handed to the desktop, with the window disabled until
// the copy ends.
void FolderSearchWindow::openCurrentFile() {
    const QModelIndex current = m_fileList->currentIndex();
    if (!current.isValid() || !m_result)
        return;
    if (const TreeItem folder = m_listModel->folderItemOf(current.row()); folder != kNoTreeItem) {
        m_folderTree->setCurrentIndex(m_treeModel->indexOf(folder));
        m_counts->setText(qs(m_listModel->list().countsLabel()));
        return;
    }
    if (m_worker.running() || m_state.busy.scan)
        return;
    // Empty when no private folder could be had.
    const std::string folder = privateTemporaryFolder();
    if (folder.empty()) {
        prompter().inform("There is no private folder for the copy in the temporary directory.");
        return;
    }
    // The row, the folder and the source are copied into the lambda, so the worker does not read
    // the model.
    const FileListRow row = m_listModel->row(current.row());
    const TreeItem listedFolder = m_listModel->folder();
    const SaveSource source = m_result->saveSource();
    m_note->setText(qs(openingFileText(listCellNumber(row.cells[file_list::Size]))) + "   " +
                    kOpenWaitDetail);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    auto copy = std::make_shared<FileSaveOutcome>();
    // The worker makes its own QtDesktopOpener, whose calls may be made from any thread.
    m_worker.start(
        [this, source, listedFolder, row, folder, copy] {
            int counter = nextTemporaryCopyNumber(folder);
            QtDesktopOpener opener;
            *copy = openListedFile(source, listedFolder, row, folder, counter, opener, prompter()).copy;
        },
        [this, row, copy] {
            QApplication::restoreOverrideCursor();
            setEnabled(true);
            // A copy that is cut, damaged or encrypted says so where the wait text stood.
            m_note->setText(copy->worthNoting() ? qs(describeNotedFile({row.cells[file_list::Name], *copy}))
                                                : QString());
            m_fileList->setFocus();
        });
}

// Uses Qt's own dialog rather than the platform's. Saving adds .SLV when no suffix is typed, and
// loading accepts only an existing file.
QString FolderSearchWindow::chooseLogFile(bool forSaving) {
    QFileDialog dialog(this, forSaving ? "Save Log" : "Load Log", QDir::homePath(), "SLV Files (*.SLV)");
    dialog.setObjectName("logFileDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (forSaving) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix("SLV");
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

// Writes on the calling thread under a wait cursor and returns true only for status Saved.
bool FolderSearchWindow::writeLogNow(const QString& path) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const LogWriteResult written = m_result->writeLog(ss(path), prompter());
    QApplication::restoreOverrideCursor();
    return written.status == LogWriteResult::Status::Saved;
}

void FolderSearchWindow::saveLog() {
    // Writes on the worker, and Back stays disabled until the write returns.
    if (auto refusal = refuseSaveLog(m_state.logWindow())) {
        prompter().inform(*refusal);
        return;
    }
    if (m_worker.running() || !m_result)
        return;
    const QString path = chooseLogFile(true);
    if (path.isEmpty())
        return;
    backButton()->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_worker.start([this, file = ss(path)] { m_result->writeLog(file, prompter()); },
                   [this] {
                       QApplication::restoreOverrideCursor();
                       backButton()->setEnabled(true);
                   });
}

void FolderSearchWindow::loadLog() {
    if (auto refusal = refuseLoadLog(m_state.logWindow())) {
        prompter().inform(*refusal);
        return;
    }
    if (m_worker.running() || partitionSearchRunning())
        return;
    // When a log path is pending, no file is asked for and path stays empty for the load.
    std::string path;
    if (session().log.pendingLogPath.empty()) {
        const QString chosen = chooseLogFile(false);
        if (chosen.isEmpty())
            return;
        path = ss(chosen);
    }
    // Clears the current result and both models before loading, as a scan does.
    m_state.busy.logLoad = true;
    m_result = nullptr;
    m_listingWalker.reset();
    m_scan.reset();
    m_treeModel->detach();
    m_listModel->clear();
    m_counts->setText("0 Folders, 0 Files");
    progressPanel()->start("Load Log", {}, kLoadingTreeStatus);
    progressPanel()->show();
    updateButtons();
    m_load = std::make_unique<LoadLogRun>(session(), progressPanel()->sink(), prompter());
    auto outcome = std::make_shared<LogLoadOutcome>();
    m_worker.start([this, path, outcome] { *outcome = m_load->load(m_mode, path, &page().tree()); },
                   [this, outcome] {
                       m_state.busy.logLoad = false;
                       progressPanel()->finish();
                       progressPanel()->hide();
                       // Loaded shows the result. OtherMode asks for the other search's window and
                       // closes this one. Any other status goes back to the drive page.
                       switch (outcome->status) {
                       case LogLoadOutcome::Status::Loaded:
                           m_result = m_load->result();
                           m_state.logLoaded();
                           page().setRecoveredItemsListed(true);
                           showResult();
                           return;
                       case LogLoadOutcome::Status::OtherMode:
                           emit switchMode(outcome->mode);
                           ModeWindow::reject();
                           return;
                       default:
                           // Abandoned: the drive tree again, with what was read before a fault left in the
                           // session until the next scan or load.
                           session().folders.reset();
                           updateButtons();
                           showDrivePage();
                           return;
                       }
                   });
}

void FolderSearchWindow::showFolderMenu(const QPoint& pos) {
    if (!m_result || m_state.busy.scan)
        return;
    QMenu menu(this);
    // Save here saves the ticked items, the same as the Save button.
    menu.addAction("&Save", this, &FolderSearchWindow::save);
    menu.exec(m_folderTree->viewport()->mapToGlobal(pos));
}

void FolderSearchWindow::showListMenu(const QPoint& pos) {
    if (!m_result || m_state.busy.scan || !m_fileList->currentIndex().isValid())
        return;
    QMenu menu(this);
    menu.addAction("&Open", this, &FolderSearchWindow::openCurrentFile);
    menu.addSeparator();
    // Save takes the selected rows. Save All selects every row first and saves all of them,
    // whatever their ticks.
    menu.addAction("&Save", this, [this] {
        std::vector<int> rows;
        for (const QModelIndex& index : m_fileList->selectionModel()->selectedRows())
            rows.push_back(index.row());
        saveRows(rows);
    });
    menu.addAction("Save &All", this, [this] {
        m_fileList->selectAll();
        std::vector<int> rows;
        for (int row = 0; row < m_listModel->rowCount(); ++row)
            rows.push_back(row);
        saveRows(rows);
    });
    menu.exec(m_fileList->viewport()->mapToGlobal(pos));
}

void FolderSearchWindow::updateButtons() {
    // Next is enabled only while choosing and no log is loading. Stop is enabled only while
    // scanning and before it has been pressed. The save and log buttons are off during a log load
    // or a save.
    const auto phase = m_state.phase();
    const bool choosing = phase == FolderSearchWindowState::Phase::Choosing;
    const bool scanning = phase == FolderSearchWindowState::Phase::Scanning;
    nextButton()->setEnabled(choosing && !m_state.busy.logLoad);
    nextButton()->setDefault(choosing);
    // Hidden before shown, so that the row never holds both for a moment and widens the window.
    const bool searchMoreShown = choosing && !partitionSearchRunning();
    if (!scanning)
        m_stop->hide();
    searchMoreButton()->setVisible(searchMoreShown);
    m_stop->setVisible(scanning);
    m_stop->setEnabled(scanning && !m_stopRequest);
    for (QPushButton* button : {m_save, m_loadLog, m_saveLog})
        button->setEnabled(!m_state.busy.logLoad && !m_state.busy.save);
}

} // namespace salvora::gui
