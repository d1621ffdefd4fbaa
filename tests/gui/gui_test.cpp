// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program driven as a user would, offscreen. Message boxes go through a scripted prompter;
// the program's own dialogs (no device, medium removed) are answered by clicking their buttons.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/desktop_arguments.h"
#include "app/startup_log.h"
#include "gui/device_dialogs.h"
#include "gui/file_icons.h"
#include "gui/folder_search_window.h"
#include "gui/look.h"
#include "gui/mode_window.h"
#include "gui/orvane_app.h"
#include "gui/orvane_dlg.h"
#include "gui/pie_chart.h"
#include "gui/progress_panel.h"
#include "gui/qt_progress.h"
#include "gui/qt_prompter.h"
#include "gui/range_slider.h"
#include "gui/sortable_lists.h"
#include "gui/tree_class.h"
#include "gui/wait_windows.h"
#include "patience.h"
#include "recoverylog/recovery_log_reader.h"
#include "support/fixtures.h"
#include "support/scripted_prompter.h"
#include "support/test_media.h"

using namespace salvora;
using namespace salvora::gui;
using salvora::test::ScriptedPrompter;

namespace {

// Builds the path of a disk or volume image kept under the fixtures' partitions folder.
std::string image(const char* name) {
    return test::fixturePath(std::string("partitions/") + name);
}

// Runs step every 20 ms on the event loop (also inside modal dialogs) until it returns true.
void whenReady(QObject* context, std::function<bool()> step) {
    // The timer is parented to context, so it is destroyed with it even if step never returns
    // true; being an event-loop timer, it also fires while a modal dialog's own loop runs, which
    // is how the tests answer dialogs that block the call that opened them.
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, step] {
        if (step()) {
            timer->stop();
            // deleteLater rather than delete, because this runs inside the timer's own timeout
            // signal.
            timer->deleteLater();
        }
    });
    timer->start(20);
}

