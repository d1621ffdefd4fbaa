// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/orvane_dlg.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/startup_log.h"
#include "carving/data_files.h"
#include "gui/folder_search_window.h"
#include "gui/look.h"
#include "gui/mode_window.h"
#include "gui/photo_search_window.h"
#include "gui/product_banner.h"
#include "gui/static_controls.h"
#include "gui/type_search_window.h"
#include "gui/wait_windows.h"

namespace salvora::gui {
namespace {

// Maps each search mode to a freedesktop theme icon name for its Go button. QIcon::fromTheme gives
// a null icon when the theme has no such name, and a value outside the listed enumerators reaches
// the empty icon at the end.
QIcon modeIcon(SearchMode mode) {
    switch (mode) {
    case SearchMode::Basic:
        return QIcon::fromTheme("system-search");
    case SearchMode::Deep:
        return QIcon::fromTheme("edit-find");
    case SearchMode::Photo:
        return QIcon::fromTheme("image-x-generic");
    case SearchMode::Video:
        return QIcon::fromTheme("video-x-generic");
    case SearchMode::Signature:
        return QIcon::fromTheme("text-x-generic");
    }
    return {};
}

} // namespace

// Members are initialised in declaration order: m_noDevice is declared before m_deviceDialogs,
// which takes a reference to it, and m_icons comes before m_imageList, which is built from it. The
// widgets created here are children of the dialog, so Qt deletes them with it.
COrvaneDlg::COrvaneDlg(Session& session, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_session(session), m_prompter(prompter), m_noDevice(new CNoDevice(this)),
      m_deviceDialogs(*m_noDevice, this), m_pleaseWait(new PleaseWaitWindow(this)),
      m_temporaryFolder(privateTemporaryFolder()), m_dataDirectory(executableDirectory()) {
    setWindowTitle(kProductName);
    setObjectName("COrvaneDlg");
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    buildLayout();
}

COrvaneDlg::~COrvaneDlg() = default;

void COrvaneDlg::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 14);
    layout->setSpacing(8);
    auto* banner = new ProductBanner({}, this);
    banner->setSubtitle("Recover lost photos, videos and files from memory cards and USB drives");
    layout->addWidget(banner);

    auto* intro = new QLabel("Choose how to look for your lost files:", this);
    intro->setFont(productFont(ProductFont::Heading14));
    intro->setContentsMargins(22, 6, 22, 0);
    layout->addWidget(intro);

    // The group captions of the mode list are kept but not shown.
    for (const char* caption : {"Standard Recovery Searches", "File Specific Searches"}) {
        auto* group = new QLabel(caption, this);
        group->setFont(productFont(ProductFont::GroupCaption));
        group->hide();
    }

