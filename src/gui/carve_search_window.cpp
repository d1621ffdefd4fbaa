// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/carve_search_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>

#include "app/main_window_logic.h"
#include "base/size_text.h"
#include "base/text.h"
#include "gui/carve_dialogs.h"
#include "gui/look.h"
#include "gui/progress_panel.h"
#include "gui/sector_range_box.h"
#include "gui/sortable_lists.h"
#include "gui/tree_class.h"
#include "save/save_context.h"

namespace salvora::gui {
namespace {

// Index of the drive page in the page stack; the options and scanning pages use the indices that
// addPage returns.
constexpr int kDrivePage = 0;

// Every help line shares the object name "helpLine", which is how showStep finds all of them and
// gives them the same text.
QLabel* helpLineLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName("helpLine");
    label->setWordWrap(true);
    label->setStyleSheet("color: #3d4b5a;");
    return label;
}

} // namespace

WindowCarveView::WindowCarveView(ProgressPanel& panel, QObject* parent) : QObject(parent), m_panel(panel) {}

// Kept so progressSetup can send it again after setting the range.
void WindowCarveView::setTotalText(const std::string& text) {
    m_total = text;
    m_panel.sink().setTotalText(text);
}

void WindowCarveView::setBasisText(const std::string& text) {
    m_panel.sink().setStatus(text);
}

void WindowCarveView::progressSetup(std::uint64_t startSector, std::uint64_t endSector, std::uint64_t) {
    // Kept so that progressStep can cap positions at the end of the range.
    m_end = endSector;
    m_panel.sink().setRange(startSector, m_end);
    // The pass's total text comes before its range, which would end it.
    if (!m_total.empty())
        m_panel.sink().setTotalText(m_total);
}

void WindowCarveView::progressStep(std::uint64_t nextSector) {
    // A step past the end never moves the panel beyond its range: with an end of 1000 and a next
    // sector of 1024, the position shown is 1000.
    m_panel.sink().setPosition(std::min(nextSector, m_end));
}

// The image bytes are not passed on; the name and saved path go to whatever hook the mode set, on
// the scan's thread.
void WindowCarveView::AddThumbnail(std::span<const std::byte>, const std::string& name,
                                   const std::string& savedPath) {
    if (onThumbnail)
        onThumbnail(name, savedPath);
}

void WindowCarveView::AppendRecoveredFile(const std::string& bareExtension, const std::string& name,
                                          const std::string& savedPath) {
    if (onRecoveredFile)
        onRecoveredFile(bareExtension, name, savedPath);
}

// m_view is built on the progress panel that ModeWindow owns. The window opens on the drive page,
// with Next shown and the state's first step applied by showStep.
CarveSearchWindow::CarveSearchWindow(Session& session, CarveMode mode, Prompter& prompter,
                                     DeviceDialogs& dialogs, DesktopOpener& opener, std::string dataDirectory,
                                     QWidget* parent)
    : ModeWindow(session, searchModeOf(mode), prompter, dialogs, parent),
      m_state(session, mode, std::move(dataDirectory)), m_opener(opener), m_view(*progressPanel()) {
    setObjectName(QString(qs(std::string(carveModeWord(mode)))) + "SearchWindow");
    m_range = new SectorRangeBox(this);
    drivePageExtras()->addWidget(m_range);
    m_help = helpLineLabel(this);
    drivePageExtras()->addWidget(m_help);
    connect(m_range, &SectorRangeBox::helpRequested, this,
            [this] { this->prompter().inform(kSectorRangeHelp); });

    buildOptionsPage();
    buildScanningPage();

    m_stop = new QPushButton(QIcon::fromTheme("process-stop"), "S&top", this);
    m_stop->setObjectName("stopButton");
    m_openFolder = new QPushButton(QIcon::fromTheme("folder-open"), "&Open Containing Folder", this);
    m_openFolder->setObjectName("openFolderButton");
    addModeButton(m_stop);
    addModeButton(m_openFolder);
    connect(m_stop, &QPushButton::clicked, this, &CarveSearchWindow::stop);
    connect(m_openFolder, &QPushButton::clicked, this, &CarveSearchWindow::openContainingFolder);
    // Queued because restoreWindow is called on the worker, while showNormal must run where the
    // window lives.
    connect(&m_view, &WindowCarveView::restoreRequested, this, &QWidget::showNormal, Qt::QueuedConnection);
    nextButton()->show();
    showStep();
}

// The scan's thread reads m_state and m_view, so it has to be stopped and joined before they are
// destroyed.
CarveSearchWindow::~CarveSearchWindow() {
    endScan();
}

