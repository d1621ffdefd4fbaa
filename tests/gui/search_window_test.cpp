// SPDX-License-Identifier: GPL-3.0-or-later
// The Basic and Deep Search windows driven as a user would, offscreen, on cards made by real tools: the
// keyboard where a person without a mouse would use it, the program's own dialogs answered by their
// buttons, and what the windows save compared byte for byte with what the command line saves.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/mount.h>

#include "../cli/run_cli.h"
#include "app/folder_search_window.h"
#include "gui/device_dialogs.h"
#include "gui/file_icons.h"
#include "gui/file_list_model.h"
#include "gui/folder_search_window.h"
#include "gui/folder_tree_model.h"
#include "gui/look.h"
#include "gui/orvane_dlg.h"
#include "gui/progress_panel.h"
#include "gui/result_view.h"
#include "gui/save_windows.h"
#include "gui/search_dialogs.h"
#include "gui/tree_class.h"
#include "patience.h"
#include "recoverylog/recovery_log_reader.h"
#include "recoverylog/recovery_log_writer.h"
#include "save/save_context.h"
#include "support/exfat_image.h"
#include "support/fixtures.h"
#include "support/scripted_prompter.h"

using namespace salvora;
using namespace salvora::gui;
namespace fs = std::filesystem;

namespace {

std::string demo(const char* name) {
    return test::fixturePath(std::string("demo/") + name);
}

// Answers the next modal dialog of type T with answer, from the event loop (the dialog runs its own).
template <typename T> void whenModal(QObject* context, std::function<void(T*)> answer) {
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, answer] {
        if (T* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start(20);
}

// Answers every Replace dialog that comes up while it lives, with the answers in order (the last one is
// repeated).
class ConflictAnswers : public QObject {
public:
    explicit ConflictAnswers(std::deque<std::function<void(Replace*)>> answers)
        : m_answers(std::move(answers)) {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<Replace*>(QApplication::activeModalWidget());
            if (!dialog || m_answers.empty())
                return;
            asked.push_back(
                {dialog->findChildren<QLineEdit*>().front()->text(), dialog->newPathEdit()->text()});
            auto answer = m_answers.front();
            if (m_answers.size() > 1)
                m_answers.pop_front();
            answer(dialog);
        });
        m_timer.start(20);
    }
    std::vector<std::pair<QString, QString>> asked; // existing and proposed paths

private:
    QTimer m_timer;
    std::deque<std::function<void(Replace*)>> m_answers;
};

// Picks path in the next log-file dialog as a user does: its folder, the name typed, the accept button. The
// dialog reads its folder on a thread of its own and may ignore an early click: it is answered again until
// it closes.
void chooseFile(QObject* context, const QString& path) {
    auto* timer = new QTimer(context);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, context, [timer, path, answered] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (*answered) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        *answered = true;
        dialog->setDirectory(QFileInfo(path).absolutePath());
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        if (!name || !buttons)
            return;
        name->setText(QFileInfo(path).fileName());
        QPushButton* accept = buttons->button(QDialogButtonBox::Save)
                                  ? buttons->button(QDialogButtonBox::Save)
                                  : buttons->button(QDialogButtonBox::Open);
        if (accept)
            accept->click();
    });
    timer->start(50);
}

// Types the destination into "Save As" (whose field has the focus) and accepts it with Return.
void chooseDestination(QObject* context, const QString& path) {
    whenModal<CSaveAs>(context, [path](CSaveAs* dialog) {
        QWidget* field = dialog->focusWidget();
        if (field != dialog->pathEdit()) {
            dialog->reject(); // the test sees no save
            return;
        }
        dialog->pathEdit()->setText(path);
        QTest::keyClick(field, Qt::Key_Return);
    });
}

// Each saved file by its path below root (ignoring case) and its content's hash.
std::map<std::string, std::string> savedFiles(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& [relative, path] : test::filesBelowIgnoringCase(root))
        files[relative] = test::sha256OfFile(path.string());
    return files;
}