    auto* grid = new QGridLayout;
    grid->setContentsMargins(22, 0, 22, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    int row = 0;
    // Every entry after the first takes two grid rows, a separator line and then its content row.
    // With three entries the rows are 0 (first), 1 (line), 2 (second), 3 (line) and 4 (third).
    for (const ModeEntry& entry : kModeEntries) {
        auto* go = new CMyBtn(modeIcon(entry.mode), "Go", this);
        go->setObjectName(QString("go%1").arg(entry.goButtonId));
        go->setToolTip(entry.tooltip);
        go->setMinimumWidth(80);
        auto* label = new QLabel(entry.label, this);
        label->setFont(productFont(ProductFont::ModeLabel));
        label->setStyleSheet("color: #143d6b;");
        auto* description = new QLabel(entry.description, this);
        description->setWordWrap(true);
        description->setStyleSheet("color: #3d4b5a;");
        // Keyed by the mode's integer value, which is what goButton() looks up. A mode without an
        // entry gives nullptr there, the QMap default.
        m_goButtons.insert(static_cast<int>(entry.mode), go);
        const SearchMode mode = entry.mode;
        connect(go, &QPushButton::clicked, this, [this, mode] { goMode(mode); });
        if (row > 0) {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet("color: #e1e7ee;");
            grid->addWidget(line, row++, 0, 1, 3);
        }
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(description, row, 1);
        grid->addWidget(go, row, 2, Qt::AlignVCenter);
        ++row;
    }
    // The description column takes all spare width, while the label column keeps at least 190
    // pixels.
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(0, 190);
    layout->addLayout(grid);
    layout->addStretch();
    auto* promise =
        new QLabel("Your card or drive is only read, never written to: nothing on it can be lost by "
                   "trying.",
                   this);
    promise->setContentsMargins(22, 0, 22, 0);
    promise->setStyleSheet("color: #2e7d4f;");
    layout->addWidget(promise);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(22, 0, 22, 0);
    auto* about = new CMyBtn(QIcon::fromTheme("help-about"), "About Us", this);
    auto* help = new CMyBtn(QIcon::fromTheme("help-browser"), "Need Help", this);
    m_exit = new CMyBtn(QIcon::fromTheme("application-exit"), "Exit", this);
    buttons->addWidget(about);
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(m_exit);
    layout->addLayout(buttons);
    connect(about, &QPushButton::clicked, this, &COrvaneDlg::showAbout);
    connect(help, &QPushButton::clicked, this, &COrvaneDlg::showHelp);
    connect(m_exit, &QPushButton::clicked, this, &COrvaneDlg::requestExit);
    resize(850, 440);
}

// The splash's predicate is satisfied once m_state.commandLineArgument is empty. That happens in
// the ready handler of the first mode window, or below for an invalid log.
bool COrvaneDlg::initialise(const std::string& commandLineArgument, SplashWindow* splash) {
    m_state.SearchMode = 0;
    m_state.commandLineArgument = commandLineArgument;
    m_splash = splash;
    // A splash handed over by the start-up is kept. Only without one, and only when there is an
    // argument, is a new one made here, owned by the dialog.
    if (!commandLineArgument.empty() && !m_splash) {
        m_splash = new SplashWindow([this] { return m_state.commandLineArgument.empty(); }, this);
        m_splash->show();
    }
    if (commandLineArgument.empty())
        return true;
    const StartupLogAction action = classifyStartupLog(commandLineArgument);
    switch (action) {
    case StartupLogAction::ExitSilently:
        // With false, run() returns 0 before the main window is ever shown.
        return false;
    case StartupLogAction::InvalidLog:
        // The splash is hidden before the message so it cannot cover it. Clearing the argument
        // then lets the main window start as if none were given.
        m_splash->hide();
        m_prompter.inform(kLogInvalidMessage);
        m_state.commandLineArgument.clear();
        break;
    case StartupLogAction::OpenBasic:
    case StartupLogAction::OpenDeep: {
        // The window of the log's mode opens; it loads the log named in the command-line argument.
        const SearchMode mode = action == StartupLogAction::OpenBasic ? SearchMode::Basic : SearchMode::Deep;
        m_state.SearchMode = static_cast<int>(mode);
        m_state.modeWindowOpen = true;
        // The zero timer runs the mode window only once the event loop turns, after run() has
        // connected finished to quit and shown the dialog. Calling it here would block initialise
        // inside the mode window's exec().
        QTimer::singleShot(0, this, [this, mode] { runModeWindow(mode); });
        break;
    }
    }
    return true;
}

void COrvaneDlg::goMode(SearchMode mode) {
    // When requestModeLaunch refuses, nothing is shown. Otherwise the please-wait window starts
    // and control returns to the event loop before the mode window is built.
    if (!requestModeLaunch(m_state, m_session, mode))
        return;
    m_pleaseWait->start(this);
    QTimer::singleShot(0, this, [this, mode] { runModeWindow(mode); });
}

void COrvaneDlg::runModeWindow(SearchMode mode) {
    // A log named on the command line is loaded by the window of its search.
    if (!m_state.commandLineArgument.empty())
        m_session.log.pendingLogPath = m_state.commandLineArgument;
    std::optional<SearchMode> next = mode;
    // A folder search window that emits switchMode makes the next turn open the other mode's
    // window, with SearchMode following it. Carving windows never hand over, so for them the loop
    // runs once.
    while (next) {
        next = runOneModeWindow(*next);
        if (next)
            m_state.SearchMode = static_cast<int>(*next);
    }
    m_pleaseWait->stop();
    if (m_splash)
        m_splash->hide();
    modeWindowClosed(m_state);
    // Set by a carving window whose close box was answered Yes: the program ends instead of the
    // main window coming back.
    if (m_exitFromModeWindow) {
        endProgram();
        return;
    }
    show();
    // The main window stays disabled while either log-loading flag is set.
    setEnabled(!m_state.basicLogLoading && !m_state.deepLogLoading);
    raise();
    activateWindow();
}

std::optional<SearchMode> COrvaneDlg::runOneModeWindow(SearchMode mode) {
    // The mode window is modal, which keeps the main window from input. Disabling the main window would
    // disable the windows it owns too (the no-device dialog among them).
    std::unique_ptr<ModeWindow> window;
    std::optional<SearchMode> handedOver;
    // Basic and Deep share FolderSearchWindow; every other mode goes to makeCarveWindow.
    if (mode == SearchMode::Basic || mode == SearchMode::Deep) {
        auto search =
            std::make_unique<FolderSearchWindow>(m_session, mode, m_prompter, m_deviceDialogs, m_icons, this);
        connect(search.get(), &FolderSearchWindow::switchMode, this,
                [&handedOver](SearchMode other) { handedOver = other; });
        window = std::move(search);
    } else {
        window = makeCarveWindow(mode);
    }
    ModeWindow* shown = window.get();
    // Runs once the window has listed its drives. It hides the main window and stops the
    // please-wait window, except when a command-line log is loading, where the splash is shown
    // instead. It then counts the window and announces it.
    connect(shown, &ModeWindow::ready, this, [this, shown] {
        hide();
        if (m_state.commandLineArgument.empty())
            m_pleaseWait->stop();
        // The window of a log named on the command line is up: the splash must not cover it.
        if (m_splash)
            m_splash->hide();
        // The window has taken the argument over.
        m_state.commandLineArgument.clear();
        ++m_modeWindowsOpened;
        emit modeWindowOpened(shown);
    });
    // Blocks in a nested event loop until the mode window closes. The window is destroyed when
    // this function returns.
    shown->exec();
    return handedOver;
}

std::unique_ptr<CarveSearchWindow> COrvaneDlg::makeCarveWindow(SearchMode mode) {
    std::unique_ptr<CarveSearchWindow> window;
    // Only Photo gets PhotoSearchWindow. Video maps to CarveMode::Video and every other mode
    // reaching here maps to CarveMode::Signature.
    if (mode == SearchMode::Photo)
        window = std::make_unique<PhotoSearchWindow>(m_session, m_prompter, m_deviceDialogs, m_opener,
                                                     m_dataDirectory, this);
    else
        window = std::make_unique<TypeSearchWindow>(
            m_session, mode == SearchMode::Video ? CarveMode::Video : CarveMode::Signature, m_prompter,
            m_deviceDialogs, m_opener, m_icons, m_dataDirectory, this);
    // The carving windows' close box asks whether to leave the program, and leaves it on Yes.
    connect(window.get(), &CarveSearchWindow::exitRequested, this, [this] { m_exitFromModeWindow = true; });
    return window;
}

void COrvaneDlg::requestExit() {
    // After endProgram has run, further Exit clicks, close-box presses or reject() calls do
    // nothing. showNormal brings a minimised window back before the question is asked.
    if (m_exiting)
        return;
    showNormal();
    if (!m_prompter.askYesNo(kExitQuestion))
        return;
    endProgram();
}

void COrvaneDlg::endProgram() {
    m_exiting = true;
    m_noDevice->hide();
    removeTemporaryCopies(m_temporaryFolder);
    // done() emits finished, which run() connected to QCoreApplication::quit. The event loop then
    // ends and run() returns 0.
    done(QDialog::Accepted);
}

void COrvaneDlg::keyPressEvent(QKeyEvent* event) {
    // Escape never closes the main window.
    if (event->key() == Qt::Key_Escape) {
        // QDialog's default handling of Escape calls reject(), which here would ask about exiting.
        // Accepting the key here means it does nothing at all.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void COrvaneDlg::closeEvent(QCloseEvent* event) {
    // The window is kept open: requestExit() asks the question and, only on Yes, ends the dialog
    // through done().
    event->ignore();
    requestExit();
}

void COrvaneDlg::showAbout() {
    m_prompter.inform(std::string(kProductName) + " " + SALVORA_VERSION +
                      "\n\nRecovers deleted and lost files from memory cards and USB storage. The card or "
                      "drive is only ever read, never written.\n\nFree software under the GNU General "
                      "Public License, version 3 or later.");
}

void COrvaneDlg::showHelp() {
    m_prompter.inform("1. Connect the memory card or USB drive (or attach an image file of it).\n"
                      "2. Choose a recovery mode and press Go.\n"
                      "3. Select the card, partition or drive in the tree and follow the steps.\n"
                      "4. Save what was found to a different drive, never to the card itself.");
}

} // namespace salvora::gui