void CarveSearchWindow::endScan() {
    // The scan ends at its next sector position.
    m_state.run().stopFlag() = true;
    session().carving.SignatureRunning = false;
    m_worker.join();
}

void CarveSearchWindow::buildOptionsPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(14, 0, 14, 0);
    m_summary = new CHideColumn(page);
    m_summary->setObjectName("summaryList");
    m_summary->setHeaderLabels({"Name", "Value"});
    // Photo Search gets wider summary columns, and its options row does not stretch with the page.
    const bool photo = mode() == CarveMode::Photo;
    m_summary->setColumnWidth(0, photo ? 365 : 200);
    m_summary->setColumnWidth(1, photo ? 360 : 210);
    m_summary->setRootIsDecorated(false);
    m_summary->setFixedHeight(118);
    auto* summaryColumn = new QVBoxLayout;
    summaryColumn->addWidget(m_summary);
    summaryColumn->addStretch();
    // A mode's own options go to the left of the summary.
    m_optionsTop = new QHBoxLayout;
    m_optionsTop->addLayout(summaryColumn, 2);
    layout->addLayout(m_optionsTop, photo ? 0 : 1);

    auto* group = new QGroupBox(page);
    auto* groupLayout = new QVBoxLayout(group);
    // The box's text as ever, with Alt+H to tick it.
    m_thorough = new QCheckBox(QString(kThoroughScanBox).replace("Thorough", "T&horough"), group);
    m_thorough->setObjectName("thoroughBox");
    m_thorough->setChecked(true);
    auto* explanation = new QLabel(kThoroughScanExplanation, group);
    explanation->setWordWrap(true);
    explanation->setStyleSheet("color: #3d4b5a;");
    groupLayout->addWidget(m_thorough);
    groupLayout->addWidget(explanation);
    layout->addWidget(group);

    auto* destinationLabel =
        new QLabel(qs(salvora::destinationLabel(mode())).replace("Browse path", "Browse &path"), page);
    destinationLabel->setFont(productFont(ProductFont::BoldLabel));
    m_destination = new QLineEdit(page);
    m_destination->setObjectName("destinationEdit");
    m_destination->setPlaceholderText("A folder on another drive than the one you recover from");
    destinationLabel->setBuddy(m_destination);
    m_browse = new QPushButton(QIcon::fromTheme("folder"), "&Browse", page);
    m_browse->setObjectName("browseButton");
    m_browse->setAutoDefault(false);
    auto* destinationRow = new QHBoxLayout;
    destinationRow->addWidget(m_destination, 1);
    destinationRow->addWidget(m_browse);
    layout->addWidget(destinationLabel);
    layout->addLayout(destinationRow);
    layout->addStretch();
    layout->addWidget(helpLineLabel(page));
    m_optionsPage = addPage(page);

    connect(m_browse, &QPushButton::clicked, this, &CarveSearchWindow::browse);
    // Enter in the destination field acts as Next, which sends the text to nextOnOptionsPage.
    connect(m_destination, &QLineEdit::returnPressed, this, [this] { next(); });
}

void CarveSearchWindow::buildScanningPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(14, 0, 14, 0);
    m_resultsArea = new QVBoxLayout;
    layout->addLayout(m_resultsArea, 1);
    m_clearingNote = new QLabel(qs(clearingNote(mode())), page);
    m_clearingNote->setObjectName("clearingNote");
    m_clearingNote->setStyleSheet("color: #8a5a00;");
    m_clearingNote->hide();
    layout->addWidget(m_clearingNote);
    m_result = new QLabel(page);
    m_result->setObjectName("resultLine");
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_result->hide();
    layout->addWidget(m_result);
    layout->addWidget(helpLineLabel(page));
    m_scanningPage = addPage(page);
}

bool CarveSearchWindow::modeWorkRunning() const {
    return m_worker.running();
}

// Only on the drive step and with a target chosen: it fills the range box with the default range
// for that target. When no selection or range comes back, the box keeps what it had.
void CarveSearchWindow::selectionShown() {
    const auto target = selectedTarget();
    if (!target || m_state.step() != CarveWindowState::Step::Drive)
        return;
    auto selection = selectTarget(session(), page().tree(), *target);
    if (!selection)
        return;
    if (const auto range = carveDefaultRange(session(), *target, *selection))
        m_range->setSectors(range->start, range->end);
}