// The folder tree as text: one line per item, indented by depth, in pre-order.
std::vector<std::string> outline(const FolderModel& folders) {
    std::vector<std::string> lines;
    std::function<void(TreeItem, int)> walk = [&](TreeItem item, int depth) {
        lines.push_back(std::string(static_cast<std::size_t>(depth), ' ') + folders.tree.text(item));
        for (TreeItem child : folders.tree.children(item))
            walk(child, depth + 1);
    };
    for (TreeItem top : folders.tree.topLevelItems())
        walk(top, 0);
    return lines;
}

// A search window on the images, shown and listed, with everything a test needs beside it.
struct OpenWindow {
    Session session;
    test::ScriptedPrompter prompter;
    CNoDevice noDevice;
    QtDeviceDialogs dialogs{noDevice, nullptr};
    SystemIcons icons;
    std::unique_ptr<FolderSearchWindow> window;

    OpenWindow(SearchMode mode, std::vector<std::string> disks, std::vector<std::string> volumes = {}) {
        session.sources.diskImages = std::move(disks);
        session.sources.volumeImages = std::move(volumes);
        window = std::make_unique<FolderSearchWindow>(session, mode, prompter, dialogs, icons);
        QSignalSpy ready(window.get(), &ModeWindow::ready);
        window->show();
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, test::kGuiPatienceMs);
        // A disk without partitions is searched for lost ones first: on a large image that takes a while.
        QTRY_VERIFY_WITH_TIMEOUT(!window->partitionSearchRunning(), test::kGuiPatienceMs);
    }
    ~OpenWindow() {
        if (window)
            window->hide();
    }
    const DriveTree& tree() { return window->page().tree(); }
    NodeId firstDisk() { return tree().node(window->page().roots().physical).children.at(0); }
    void select(NodeId node) { window->driveTree()->setCurrentItem(window->itemOf(node)); }
    // Next, and the result shown.
    void scan() {
        QSignalSpy shown(window.get(), &FolderSearchWindow::resultShown);
        window->nextButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() == 1, test::kGuiPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!window->working(), test::kGuiPatienceMs);
    }
    void save(const std::string& destination) {
        QSignalSpy ended(window.get(), &FolderSearchWindow::saveEnded);
        chooseDestination(window.get(), QString::fromStdString(destination));
        window->saveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 1, test::kGuiPatienceMs);
    }
    void tickRoot() { window->folderModel()->toggle(session.folders.tree.root()); }
};

} // namespace

class SearchWindowTest : public QObject {
    Q_OBJECT
public slots:
    // Stands in for the desktop's viewer of local files.
    void openedWithViewer(const QUrl& url) { m_opened.push_back(url.toLocalFile().toStdString()); }

private:
    std::vector<std::string> m_opened;

private slots:
    void initTestCase() { prepareIconTheme(); }