// Sends one synthetic left-button event at x, halfway down the widget, straight to it and
// synchronously; a move or press reports the left button held, a release reports no button held.
void sendMouse(QWidget* widget, QEvent::Type type, int x) {
    const QPointF pos(x, widget->height() / 2.0);
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// QtTest runs initTestCase first, then each private slot below as one test case, each building its
// own session, prompter and windows.
class GuiTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every other test case.
    void initTestCase() { prepareIconTheme(); }

    void escapeDoesNotCloseTheMainWindowAndClosingAsks() {
        Session session;
        ScriptedPrompter prompter;
        COrvaneDlg dialog(session, prompter);
        const std::string temp = test::makeTempDir();
        // Two files in the temporary folder: after the confirmed exit the test expects only the
        // first one deleted and the second kept.
        std::ofstream(temp + "/QFX_copy.jpg") << "x";
        std::ofstream(temp + "/keep.txt") << "x";
        dialog.setTemporaryFolder(temp);
        // With an empty argument, initialise succeeds and no splash window is made.
        QVERIFY(dialog.initialise(""));
        QVERIFY(dialog.splashWindow() == nullptr); // no argument, no splash
        dialog.show();
        // Escape would normally reject a QDialog; here the window must stay open and nothing may
        // be asked.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QVERIFY(prompter.messages().empty());

        // The next question is answered No, so the close is refused, the window stays and the
        // temporary file is untouched.
        prompter.answer({false});
        dialog.close();
        QVERIFY(dialog.isVisible());
        QCOMPARE(prompter.messages(), std::vector<std::string>{kExitQuestion});
        QVERIFY(std::filesystem::exists(temp + "/QFX_copy.jpg"));

        // Answered Yes, the Exit button accepts the dialog and removes the first file.
        prompter.answer({true});
        dialog.exitButton()->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!std::filesystem::exists(temp + "/QFX_copy.jpg"));
        QVERIFY(std::filesystem::exists(temp + "/keep.txt"));
    }

    void theModeButtonsCarryTheirTexts() {
        Session session;
        ScriptedPrompter prompter;
        COrvaneDlg dialog(session, prompter);
        dialog.show();
        QCOMPARE(dialog.goButton(SearchMode::Basic)->toolTip(), QString("Start with 'Basic Search' mode"));
        QCOMPARE(dialog.goButton(SearchMode::Signature)->toolTip(),
                 QString("Start with 'Signature Search' mode"));
        QVERIFY(dialog.goButton(SearchMode::Photo)->isVisible());
        QVERIFY(dialog.goButton(SearchMode::Video)->isVisible());
        bool found = false;
        // Passes if any visible label shows the description of the second mode entry.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            found |= label->text() == kModeEntries[1].description && label->isVisible();
        QVERIFY(found);
    }

    void aDoubleGoOpensOneModeWindowAndClosingItBringsBackTheMainWindow() {
        Session session;
        session.sources.diskImages = {image("mbr-extended.img"), image("gpt.img")};
        ScriptedPrompter prompter;
        COrvaneDlg dialog(session, prompter);
        dialog.show();
        std::vector<std::string> disks;
        bool mainHidden = false;
        // For the opened mode window: records the disk labels under the physical root, notes
        // whether the main window was hidden meanwhile, then presses Back after 50 ms.
        connect(&dialog, &COrvaneDlg::modeWindowOpened, this, [&](ModeWindow* window) {
            const DriveTree& tree = window->page().tree();
            for (NodeId disk : tree.node(window->page().roots().physical).children)
                disks.push_back(tree.node(disk).label);
            mainHidden = !dialog.isVisible();
            QTimer::singleShot(50, window, [window] { window->backButton()->click(); });
        });
        dialog.goButton(SearchMode::Signature)->click();
        // A second click straight after the first; only one mode window may result.
        dialog.goButton(SearchMode::Signature)->click();
        // Waits until one window has opened and the open flag is cleared again, that is, Back has
        // returned to the main window.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.modeWindowsOpened() == 1 && !dialog.state().modeWindowOpen,
                                 test::kGuiPatienceMs);
        // Gives a second window time to appear before the count is checked again.
        QTest::qWait(200);
        QCOMPARE(dialog.modeWindowsOpened(), 1);
        QVERIFY(mainHidden);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.isEnabled());
        // The stored mode stays that of the last Go, Signature, whose value is 5.
        QCOMPARE(dialog.state().SearchMode, 5);
        // One disk node for each of the two attached images.
        QCOMPARE(disks.size(), size_t(2));
        QVERIFY(!dialog.pleaseWaitWindow()->running());
    }

    // A new user's round: two images attached, every mode chosen in turn, every kind of node selected,
    // the tree refreshed, back to the main window, and out with the exit question.
    void everyModeOpensOnTheDriveTreeAndReturns() {
        Session session;
        session.sources.diskImages = {image("mbr-extended.img")};
        session.sources.volumeImages = {image("ntfs-volume.img")};
        ScriptedPrompter prompter;
        COrvaneDlg dialog(session, prompter);
        dialog.setTemporaryFolder(test::makeTempDir());
        dialog.show();
        std::vector<QString> titles;
        std::vector<int> panelRows;
        // For each mode window in turn: records its title, selects the first disk, its first
        // partition and the first logical drive, noting the panel's row count after each, then
        // refreshes.
        connect(&dialog, &COrvaneDlg::modeWindowOpened, this, [&](ModeWindow* window) {
            titles.push_back(window->windowTitle());
            const DriveTree& tree = window->page().tree();
            const NodeId disk = tree.node(window->page().roots().physical).children.at(0);
            const NodeId partition = tree.node(disk).children.at(0);
            const NodeId drive = tree.node(window->page().roots().logical).children.at(0);
            for (NodeId node : {disk, partition, drive}) {
                window->driveTree()->setCurrentItem(window->itemOf(node));
                panelRows.push_back(window->panel()->topLevelItemCount());
            }
            window->refreshButton()->click();
            // After refresh, -1 would show a panel still visible; otherwise the tree's top-level
            // count is stored.
            panelRows.push_back(window->panel()->isVisible() ? -1 : window->driveTree()->topLevelItemCount());
            // A zero delay defers Back until this signal handler has returned.
            QTimer::singleShot(0, window, [window] { window->backButton()->click(); });
        });
        const SearchMode modes[] = {SearchMode::Basic, SearchMode::Deep, SearchMode::Photo,
                                    SearchMode::Signature, SearchMode::Video};
        for (SearchMode mode : modes) {
            const int before = dialog.modeWindowsOpened();
            dialog.goMode(mode);
            // Each mode must open its window and come back before the next one is started.
            QTRY_VERIFY_WITH_TIMEOUT(dialog.modeWindowsOpened() == before + 1 &&
                                         !dialog.state().modeWindowOpen,
                                     test::kGuiPatienceMs);
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.state().SearchMode, static_cast<int>(mode));
        }
        QCOMPARE(titles, (std::vector<QString>{
                             "Quillwort Salvora - Basic Search", "Quillwort Salvora - Deep Search",
                             "Quillwort Salvora - Photo Search", "Quillwort Salvora - Signature Search",
                             "Quillwort Salvora - Video Search"}));
        // panelRows holds four values per mode, so it is checked in groups of four, one group for
        // each of the five modes.
        for (std::size_t i = 0; i < panelRows.size(); i += 4)
            QCOMPARE(
                (std::vector<int>(panelRows.begin() + i, panelRows.begin() + i + 4)),
                (std::vector<int>{13, 7, 9, 1})); // disk, partition, drive panels; one root after refresh
        // The whole round asks nothing; only the exit question below reaches the prompter.
        QVERIFY(prompter.messages().empty());
        prompter.answer({true});
        dialog.close();
        QCOMPARE(prompter.messages(), std::vector<std::string>{kExitQuestion});
        QVERIFY(!dialog.isVisible());
    }

    // A worker's calls reach the panel queued. The position stands bare before what it counts, which
    // replaces the step's text; the next range, which counts something else, shows the position against its
    // end again.
    void theProgressPanelShowsAWorkersPositionBeforeWhatItCounts() {
        ProgressPanel panel;
        // Starts with an end of 3000 and the validating step's text in the status label.
        panel.start("Deep Search", "Searching from sectors 1000 to 3000", kValidatingPartitionText, 3000);
        QtProgress& sink = panel.sink();
        // The sink is driven from another thread, as a search worker would drive it.
        std::thread worker([&] {
            sink.setRange(1000, 3000);
            sink.setTotalText(sectorsScannedText(3000));
            sink.setPosition(2000);
        });
        worker.join();
        QCOMPARE(panel.bar()->value(), 0); // queued: nothing is touched on the worker's thread
        // Polls until the queued calls have been delivered on this thread.
        QTRY_COMPARE_WITH_TIMEOUT(panel.positionLabel()->text(), QString("2000"), test::kGuiPatienceMs);
        // Position 2000 lies halfway through the range 1000 to 3000, which the bar reads as 500.
        QCOMPARE(panel.bar()->value(), 500);
        QCOMPARE(panel.totalLabel()->text(), QString("sectors scanned of total 3000"));
        QVERIFY(panel.statusLabel()->text().isEmpty());

        // A new range that has no total text of its own.
        sink.setRange(0, 100);
        sink.setPosition(37);
        // Without a total text, the position is shown against the range's end, 37 of 100, and the
        // total label is cleared.
        QTRY_COMPARE_WITH_TIMEOUT(panel.positionLabel()->text(), QString("37 of 100"), test::kGuiPatienceMs);
        QVERIFY(panel.totalLabel()->text().isEmpty());
    }

    void selectingNodesShowsTheirPanelsAndRefreshRebuilds() {
        Session session;
        session.sources.diskImages = {image("mbr-extended.img")};
        session.sources.volumeImages = {image("ntfs-volume.img")};
        ScriptedPrompter prompter;
        // A no-device dialog and the device dialogs built on it, with no parent, are only needed
        // to construct the mode window.
        CNoDevice noDevice;
        QtDeviceDialogs dialogs(noDevice, nullptr);
        ModeWindow window(session, SearchMode::Basic, prompter, dialogs);
        // The drive tree is ready only once ready has been emitted, so the spy is waited on before
        // any node is touched.
        QSignalSpy ready(&window, &ModeWindow::ready);
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, test::kGuiPatienceMs);
        QVERIFY(window.hint()->isVisible());
        QCOMPARE(window.hint()->text(), QString("Select drive to start recovery..."));

        const DriveTree& tree = window.page().tree();
        NodeId disk = tree.node(window.page().roots().physical).children.at(0);
        window.driveTree()->setCurrentItem(window.itemOf(disk));
        // A disk's panel has 13 rows, the first one for its model, and selecting it sets the
        // session's selection kind to Hard Disk.
        QCOMPARE(window.panel()->topLevelItemCount(), 13);
        QCOMPARE(window.panel()->topLevelItem(0)->text(0), QString("1. Model :"));
        QVERIFY(window.panel()->isVisible());
        QCOMPARE(session.driveList.SelectionKind, std::string("Hard Disk"));

        // The disk's first partition shows 7 rows; column 1 of row 3 names the window's search
        // mode.
        window.driveTree()->setCurrentItem(window.itemOf(tree.node(disk).children.at(0)));
        QCOMPARE(window.panel()->topLevelItemCount(), 7);
        QCOMPARE(window.panel()->topLevelItem(3)->text(1), QString("Basic Search"));

        // The last drive under the logical root shows 9 rows and sets the selection kind to
        // Logical.
        window.driveTree()->setCurrentItem(
            window.itemOf(tree.node(window.page().roots().logical).children.back()));
        QCOMPARE(window.panel()->topLevelItemCount(), 9);
        QCOMPARE(session.driveList.SelectionKind, std::string("Logical"));

        // Refresh rebuilds the tree, selects the computer root and shows the hint again, without a
        // question.
        window.refreshButton()->click();
        QCOMPARE(window.driveTree()->currentItem(), window.itemOf(window.page().roots().computer));
        QVERIFY(window.hint()->isVisible());
        QVERIFY(prompter.messages().empty());

        // Once recovered items are listed, refresh is refused with a message instead of
        // rebuilding.
        window.page().setRecoveredItemsListed(true);
        window.refreshButton()->click();
        QCOMPARE(prompter.messages(), std::vector<std::string>{kRefreshRefused});
    }

    void savingAnImageOfACardCopiesItOffTheWindowsThreadAndStopKeepsAMapToGoOnFrom() {
        const std::string card = image("mbr-fat16.img");
        const std::string folder = test::makeTempDir();
        Session session;
        session.sources.diskImages = {card};
        ScriptedPrompter prompter;
        CNoDevice noDevice;
        QtDeviceDialogs dialogs(noDevice, nullptr);
        ModeWindow window(session, SearchMode::Basic, prompter, dialogs);
        QSignalSpy ready(&window, &ModeWindow::ready);
        QSignalSpy finished(&window, &ModeWindow::imageFinished);
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, test::kGuiPatienceMs);
        // The action text carries an ampersand mnemonic and a trailing ellipsis character.
        QCOMPARE(window.saveImageAction()->text(), QString("Save an &Image of This Card\u2026"));
        QCOMPARE(window.saveImageAction()->shortcut(), QKeySequence("Ctrl+I"));
        const NodeId disk = window.page().tree().node(window.page().roots().physical).children.at(0);
        window.driveTree()->setCurrentItem(window.itemOf(disk));

        // Held at 16 MiB: the copy is surely running when Stop is pressed.
        auto held = std::make_shared<test::HeldMedium>(std::make_shared<FileMedium>(card), 16 << 20);
        // The held medium replaces the disk after the tree is built, so the copy started below
        // reads through it.
        session.devices.setPhysicalDisk(0, held);
        const std::string copy = folder + "/card.img";
        window.saveImageOfCardTo(QString::fromStdString(copy));
        // Waits until the copy has read as far as the hold.
        QTRY_VERIFY_WITH_TIMEOUT(held->reached(), test::kGuiPatienceMs);
        // While the copy runs, the Stop button shows and the drive tree is disabled.
        QVERIFY(window.imageRunning());
        QVERIFY(window.stopImageButton()->isVisible());
        QVERIFY(!window.driveTree()->isEnabled());
        // Stop is pressed while the worker is still held, and only then is the medium released.
        window.stopImageButton()->click();
        held->release();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, test::kGuiPatienceMs);
        QVERIFY(!window.stopImageButton()->isVisible());
        QVERIFY(window.driveTree()->isEnabled());
        // Stopping reports one message, checked to begin with "Stopped: " by searching for it at
        // position 0 only.
        QCOMPARE(prompter.messages().size(), std::size_t{1});
        QVERIFY(prompter.messages().front().rfind("Stopped: ", 0) == 0);

        // Chosen again, the same file is taken up where it stopped and ends whole.
        session.devices.setPhysicalDisk(0, std::make_shared<FileMedium>(card));
        window.saveImageOfCardTo(QString::fromStdString(copy));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, test::kGuiPatienceMs);
        // The report names the copied size, the output file and the map kept beside it, the image
        // path with .map appended.
        QCOMPARE(
            QString::fromStdString(prompter.messages().back()),
            QString::fromStdString("Image saved: 32.00 MB copied to " + copy + " (map " + copy + ".map)."));
        // Equal SHA-256 digests show the resumed copy matches the card byte for byte.
        QVERIFY(test::sha256OfFile(copy) == test::sha256OfFile(card));
    }

    void noDeviceShowsTheDialogAndRetryAfterAttachingAnImageListsIt() {
        Session session;
        ScriptedPrompter prompter;
        COrvaneDlg dialog(session, prompter);
        dialog.show();
        int retries = 0;
        // With no image attached, Go shows the no-device dialog; this step waits for it to be
        // visible.
        whenReady(this, [&] {
            CNoDevice& noDevice = dialog.noDeviceWindow();
            if (!noDevice.isVisible())
                return false;
            if (retries++ == 0) {
                // The first Retry has still nothing to find, so the dialog stays and the step runs
                // again on the next tick.
                noDevice.retryButton()->click(); // still nothing: the dialog stays
                return !noDevice.isVisible();
            }
            // The second time an image is attached first, so this Retry finds a disk and Go goes
            // on to the mode window.
            session.sources.diskImages = {image("mbr-fat16.img")};
            noDevice.retryButton()->click();
            return true;
        });
        std::vector<std::string> disks;
        connect(&dialog, &COrvaneDlg::modeWindowOpened, this, [&](ModeWindow* window) {
            const DriveTree& tree = window->page().tree();
            for (NodeId disk : tree.node(window->page().roots().physical).children)
                disks.push_back(tree.node(disk).label);
            // Deferred, so the mode window is rejected after this handler returns.
            QTimer::singleShot(0, window, [window] { window->reject(); });
        });
        dialog.goButton(SearchMode::Basic)->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.modeWindowsOpened() == 1 && !dialog.state().modeWindowOpen,
                                 test::kGuiPatienceMs);
        // Two retries: the first that found nothing and the one after attaching the image.
        QCOMPARE(retries, 2);
        // The single disk found is labelled as removable media with its 32.00 MB size.
        QCOMPARE(disks, std::vector<std::string>{"Removable Media (Disk0 - 32.00 MB)"});
        QVERIFY(!dialog.noDeviceWindow().isVisible());
    }

    void exitFromTheNoDeviceDialogReturnsToTheMainWindow() {
        Session session;
        ScriptedPrompter prompter;
        COrvaneDlg dialog(session, prompter);
        dialog.show();
        // Exit on the no-device dialog must end the Go without a mode window and without a
        // message.
        whenReady(this, [&] {
            if (!dialog.noDeviceWindow().isVisible())
                return false;
            dialog.noDeviceWindow().exitButton()->click();
            return true;
        });
        dialog.goButton(SearchMode::Photo)->click();
        // Waits until the main window is visible again with no mode window open; it must also be
        // enabled.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.state().modeWindowOpen && dialog.isVisible(), test::kGuiPatienceMs);
        QVERIFY(dialog.isEnabled());
        QVERIFY(prompter.messages().empty());
    }

    // The program goes on when a mode window closes: Back on Photo Search's drive page brings the main
    // window back, and only the main window's end ends the program.
    void closingAModeWindowKeepsTheProgramRunning() {
        // The whole program on the test's application object; run below blocks in the event loop,
        // so everything is driven by the step set up before it.
        COrvaneApp program(*qApp);
        COrvaneDlg* mainWindow = nullptr;
        int step = 0;
        bool cameBack = false;
        // A small state machine on one timer: step 0 waits for the main window and presses Photo's
        // Go, step 1 waits for a visible mode window whose tree has nodes and presses Back, step 2
        // waits for the main window to be back with no mode window open.
        whenReady(this, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<COrvaneDlg*>(widget))
                    mainWindow = found;
            if (!mainWindow)
                return false;
            if (step == 0 && mainWindow->isVisible()) {
                mainWindow->goButton(SearchMode::Photo)->click();
                step = 1;
            } else if (step == 1) {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* mode = qobject_cast<ModeWindow*>(widget);
                        mode && mode->isVisible() && mode->driveTree()->topLevelItemCount() > 0) {
                        mode->backButton()->click();
                        step = 2;
                    }
            } else if (step == 2 && mainWindow->isVisible() && !mainWindow->state().modeWindowOpen) {
                cameBack = true;
                // Ending the main window is what makes run return.
                mainWindow->done(QDialog::Accepted);
                return true;
            }
            return false;
        });
        // Devices are left out and one card image is attached, so Photo Search has a drive tree to
        // show.
        QCOMPARE(program.run(parseDesktopArguments({"--no-devices", "--image", image("mbr-fat16.img")})), 0);
        QVERIFY(cameBack);
    }

    void theCommandLineLogPathMayBeQuoted() {
        const std::string dir = test::makeTempDir();
        const std::string path = dir + "/my card.SLV";
        // The file exists but its content is not a valid log.
        std::ofstream(path, std::ios::binary) << "not a log";
        // The quotes around a path that holds a space are stripped.
        const std::string argument = parseDesktopArguments({"\"" + path + "\""}).logArgument;
        QCOMPARE(argument, path);

        Session session;
        ScriptedPrompter prompter;
        COrvaneDlg dialog(session, prompter);
        // initialise still succeeds for an invalid log; it makes a splash window, hides it and
        // reports the log as invalid.
        QVERIFY(dialog.initialise(argument));
        QVERIFY(dialog.splashWindow() != nullptr);
        QVERIFY(!dialog.splashWindow()->isVisible()); // hidden for the message
        QCOMPARE(prompter.messages(), std::vector<std::string>{kLogInvalidMessage});

        COrvaneDlg missing(session, prompter);
        // A quoted path to a file that does not exist makes initialise fail.
        QVERIFY(!missing.initialise(commandLineArgument("\"" + dir + "/absent.SLV\"")));
    }

    void aLogOfDeepSearchOpensTheDeepSearchWindow() {
        // The header as the log writer lays it out: three strings (FF FE FF, a count, UTF-16LE), then the
        // mode.
        std::string header;
        for (std::string text :
             {std::string("Hard Disk"), std::string(kRecoveryLogMagic), std::string("Model")}) {
            header += "\xFF\xFE\xFF";
            // The count is the string's length in characters, stored in a single byte.
            header += static_cast<char>(text.size());
            for (char c : text)
                header += std::string{c, '\0'};
        }
        // The mode follows as four bytes, low byte first; with this value the test expects the
        // Deep Search window.
        header += std::string("\x02\0\0\0", 4);
        const std::string path = test::makeTempDir() + "/deep scan.SLV";
        std::ofstream(path, std::ios::binary) << header;

        Session session;
        session.sources.diskImages = {image("mbr-fat16.img")};
        ScriptedPrompter prompter;
        COrvaneDlg dialog(session, prompter);
        QString title;
        connect(&dialog, &COrvaneDlg::modeWindowOpened, this, [&](ModeWindow* window) {
            title = window->windowTitle();
            // The window loads the log named on the command line, then closes.
            auto* search = qobject_cast<FolderSearchWindow*>(window);
            whenReady(window, [search] {
                if (!search || search->working())
                    return false;
                search->reject();
                return true;
            });
        });
        // The path is given quoted, as on the command line, and the parsed argument goes to
        // initialise.
        QVERIFY(dialog.initialise(parseDesktopArguments({"\"" + path + "\""}).logArgument));
        QTRY_VERIFY_WITH_TIMEOUT(dialog.modeWindowsOpened() == 1 && !dialog.state().modeWindowOpen,
                                 test::kGuiPatienceMs);
        QCOMPARE(title, QString("Quillwort Salvora - Deep Search"));
        // It holds only the header: the load says the log is damaged and the drive tree stays.
        QCOMPARE(prompter.messages(), std::vector<std::string>{kLogCorruptMessage});
    }

    void aWorkerWaitsForTheMediumRemovedAnswer() {
        // The real prompter rather than the scripted one, so the dialog itself is shown.
        QtPrompter prompter;
        std::atomic<bool> done{false};
        bool waitedForAnswer = false;
        MediumRemovedAnswer answer;
        // The question is shown on this thread while the worker waits; answered from the event loop.
        whenReady(this, [&] {
            // Waits for the medium-removed dialog to be the active modal widget.
            auto* shown = qobject_cast<CMediaRemoved*>(QApplication::activeModalWidget());
            if (!shown)
                return false;
            // True only if the worker was still blocked, not yet past the question, when the
            // dialog was up.
            waitedForAnswer = !done;
            // Ticking apply-always and pressing Retry gives retry mode 5 and no cancel, as checked
            // below.
            shown->applyAlwaysBox()->setChecked(true);
            shown->retryButton()->click();
            return true;
        });
        std::thread worker([&] {
            // Called off the GUI thread; it returns only after the dialog has been answered.
            answer = prompter.askMediumRemoved();
            done = true;
        });
        // The polling wait spins the event loop, which lets the dialog be shown and the step
        // answer it.
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), test::kGuiPatienceMs);
        worker.join();
        QVERIFY(waitedForAnswer);
        QCOMPARE(answer.cancel, false);
        QCOMPARE(answer.retryMode, 5);
    }

    void theMediumRemovedDialogAnswers() {
        // Each case sets the apply-always tick, picks Cancel or Retry, and gives the expected
        // answer.
        struct Case {
            bool tick;
            bool cancel;
            bool expectCancel;
            int expectMode;
        } cases[] = {
            {false, false, false, 1}, {true, false, false, 5}, {false, true, true, 0}, {true, true, true, 0}};
        for (const Case& c : cases) {
            CMediaRemoved dialog;
            dialog.show();
            dialog.applyAlwaysBox()->setChecked(c.tick);
            (c.cancel ? dialog.cancelButton() : dialog.retryButton())->click();
            QCOMPARE(dialog.answer().cancel, c.expectCancel);
            QCOMPARE(dialog.answer().retryMode, c.expectMode);
        }
        CMediaRemoved closed;
        closed.show();
        closed.applyAlwaysBox()->setChecked(true);
        // Closed without a button, the answer is mode 0 with cancel not set, even though the tick
        // is on.
        closed.reject();
        QCOMPARE(closed.answer().retryMode, 0);
        QCOMPARE(closed.answer().cancel, false);
    }

    void theWholeMediumQuestionAnswers() {
        CNoDevice noDevice;
        QtDeviceDialogs dialogs(noDevice, nullptr);
        for (bool accept : {true, false}) {
            // Each pass registers its own step before the blocking call, which opens the modal
            // question and returns only once it is answered.
            whenReady(this, [accept] {
                auto* shown = qobject_cast<CRem_Media_Scan*>(QApplication::activeModalWidget());
                if (!shown)
                    return false;
                (accept ? shown->acceptButton() : shown->cancelButton())->click();
                return true;
            });
            // Accept makes the call return true, Cancel false.
            QCOMPARE(dialogs.confirmWholeMediumScan(), accept);
        }
    }

    void theSliderFollowsItsRules() {
        CRangeSlider slider;
        slider.resize(224, 22); // 12 px handles: 200 usable pixels, 5 units a pixel
        slider.show();
        slider.setMinMax(0, 1000);
        slider.setRange(200, 600);
        QSignalSpy changed(&slider, &CRangeSlider::rangeChanged);

        // The bar dragged against the left end keeps its span.
        const int bar =
            static_cast<int>((slider.model().leftHandleX() + 12 + slider.model().rightHandleX()) / 2);
        sendMouse(&slider, QEvent::MouseButtonPress, bar);
        // Dragged far left, the bar stops at the minimum and keeps its 400-unit span: 200..600
        // becomes 0..400.
        sendMouse(&slider, QEvent::MouseMove, -400);
        sendMouse(&slider, QEvent::MouseButtonRelease, -400);
        QCOMPARE(slider.model().left(), 0.0);
        QCOMPARE(slider.model().right(), 400.0);
        // The bar drag reports 2 as the signal's first argument; the left-handle drag below
        // reports 0.
        QCOMPARE(changed.last().at(0).toInt(), 2);

        // The left handle dragged past the right handle stops there.
        const int left = static_cast<int>(slider.model().leftHandleX() + 6);
        sendMouse(&slider, QEvent::MouseButtonPress, left);
        // Dragged to the far right, the left handle stops at the right handle's value, 400.
        sendMouse(&slider, QEvent::MouseMove, 223);
        sendMouse(&slider, QEvent::MouseButtonRelease, 223);
        QCOMPARE(slider.model().left(), 400.0);
        QCOMPARE(changed.last().at(0).toInt(), 0);

        slider.setRange(200, 600);
        changed.clear();
        // Right moves the left value by 5, one pixel's worth: 200 becomes 205.
        QTest::keyClick(&slider, Qt::Key_Right);
        QCOMPARE(slider.model().left(), 205.0);
        QCOMPARE(changed.last().at(0).toInt(), 2);
        // With Shift, Right leaves the left value at 205 and moves the right value from 600 to
        // 610.
        QTest::keyClick(&slider, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(slider.model().left(), 205.0);
        QCOMPARE(slider.model().right(), 610.0);
        QCOMPARE(changed.last().at(0).toInt(), 0);

        // Minimum and maximum equal, so the keys change nothing and no signal is sent.
        slider.setMinMax(300, 300);
        changed.clear();
        QTest::keyClick(&slider, Qt::Key_Left);
        QTest::keyClick(&slider, Qt::Key_Right);
        QCOMPARE(changed.count(), 0);
    }

    void listsSortByClickedHeaders() {
        CColoredListCtrl list;
        list.setHeaderLabels({"Name", "Size"});
        // Column 1 is numeric, so sizes sort as 9, 10, 100 rather than in text order, where "9"
        // would come last.
        list.setNumericColumn(1);
        for (auto [name, size] : {std::pair{"b", "10"}, {"A", "9"}, {"c", "100"}})
            new QTreeWidgetItem(&list, {name, size});
        list.sortByColumnClick(1);
        QCOMPARE(list.topLevelItem(0)->text(1), QString("9"));
        QCOMPARE(list.topLevelItem(2)->text(1), QString("100"));
        // A second click on the same column reverses the order.
        list.sortByColumnClick(1);
        QCOMPARE(list.topLevelItem(0)->text(1), QString("100"));
        list.sortByColumnClick(0);
        QCOMPARE(list.topLevelItem(0)->text(0), QString("A")); // case-insensitive, ascending again
        QCOMPARE(list.topLevelItem(1)->text(0), QString("b"));
    }

    void controlsKeepTheirStyles() {
        CTreeClass tree;
        auto* plain = new QTreeWidgetItem(&tree, {"plain"});
        auto* marked = new QTreeWidgetItem(&tree, {"marked"});
        tree.setItemColor(marked, Qt::red);
        tree.setItemBold(marked, true);
        QVERIFY(tree.itemBold(marked));
        QVERIFY(marked->font(0).bold());
        QCOMPARE(marked->foreground(0).color(), QColor(Qt::red));
        QVERIFY(!tree.itemBold(plain));
        // An item that was never coloured reports an invalid colour.
        QVERIFY(!tree.itemColor(plain).isValid());

        CPieChartWnd pie;
        pie.setSlices({{"JPG", 12}, {"empty", 0}, {"PNG", 3}});
        // The zero-sized slice is dropped, leaving two.
        QCOMPARE(pie.slices().size(), 2);
        // Rendering the chart into a pixmap yields a non-null image.
        QVERIFY(!pie.grab().isNull());
    }

    void fileIconsAskTheThemeOncePerRunOfOneExtension() {
        SystemIcons icons;
        CSystemImageList list(icons);
        const int jpg = list.SystemIconIndex("IMG_0001.jpg");
        // A second .jpg name reuses the index without asking the icon source again.
        QCOMPARE(list.SystemIconIndex("IMG_0002.jpg"), jpg);
        QCOMPARE(icons.lookups(), 1);
        // An upper-case extension asks again but lands on the same index.
        QCOMPARE(list.SystemIconIndex("IMG_0003.JPG"), jpg); // another lookup, the same picture icon
        QCOMPARE(icons.lookups(), 2);
        QVERIFY(!list.icon(jpg).isNull());
        const int text = list.SystemIconIndex("notes.txt");
        QVERIFY(text != jpg);
        // Names without an extension share one index.
        QCOMPARE(list.SystemIconIndex("no extension"), list.SystemIconIndex("other"));
    }
};

// Creates the application and runs every slot above; the moc include is needed because a Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(GuiTest)
#include "gui_test.moc"