// Everything the window shows is worked out again here from the state's step and whether the
// worker runs, so it is called after every change of either. Stop stays disabled once a stop has
// been asked for, even while the scan is still finishing.
void CarveSearchWindow::showStep() {
    using Step = CarveWindowState::Step;
    const Step step = m_state.step();
    const bool running = m_worker.running();
    showPage(step == Step::Drive ? kDrivePage : step == Step::Options ? m_optionsPage : m_scanningPage);
    setDrivePageButtonsVisible(step == Step::Drive);
    nextButton()->setVisible(step != Step::Scanning);
    nextButton()->setEnabled(!running);
    nextButton()->setDefault(step != Step::Scanning);
    backButton()->setEnabled(!running);
    m_stop->setVisible(step == Step::Scanning && running);
    m_stop->setEnabled(running && !m_state.run().stopFlag());
    m_openFolder->setVisible(step == Step::Scanning && m_state.scanEnded());
    progressPanel()->setVisible(step == Step::Scanning && running);
    setStepText(qs(m_state.stepText()));
    const QString help = qs(m_state.helpLine());
    for (QLabel* label : findChildren<QLabel*>("helpLine"))
        label->setText(help);
}

void CarveSearchWindow::next() {
    using Action = CarveWindowState::Action;
    CarveWindowState::Decision decision;
    const CarveWindowState::Step before = m_state.step();
    // Passed on first, so the state's decision on Next can take a running partition search into
    // account.
    m_state.setPartitionSearchRunning(partitionSearchRunning());
    if (before == CarveWindowState::Step::Drive)
        decision = m_state.nextOnDrivePage(page().tree(), selectedTarget(), ss(m_range->startText()),
                                           ss(m_range->endText()));
    else if (before == CarveWindowState::Step::Options)
        decision = m_state.nextOnOptionsPage(ss(m_destination->text()));
    switch (decision.action) {
    case Action::Nothing:
        return;
    case Action::Message:
        prompter().inform(decision.message);
        return;
    case Action::Fatal:
        prompter().informFatal(decision.message);
        endProgram();
        return;
    case Action::Proceed:
        break;
    }
    // Leaving the drive page rebuilds the summary from the state and ticks the thorough box again,
    // so an earlier untick does not carry over. The options page is shown before optionsShown lets
    // the mode fill its part.
    if (before == CarveWindowState::Step::Drive) {
        m_summary->clear();
        for (const SummaryRow& row : m_state.summary())
            new QTreeWidgetItem(m_summary, {qs(row.name), qs(row.value)});
        m_thorough->setChecked(true);
        showStep();
        optionsShown();
        m_destination->setFocus();
        return;
    }
    startScan();
}

// The last outcome and result line are cleared before the mode prepares its lists. The outcome is
// held by a shared pointer that both lambdas share, so what the worker writes is still there for
// finishScan. The device, range, destination and thorough choice are copied out first, so the
// worker reads no widgets.
void CarveSearchWindow::startScan() {
    m_lastScan = {};
    m_result->hide();
    scanStarting();
    const CarveRange range = m_state.range();
    progressPanel()->start(qs(searchModeName(searchModeOf(mode()))),
                           QString("Searching from sectors %1 to %2").arg(range.start).arg(range.end), {},
                           range.end);
    auto outcome = std::make_shared<CarveScanOutcome>();
    const std::string device = m_state.devicePath();
    const std::string destination = m_state.destination();
    const bool thorough = m_thorough->isChecked();
    // Set before the worker starts, so the state already counts the scan as running when showStep
    // runs just after.
    m_state.setScanRunning(true);
    m_worker.start(
        [this, outcome, device, range, destination, thorough] {
            *outcome = m_state.run().scan(device, range, destination, thorough, m_view, prompter());
        },
        [this, outcome] { finishScan(*outcome); });
    showStep();
    m_stop->setFocus();
}

// The outcome is stored and the running flag cleared before anything else. A fatal message ends
// the program before any result is shown. A full destination is reported only after the result
// line and buttons are up.
void CarveSearchWindow::finishScan(const CarveScanOutcome& outcome) {
    m_lastScan = outcome;
    m_state.setScanRunning(false);
    m_state.setScanEnded(true);
    progressPanel()->finish();
    if (!outcome.fatalMessage.empty()) {
        prompter().informFatal(outcome.fatalMessage);
        endProgram();
        return;
    }
    scanEnded();
    m_result->setText(resultText());
    m_result->show();
    showStep();
    m_openFolder->setFocus();
    if (outcome.destinationFull)
        prompter().inform(kDestinationFullMessage);
    emit scanFinished();
}