    // The way a person without a mouse goes: the drive tree has the focus, Return is Next, the folder tree
    // takes the focus with Root selected, Space ticks, Alt+S saves, Return accepts the destination.
    void aBasicSearchOfTheDemoCardSavesWhatTheCommandLineSaves() {
        const std::string before = test::sha256OfFile(demo("card.img"));
        OpenWindow open(SearchMode::Basic, {demo("card.img")});
        FolderSearchWindow& window = *open.window;
        QTRY_VERIFY_WITH_TIMEOUT(window.driveTree()->hasFocus(), test::kGuiPatienceMs);
        const NodeId partition = open.tree().node(open.firstDisk()).children.at(0);
        open.select(partition);
        QSignalSpy shown(&window, &FolderSearchWindow::resultShown);
        QTest::keyClick(window.driveTree(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() == 1, test::kGuiPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!window.working(), test::kGuiPatienceMs);
        // A slow listing of Root shows its progress window for a moment; offscreen, nothing gives the search
        // window back its activation when that closes, as a window manager does.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window, test::kGuiPatienceMs));
        QVERIFY(window.folderTree()->hasFocus());
        QCOMPARE(window.folderModel()->itemOf(window.folderTree()->currentIndex()),
                 open.session.folders.tree.root());
        QCOMPARE(window.countsLabel()->text(), QString("4 Folders, 2 Files"));
        QVERIFY(!window.nextButton()->isEnabled());

        QTest::keyClick(window.folderTree(), Qt::Key_Space);
        QCOMPARE(open.session.folders.tree.checkState(open.session.folders.tree.root()), CheckState::Ticked);
        const std::string saved = test::makeTempDir() + "/saved";
        QSignalSpy ended(&window, &FolderSearchWindow::saveEnded);
        chooseDestination(&window, QString::fromStdString(saved));
        QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 1, test::kGuiPatienceMs);
        QCOMPARE(window.lastSave().filesWritten, window.lastSave().totals.files);
        QVERIFY(!window.lastSave().stopped);

        const std::string cli = test::makeTempDir() + "/cli";
        const auto run = test::runSalvora({"--no-devices", "--image", demo("card.img"), "basic", "disk0:1",
                                           "--save", cli, "--on-conflict", "rename"});
        QCOMPARE(run.exitCode, 0);
        const auto windowFiles = savedFiles(saved);
        QVERIFY(windowFiles.size() >= 10);
        QVERIFY(windowFiles == savedFiles(cli));
        QVERIFY(open.prompter.messages().empty());
        QCOMPARE(test::sha256OfFile(demo("card.img")), before);
    }

    void aDeepSearchOfTheWipedCardSavesWhatTheCommandLineSaves() {
        OpenWindow open(SearchMode::Deep, {demo("wiped.img")});
        FolderSearchWindow& window = *open.window;
        // The disk has no partition: the window searched it when it opened and offered the whole disk. The
        // search showed the cylinder it reached before the count of cylinders.
        QVERIFY(!open.prompter.messages().empty());
        const ProgressPanel& panel = *window.progressPanel();
        const QString reached = panel.positionLabel()->text() + " " + panel.totalLabel()->text();
        QVERIFY2(QRegularExpression("^([1-9][0-9]*) / \\1 reading$").match(reached).hasMatch(),
                 qPrintable(reached));
        open.select(open.firstDisk());
        QCOMPARE(window.startSectorEdit()->text(), QString("0"));
        QCOMPARE(window.endSectorEdit()->text(), QString::number(64 * 2048));
        window.fileSystemBox()->setCurrentText("FAT32");
        open.prompter.clear();
        open.scan();
        open.tickRoot();
        ConflictAnswers renameAll({[](Replace* dialog) {
            dialog->applyToAllBox()->setChecked(true);
            dialog->renameButton()->click();
        }});
        const std::string saved = test::makeTempDir() + "/saved";
        open.save(saved);

        const std::string cli = test::makeTempDir() + "/cli";
        const auto run = test::runSalvora({"--no-devices", "--image", demo("wiped.img"), "deep", "disk0",
                                           "--fs", "FAT32", "--save", cli, "--on-conflict", "rename"});
        QCOMPARE(run.exitCode, 0);
        const auto windowFiles = savedFiles(saved);
        QVERIFY(windowFiles.size() >= 10);
        QVERIFY(windowFiles == savedFiles(cli));
    }