// Builds the line from the last outcome, for example "12 file(s) recovered into D:/Found." and
// then, when they apply, what was passed over, how many writes failed with the first error, and a
// note that the search was stopped.
QString CarveSearchWindow::resultText() const {
    QString text = QString("%1 file(s) recovered into %2.")
                       .arg(m_lastScan.filesStored)
                       .arg(qs(m_state.containingFolder()));
    if (const std::string passedOver = passedOverSummary(m_lastScan); !passedOver.empty())
        text += " " + qs(passedOver) + ".";
    if (m_lastScan.filesFailed > 0)
        text += QString(" %1 file(s) could not be written; the first: %2.")
                    .arg(m_lastScan.filesFailed)
                    .arg(qs(m_lastScan.firstWriteError));
    if (m_lastScan.stopped)
        text += " The search was stopped; the files found until then are saved.";
    return text;
}

// Only after a scan has ended and the worker is done, so the line is never replaced while a scan
// runs.
void CarveSearchWindow::refreshResultText() {
    if (m_state.scanEnded() && !m_worker.running())
        m_result->setText(resultText());
}

// Only asks the scan to stop; finishScan runs when it actually ends. Disabling the button keeps a
// second request from being made.
void CarveSearchWindow::stop() {
    if (!m_worker.running())
        return;
    m_state.run().stopFlag() = true;
    session().carving.SignatureRunning = false;
    m_stop->setEnabled(false);
}

void CarveSearchWindow::back() {
    switch (m_state.back()) {
    case CarveWindowState::BackAction::Nothing:
        return;
    case CarveWindowState::BackAction::ToOptions:
        resultsDiscarded();
        m_clearingNote->hide();
        m_result->hide();
        showStep();
        m_destination->setFocus();
        return;
    case CarveWindowState::BackAction::ToDrive:
        optionsLeft();
        m_summary->clear();
        // Photo Search keeps its destination when going back to the drive page; the other modes
        // empty it.
        if (mode() != CarveMode::Photo)
            m_destination->clear();
        showStep();
        driveTree()->setFocus();
        return;
    case CarveWindowState::BackAction::Close:
        done(QDialog::Rejected);
        return;
    }
}

// The destination notice is modal and comes before the folder chooser. A cancelled chooser returns
// an empty string, which empties the field.
void CarveSearchWindow::browse() {
    CSaveMsg notice(this);
    notice.exec();
    const QString folder = QFileDialog::getExistingDirectory(
        this, kBrowseDestinationTitle, m_destination->text(), QFileDialog::ShowDirsOnly);
    m_destination->setText(folder);
    m_destination->setFocus();
}

void CarveSearchWindow::openContainingFolder() {
    const std::string folder = m_state.containingFolder();
    std::error_code error;
    // The error_code overload does not throw: a missing folder or one that cannot be read takes
    // the message path.
    if (!std::filesystem::is_directory(folder, error))
        prompter().inform(kOpenedFileMissing); // nothing was carved, so the folder was never made
    else
        m_opener.openWithDefaultApplication(folder);
}

void CarveSearchWindow::openCarvedFile(const QString& path) {
    ShellOpenFile(ss(path), m_opener, prompter());
}

// The label stays shown for the rest of the scan, and a brief notice pops up each time the list is
// cleared.
void CarveSearchWindow::showClearingNote() {
    m_clearingNote->show();
    // A short notice each time, which nothing waits for: the scan goes on meanwhile.
    auto* notice = new CRawDlg(qs(clearingNoticeHeading(mode())), qs(clearingNote(mode())), this);
    notice->showBriefly();
}

void CarveSearchWindow::closeEvent(QCloseEvent* event) {
    // The window does not close here; askToLeave ends the program, and with it the window, only on
    // Yes.
    event->ignore();
    askToLeave();
}

void CarveSearchWindow::keyPressEvent(QKeyEvent* event) {
    // Only a plain Escape is taken here; any other key, including Escape with a modifier, goes to
    // ModeWindow.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        askToLeave();
        return;
    }
    ModeWindow::keyPressEvent(event);
}

void CarveSearchWindow::askToLeave() {
    // The close box leaves the whole program, after asking.
    showNormal();
    if (!prompter().askYesNo(kExitQuestion))
        return;
    endProgram();
}

void CarveSearchWindow::endProgram() {
    // The scan is joined before exitRequested is sent and the dialog is rejected, so nothing from
    // the scan reaches the window after it reports the exit.
    endScan();
    emit exitRequested();
    done(QDialog::Rejected);
}

} // namespace salvora::gui