    // Two exFAT volumes on a disk without a partition table, searched as one range with exFAT chosen: both
    // are rebuilt into the one result, and every file put on either is saved byte for byte.
    void aDeepSearchForExfatRebuildsBothVolumesOfTheRange() {
        std::vector<test::ExfatCardFile> files = test::ExfatCardManifest("card");
        const std::vector<test::ExfatCardFile> second = test::ExfatCardManifest("second");
        if (files.empty() || second.empty())
            QSKIP("the exFAT cards need mkfs.exfat, a loop device and FUSE");
        files.insert(files.end(), second.begin(), second.end());
        OpenWindow open(SearchMode::Deep, {test::fixturePath("exfat/two-volumes.img")});
        FolderSearchWindow& window = *open.window;
        open.select(open.firstDisk());
        QCOMPARE(window.startSectorEdit()->text(), QString("0"));
        window.fileSystemBox()->setCurrentText("exFAT");
        QCOMPARE(window.fileSystemBox()->currentText(), QString("exFAT"));
        open.prompter.clear();
        open.scan();
        const std::vector<std::string> folders = outline(open.session.folders);
        for (const char* top : {" DCIM", " Music"}) // one of each volume
            QVERIFY2(std::find(folders.begin(), folders.end(), top) != folders.end(), top);

        open.tickRoot();
        const std::string saved = test::makeTempDir() + "/saved";
        open.save(saved);
        QCOMPARE(window.lastSave().filesWritten, window.lastSave().totals.files);
        for (const test::ExfatCardFile& file : files) {
            const fs::path path = fs::path(saved) / file.path;
            QVERIFY2(fs::is_regular_file(path) && test::sha256OfFile(path.string()) == file.sha256,
                     file.path.c_str());
        }
        QVERIFY(open.prompter.messages().empty());
    }

    void aLogSavedAndLoadedInANewWindowGivesTheSameTree() {
        const std::string log = test::makeTempDir() + "/card scan.SLV";
        std::vector<std::string> scanned;
        {
            OpenWindow open(SearchMode::Basic, {demo("card.img")});
            open.select(open.tree().node(open.firstDisk()).children.at(0));
            open.scan();
            chooseFile(open.window.get(), QString::fromStdString(log));
            open.window->saveLogButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(open.prompter.said(kLogSavedMessage), test::kGuiPatienceMs);
            QTRY_VERIFY_WITH_TIMEOUT(!open.window->working(), test::kGuiPatienceMs);
            scanned = outline(open.session.folders);
        }
        OpenWindow later(SearchMode::Basic, {demo("card.img")});
        QSignalSpy shown(later.window.get(), &FolderSearchWindow::resultShown);
        chooseFile(later.window.get(), QString::fromStdString(log));
        later.window->loadLogButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() == 1, test::kGuiPatienceMs);
        QVERIFY(later.prompter.said(kLogLoadedMessage));
        QCOMPARE(outline(later.session.folders), scanned);
        QTRY_COMPARE_WITH_TIMEOUT(later.window->countsLabel()->text(), QString("4 Folders, 2 Files"),
                                  test::kGuiPatienceMs);
        // A loaded result is saved as a scanned one, and Back leaves it for the drive tree.
        later.window->backButton()->click();
        QVERIFY(later.window->driveTree()->isVisible());
    }

    void aNameConflictIsAnsweredRenameThenSkip() {
        OpenWindow open(SearchMode::Basic, {demo("card.img")});
        open.select(open.tree().node(open.firstDisk()).children.at(0));
        open.scan();
        const TreeItem holiday = [&] {
            for (TreeItem child : open.session.folders.tree.children(open.session.folders.tree.root()))
                if (open.session.folders.tree.text(child) == "Holiday Pictures")
                    return child;
            return kNoTreeItem;
        }();
        QVERIFY(holiday != kNoTreeItem);
        open.window->folderModel()->toggle(holiday);
        const std::string out = test::makeTempDir();
        open.save(out);
        const fs::path folder = fs::path(out) / "Holiday Pictures";
        const auto first = savedFiles(folder.string());
        QCOMPARE(first.size(), size_t(3));

        ConflictAnswers answers({[](Replace* dialog) { dialog->renameButton()->click(); },
                                 [](Replace* dialog) { dialog->skipButton()->click(); }});
        open.save(out);
        QCOMPARE(answers.asked.size(), size_t(3));
        // The proposal is the first free "_dd_" name beside the existing file.
        const QString existing = answers.asked[0].first;
        QVERIFY(existing.startsWith(QString::fromStdString(folder.string())));
        const fs::path renamed = answers.asked[0].second.toStdString();
        QCOMPARE(QString::fromStdString(renamed.filename().string()),
                 QString::fromStdString(fs::path(existing.toStdString()).stem().string() + "_dd_0" +
                                        fs::path(existing.toStdString()).extension().string()));
        QVERIFY(fs::exists(renamed));
        QCOMPARE(test::sha256OfFile(renamed.string()), test::sha256OfFile(existing.toStdString()));
        QCOMPARE(savedFiles(folder.string()).size(), size_t(4)); // the three, and the one renamed
        QCOMPARE(open.window->lastSave().filesWritten, std::uint64_t(1));
        QCOMPARE(open.window->lastSave().filesSkipped, std::uint64_t(2));

        // Stop in the save's window (the counting window until the first file starts) while the first
        // question waits: nothing is asked after it.
        ConflictAnswers stopThenRename({[&open](Replace* dialog) {
            int stopped = 0;
            for (auto* saving : open.window->findChildren<CSaveProgress*>())
                if (saving->isVisible() && ++stopped)
                    saving->stopButton()->click();
            for (auto* counting : open.window->findChildren<CCountFiles*>())
                if (counting->isVisible() && ++stopped)
                    counting->stopButton()->click();
            QCOMPARE(stopped, 1);
            dialog->renameButton()->click();
        }});
        open.save(out);
        QCOMPARE(stopThenRename.asked.size(), size_t(1));
        QVERIFY(open.window->lastSave().stopped);
        QVERIFY(open.window->lastSave().filesWritten <= 1);
        QCOMPARE(savedFiles(folder.string()).size(), size_t(4 + open.window->lastSave().filesWritten));
    }

    // Return on a file of the list (as a double click) hands a copy of it to the desktop's viewer; on a
    // folder it opens the folder.
    void openHandsAByteForByteCopyToTheViewer() {
        QDesktopServices::setUrlHandler("file", this, "openedWithViewer");
        m_opened.clear();
        OpenWindow open(SearchMode::Basic, {demo("card.img")});
        FolderSearchWindow& window = *open.window;
        open.select(open.tree().node(open.firstDisk()).children.at(0));
        open.scan();
        const auto rowNamed = [&](const std::string& name) {
            for (int row = 0; row < window.listModel()->rowCount(); ++row)
                if (window.listModel()->row(row).cells[file_list::Name] == name)
                    return window.listModel()->index(row, 0);
            return QModelIndex();
        };
        const QModelIndex file = rowNamed("backup.bin");
        QVERIFY(file.isValid());
        window.fileList()->setCurrentIndex(file);
        QTest::keyClick(window.fileList(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_opened.size() == 1, test::kGuiPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!window.working(), test::kGuiPatienceMs);
        QDesktopServices::unsetUrlHandler("file");

        const std::string cli = test::makeTempDir() + "/cli";
        QCOMPARE(
            test::runSalvora({"--no-devices", "--image", demo("card.img"), "basic", "disk0:1", "--save", cli})
                .exitCode,
            0);
        QCOMPARE(test::sha256OfFile(m_opened.front()), test::sha256OfFile(cli + "/backup.bin"));
        std::filesystem::remove(m_opened.front());

        const QModelIndex folder = rowNamed("Holiday Pictures");
        QVERIFY(folder.isValid());
        window.fileList()->setCurrentIndex(folder);
        QSignalSpy listed(&window, &FolderSearchWindow::listingShown);
        QTest::keyClick(window.fileList(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(listed.count() == 1, test::kGuiPatienceMs);
        QCOMPARE(window.folderPathLabel()->text(), QString("Root/Holiday Pictures"));
        QCOMPARE(m_opened.size(), std::size_t(1));
    }

    // Closing a window whose result was never saved as a log offers to save it; Yes writes the log the user
    // names, which loads again. A result whose log is saved closes without asking.
    void closingOffersToSaveTheLogOnce() {
        const std::string log = test::makeTempDir() + "/on close.SLV";
        {
            OpenWindow open(SearchMode::Basic, {demo("card.img")});
            open.select(open.tree().node(open.firstDisk()).children.at(0));
            open.scan();
            open.prompter.clear();
            open.prompter.answer({true});
            chooseFile(open.window.get(), QString::fromStdString(log));
            QSignalSpy finished(open.window.get(), &QDialog::finished);
            open.window->reject();
            QCOMPARE(finished.count(), 1);
            QCOMPARE(open.prompter.messages(), (std::vector<std::string>{kSaveLogOnClose, kLogSavedMessage}));
        }
        OpenWindow later(SearchMode::Basic, {demo("card.img")});
        QSignalSpy shown(later.window.get(), &FolderSearchWindow::resultShown);
        chooseFile(later.window.get(), QString::fromStdString(log));
        later.window->loadLogButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() == 1, test::kGuiPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!later.window->working(), test::kGuiPatienceMs);
        later.prompter.clear();
        later.window->reject();
        QVERIFY(later.prompter.messages().empty());
    }

    // A Deep Search log chosen in the Basic Search window: Yes to the question, and the Deep Search window
    // opens in its place and shows the log's result without asking for the file again.
    void aDeepLogInTheBasicWindowIsHandedToTheDeepWindow() {
        const std::string log = test::makeTempDir() + "/deep.SLV";
        const auto run = test::runSalvora({"--no-devices", "--image", demo("wiped.img"), "deep", "disk0",
                                           "--fs", "FAT32", "--save-log", log});
        QCOMPARE(run.exitCode, 0);
        Session session;
        session.sources.diskImages = {demo("wiped.img")};
        test::ScriptedPrompter prompter;
        COrvaneDlg dialog(session, prompter);
        dialog.setTemporaryFolder(test::makeTempDir());
        dialog.show();
        std::vector<QString> titles;
        std::vector<std::string> loaded;
        connect(&dialog, &COrvaneDlg::modeWindowOpened, this, [&](ModeWindow* window) {
            titles.push_back(window->windowTitle());
            auto* search = qobject_cast<FolderSearchWindow*>(window);
            if (titles.size() == 1) {
                prompter.answer({true}); // switch to Deep Search
                auto* timer = new QTimer(search);
                connect(timer, &QTimer::timeout, search, [timer, search, log] {
                    if (search->partitionSearchRunning())
                        return;
                    timer->stop();
                    chooseFile(search, QString::fromStdString(log));
                    search->loadLogButton()->click();
                });
                timer->start(20);
                return;
            }
            // Root is listed once the result is shown; the window closes after that listing.
            connect(search, &FolderSearchWindow::resultShown, search,
                    [&] { loaded = outline(session.folders); });
            connect(search, &FolderSearchWindow::listingShown, search,
                    [search] { QTimer::singleShot(0, search, [search] { search->reject(); }); });
        });
        dialog.goMode(SearchMode::Basic);
        QTRY_VERIFY_WITH_TIMEOUT(titles.size() == 2 && !dialog.state().modeWindowOpen, test::kGuiPatienceMs);
        QCOMPARE(titles, (std::vector<QString>{"Quillwort Salvora - Basic Search",
                                               "Quillwort Salvora - Deep Search"}));
        QVERIFY(prompter.said(kSwitchToDeepQuestion));
        QVERIFY(prompter.said(kLogLoadedMessage));
        QVERIFY(std::find(loaded.begin(), loaded.end(), " DCIM") != loaded.end());
        QVERIFY(session.log.pendingLogPath.empty());
    }

    // A deep scan of a card copied into a large sparse disk: while it runs every command that would disturb
    // it refuses (Save Log as for any result without items yet), and Stop keeps what was found.
    void stopDuringAScanKeepsWhatWasFoundAndEverythingElseRefuses() {
        const std::string big = test::makeTempDir() + "/big.img";
        QCOMPARE(test::runShell("truncate -s 16G '" + big + "' && dd if='" + demo("wiped.img") + "' of='" +
                                big + "' conv=notrunc status=none"),
                 0);
        OpenWindow open(SearchMode::Deep, {big});
        FolderSearchWindow& window = *open.window;
        open.select(open.firstDisk());
        window.fileSystemBox()->setCurrentText("FAT32");
        open.prompter.clear();
        quint64 furthest = 0;
        connect(&window.progressPanel()->sink(), &QtProgress::positionChanged, &window,
                [&furthest](quint64 position) { furthest = std::max(furthest, position); });
        QSignalSpy shown(&window, &FolderSearchWindow::resultShown);
        window.nextButton()->click();
        QVERIFY(window.state().busy.scan);
        QVERIFY(window.stopButton()->isVisible());

        window.saveButton()->click();
        window.backButton()->click();
        window.refreshButton()->click();
        window.loadLogButton()->click();
        window.saveLogButton()->click();
        window.nextButton()->click();
        QCOMPARE(open.prompter.messages(),
                 (std::vector<std::string>{kSaveWhileScanningMessage, kBackWhileScanningMessage,
                                           kRefreshRefused, kLoadLogWhileScanning, kSaveLogNeedsScan}));

        // Past the card's sectors, then Stop.
        QTRY_VERIFY_WITH_TIMEOUT(furthest > 64 * 2048, test::kGuiPatienceMs);
        QVERIFY(window.state().busy.scan);
        window.stopButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() == 1, test::kGuiPatienceMs);
        QVERIFY(window.scanStopped());
        std::vector<std::string> folders = outline(open.session.folders);
        QVERIFY(std::find(folders.begin(), folders.end(), " DCIM") != folders.end());
    }

    void aDestinationThatFillsUpStopsTheSaveWithTheMessage() {
        const std::string tiny = test::makeTempDir();
        if (::mount("tmpfs", tiny.c_str(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("cannot mount a small tmpfs here");
        {
            OpenWindow open(SearchMode::Basic, {demo("card.img")});
            open.select(open.tree().node(open.firstDisk()).children.at(0));
            open.scan();
            open.tickRoot();
            open.save(tiny);
            QVERIFY(open.window->lastSave().stopped);
            QVERIFY(open.window->lastSave().filesWritten < open.window->lastSave().totals.files);
            QCOMPARE(open.prompter.messages(), std::vector<std::string>{kDestinationFullMessage});
        }
        ::umount(tiny.c_str());
    }

    // A volume with no file system to read: the selection message first, then a scan that finds nothing
    // says so once, and its result can neither be saved nor logged.
    void aScanThatFindsNothingSaysSoOnce() {
        const std::string blank = test::makeTempDir() + "/blank.img";
        QCOMPARE(test::runShell("truncate -s 4M '" + blank + "'"), 0);
        OpenWindow open(SearchMode::Basic, {}, {blank});
        FolderSearchWindow& window = *open.window;
        open.select(window.page().roots().physical);
        window.nextButton()->click();
        QCOMPARE(open.prompter.messages(), std::vector<std::string>{kSelectDriveFirstMessage});

        int shownTimes = 0;
        auto* answerer = new QTimer(&window);
        connect(answerer, &QTimer::timeout, &window, [&shownTimes] {
            if (auto* message = qobject_cast<CMsgStand*>(QApplication::activeModalWidget())) {
                ++shownTimes;
                message->okButton()->click();
            }
        });
        answerer->start(20);
        open.select(open.tree().node(window.page().roots().logical).children.at(0));
        open.scan();
        QTRY_COMPARE_WITH_TIMEOUT(shownTimes, 1, test::kGuiPatienceMs);
        QSignalSpy listed(&window, &FolderSearchWindow::listingShown);
        window.folderTree()->setCurrentIndex({});
        window.folderTree()->setCurrentIndex(window.folderModel()->rootIndex());
        QTRY_COMPARE_WITH_TIMEOUT(listed.count(), 1, test::kGuiPatienceMs);
        QTest::qWait(100);
        QCOMPARE(shownTimes, 1);
        open.prompter.clear();
        window.saveLogButton()->click();
        window.saveButton()->click();
        QCOMPARE(open.prompter.messages(),
                 (std::vector<std::string>{kSaveLogNeedsScan, kNothingTickedMessage}));
    }
};

QTEST_MAIN(SearchWindowTest)
#include "search_window_test.moc"
