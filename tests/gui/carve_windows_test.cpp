// SPDX-License-Identifier: GPL-3.0-or-later
// Photo, Signature and Video Search as a user drives them, offscreen: the thumbnails, their list and the
// windows. Message boxes go through a scripted prompter.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "app/main_window_logic.h"
#include "app/thumbnail_layout.h"
#include "cli/run_cli.h"
#include "gui/file_icons.h"
#include "gui/look.h"
#include "gui/photo_search_window.h"
#include "gui/progress_panel.h"
#include "gui/sector_range_box.h"
#include "gui/sortable_lists.h"
#include "gui/thumbnail_list.h"
#include "gui/thumbnails.h"
#include "gui/tree_class.h"
#include "gui/type_search_window.h"
#include "patience.h"
#include "support/fixtures.h"
#include "support/scripted_prompter.h"
#include "support/test_media.h"

using namespace salvora;
using namespace salvora::gui;

namespace {

QString picture(const char* name) {
    return QString::fromStdString(test::fixturePath(std::string("thumbnails/") + name));
}

// A colour near another (JPEG moves colours a little).
bool near(QRgb a, QColor b) {
    const QColor c(a);
    return std::abs(c.red() - b.red()) < 24 && std::abs(c.green() - b.green()) < 24 &&
           std::abs(c.blue() - b.blue()) < 24;
}

struct NoDialogs : DeviceDialogs {
    bool runNoDevice(const std::function<bool()>&) override { return false; }
    bool confirmWholeMediumScan() override { return false; }
};

struct RecordingOpener : DesktopOpener {
    std::vector<std::string> opened;
    bool openWithDefaultApplication(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    void chooseApplication(const std::string&) override {}
};

// The files below a folder, by their path relative to it, with their contents.
std::map<std::string, std::string> filesBelow(const std::string& root) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(root))
        return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), root).string()] = test::readWholeFile(entry.path());
    return files;
}

// What a carving window is given by the main window, scripted.
struct Harness {
    Session session;
    test::ScriptedPrompter prompter;
    NoDialogs dialogs;
    RecordingOpener opener;
    SystemIcons icons;
    std::string out = test::makeTempDir();
};

// The card at IMAGE as disk 0, its reads from the third chunk on waiting until the test lets them go.
// Whatever fails in the test, the scan is let go when this goes, before the window waits for it.
struct HeldCard {
    HeldCard(Session& session, const std::string& image)
        : medium(std::make_shared<test::HeldMedium>(std::make_shared<FileMedium>(image), 2 * 262144)) {
        session.devices.setPhysicalDisk(0, medium);
    }
    ~HeldCard() { medium->release(); }
    HeldCard(const HeldCard&) = delete;
    HeldCard& operator=(const HeldCard&) = delete;
    std::shared_ptr<test::HeldMedium> medium;
};

// Opens the window over image and waits for its drive tree.
void openOn(ModeWindow& window, Session& session, const std::string& image) {
    session.sources.diskImages = {image};
    window.show();
    // Keyboard shortcuts reach the active window only.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, test::kGuiPatienceMs));
    QTRY_VERIFY_WITH_TIMEOUT(window.driveTree()->topLevelItemCount() > 0, test::kGuiPatienceMs);
}

// Selects the image's whole disk in the drive tree, as a click would.
void selectDisk(ModeWindow& window) {
    const DriveTreePage& page = window.page();
    const NodeId disk = page.tree().node(page.roots().physical).children.at(0);
    window.driveTree()->setCurrentItem(window.itemOf(disk));
}

// Opens the window over image, selects its whole disk and goes on to the options page.
void openOptionsPage(CarveSearchWindow& window, Session& session, const std::string& image) {
    openOn(window, session, image);
    selectDisk(window);
    window.nextButton()->click();
}

// Starts the scan from the options page, into folder.
void startScanInto(CarveSearchWindow& window, const std::string& folder) {
    window.destinationEdit()->setText(QString::fromStdString(folder));
    window.nextButton()->click();
}

} // namespace

class CarveWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { prepareIconTheme(); }

    // The canvas rule on real pictures: the picture where the rule puts it, white around it.
    void picturesKeepTheirShapeInTheCanvas() {
        struct Case {
            const char* name;
            QColor colour;
            QRect drawn;
        };
        const Case cases[] = {
            {"wide.jpg", QColor(255, 0, 0), QRect(0, 25, 100, 50)},
            {"tall.jpg", QColor(0, 0, 255), QRect(25, 0, 50, 100)},
            {"square.jpg", QColor(0, 255, 0), QRect(0, 0, 100, 100)},
        };
        for (const Case& c : cases) {
            const Thumbnail thumbnail = thumbnailOfFile(picture(c.name));
            QVERIFY2(!thumbnail.placeholder, c.name);
            QCOMPARE(thumbnail.image.size(), QSize(100, 100));
            for (int y = 0; y < 100; y += 3)
                for (int x = 0; x < 100; x += 3) {
                    const QRect inner = c.drawn.adjusted(2, 2, -2, -2);
                    const QRect outer = c.drawn.adjusted(-2, -2, 2, 2);
                    if (inner.contains(x, y))
                        QVERIFY2(near(thumbnail.image.pixel(x, y), c.colour),
                                 qPrintable(QString("%1 at %2,%3").arg(c.name).arg(x).arg(y)));
                    else if (!outer.contains(x, y))
                        QVERIFY2(near(thumbnail.image.pixel(x, y), Qt::white),
                                 qPrintable(QString("%1 at %2,%3").arg(c.name).arg(x).arg(y)));
                }
        }
    }

    // A picture cut inside its headers gets the placeholder; one cut halfway through its data is still
    // shown (its top part); a missing file gets the placeholder too.
    void damagedPicturesGetThePlaceholder() {
        const QImage placeholder = placeholderPicture()
                                       .scaled(100, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                       .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(placeholderPicture().size(), QSize(199, 151));
        for (const char* name : {"cut-header.jpg", "no-such-picture.jpg"}) {
            const Thumbnail thumbnail = thumbnailOfFile(picture(name));
            QVERIFY2(thumbnail.placeholder, name);
            QCOMPARE(thumbnail.image, placeholder);
        }
        const Thumbnail cut = thumbnailOfFile(picture("cut-data.jpg"));
        QVERIFY(!cut.placeholder);
        QVERIFY(cut.image != placeholder);
    }

    // A camera picture is drawn from the preview in its Exif segment: the thumbnail is the preview's.
    void aCameraPictureIsDrawnFromItsExifPreview() {
        QImage preview(picture("exif-intel.preview.jpg"));
        QVERIFY(!preview.isNull());
        const Thumbnail thumbnail = thumbnailOfFile(picture("exif-intel.jpg"));
        QVERIFY(!thumbnail.placeholder);
        QCOMPARE(thumbnail.image, canvasThumbnail(preview, QSize(640, 480)));
    }

    // 2001 pictures through the decoder and into the list: each takes its place as it is queued, and the
    // 2001st is the only one left, at the grid's first place, drawn, with the note due. Thumbnails of the
    // cleared page that arrive late change nothing.
    void theTwoThousandAndFirstThumbnailStandsAloneAtTheFirstPlace() {
        const QString tiny = picture("square.jpg");
        ThumbnailDecoder decoder(3);
        CThumbsListCtrl list;
        list.resize(760, 500);
        list.show();
        QSignalSpy cleared(&list, &CThumbsListCtrl::clearedForSize);
        connect(&decoder, &ThumbnailDecoder::pictureQueued, &list,
                [&](quint64 n, const QString& name, const QString& path) { list.addPicture(n, name, path); });
        connect(&decoder, &ThumbnailDecoder::thumbnailReady, &list,
                [&](quint64 n, const QImage& image, bool) { list.setThumbnail(n, image); });
        for (int n = 1; n <= 2001; ++n)
            decoder.enqueue(QString("GNDR%1.jpg").arg(n, 5, 10, QChar('0')), tiny);
        QTRY_VERIFY_WITH_TIMEOUT(decoder.backlog() == 0, test::kGuiPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(list.thumbnails()->rowCount(), 1, test::kGuiPatienceMs);
        const QModelIndex only = list.thumbnails()->index(0);
        QCOMPARE(only.data().toString(), QString("GNDR02001.jpg"));
        QTRY_VERIFY_WITH_TIMEOUT(!only.data(Qt::DecorationRole).value<QPixmap>().isNull(),
                                 test::kGuiPatienceMs);
        QCOMPARE(list.itemRect(0).topLeft(), QPoint(35, 35));
        QVERIFY(list.clearedOnce());
        QCOMPARE(cleared.count(), 1);
        list.setThumbnail(5, placeholderPicture()); // a late one of the cleared page
        QCOMPARE(list.thumbnails()->rowCount(), 1);

        // Back: a fresh list, numbered from the start again.
        decoder.reset();
        list.clearThumbnails();
        QCOMPARE(list.thumbnails()->rowCount(), 0);
        QVERIFY(!list.clearedOnce());
    }

    // Behind the scan, the pictures on screen are decoded first, then the newest; pictures of a page the list
    // has already left are not decoded at all.
    void decodingBehindTheScanDrawsWhatIsOnScreenFirst() {
        const QString tiny = picture("square.jpg");
        ThumbnailDecoder decoder(1);
        std::vector<quint64> order;
        connect(&decoder, &ThumbnailDecoder::thumbnailReady, this,
                [&](quint64 n, const QImage&, bool) { order.push_back(n); });
        // The one thread is held reading picture 0, a pipe, while the rest are queued.
        QTemporaryDir folder;
        const QString fifo = folder.filePath("held.jpg");
        QVERIFY(mkfifo(qPrintable(fifo), 0600) == 0);
        decoder.enqueue("held.jpg", fifo);
        // Opening the pipe for writing succeeds once the thread has opened it for reading.
        // (Opened once: the wait evaluates its condition again when it is met, and a second writer left open
        // would keep the thread from ever seeing the pipe end.)
        int writer = -1;
        const auto writerOpened = [&] {
            if (writer < 0)
                writer = ::open(qPrintable(fifo), O_WRONLY | O_NONBLOCK);
            return writer >= 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(writerOpened(), test::kGuiPatienceMs);
        for (int n = 1; n <= 2009; ++n)
            decoder.enqueue(QString("GNDR%1.jpg").arg(n), tiny);
        decoder.preferPictures(2003, 2005);
        ::close(writer); // picture 0 ends there, undecodable
        QTRY_VERIFY_WITH_TIMEOUT(decoder.backlog() == 0, test::kGuiPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), std::size_t{1 + 10}, test::kGuiPatienceMs);
        QCOMPARE(std::vector<quint64>(order.begin() + 1, order.begin() + 4),
                 (std::vector<quint64>{2005, 2004, 2003}));
        QCOMPARE(order[4], quint64(2009));
    }

    // The grid places, and the keyboard: arrows move between thumbnails, Return asks to open one.
    void thumbnailsSitOnTheGridAndOpenByKeyboard() {
        CThumbsListCtrl list;
        list.resize(760, 400);
        list.show();
        for (int n = 0; n < 7; ++n)
            list.addPicture(n, QString("GNDR%1.jpg").arg(n + 1), QString("/cards/%1.jpg").arg(n + 1));
        const int xs[] = {35, 170, 305, 440, 575};
        for (int n = 0; n < 5; ++n)
            QCOMPARE(list.itemRect(n).topLeft(), QPoint(xs[n], 35));
        QCOMPARE(list.itemRect(5).topLeft(), QPoint(35, 170));
        QCOMPARE(list.indexAt(QPoint(180, 180)).row(), 6);
        QVERIFY(!list.indexAt(QPoint(10, 10)).isValid());

        QSignalSpy open(&list, &CThumbsListCtrl::openRequested);
        list.setFocus();
        list.setCurrentIndex(list.thumbnails()->index(0));
        QTest::keyClick(&list, Qt::Key_Right);
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(list.currentIndex().row(), 6);
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.first().first().toString(), QString("/cards/7.jpg"));
        // A real double-click: press and release, then the second press that the system reports as double.
        const QPoint third = list.visualRect(list.thumbnails()->index(2)).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, third);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, third);
        QCOMPARE(open.count(), 2);
        QCOMPARE(open.last().first().toString(), QString("/cards/3.jpg"));
    }

    void photoSearchCarvesTheCardAsTheCommandLineDoes_data() {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("endSector");
        QTest::addColumn<int>("pictures");
        QTest::newRow("camera card") << QString::fromStdString(test::fixturePath("carving/card.img"))
                                     << QString("98303") << 8;
        // Eight camera pictures, two of them deleted, and a PNG map.
        QTest::newRow("demo card") << QString::fromStdString(test::fixturePath("demo/card.img"))
                                   << QString("131071") << 9;
    }

    // Photo Search of a card by keyboard alone: the drive tree has the focus, Return is Next, the destination
    // field has the focus on the options page and Return there starts the scan. The files are those the
    // command line carves, byte for byte, and every picture has its thumbnail.
    void photoSearchCarvesTheCardAsTheCommandLineDoes() {
        QFETCH(QString, image);
        QFETCH(QString, endSector);
        QFETCH(int, pictures);
        Harness h;
        PhotoSearchWindow window(h.session, h.prompter, h.dialogs, h.opener, SALVORA_DATA_DIR);
        openOn(window, h.session, image.toStdString());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.driveTree()));
        selectDisk(window);
        QCOMPARE(window.rangeBox()->startText(), QString("0"));
        QCOMPARE(window.rangeBox()->endText(), endSector);
        QTest::keyClick(window.driveTree(), Qt::Key_Return);
        QCOMPARE(window.state().step(), CarveWindowState::Step::Options);
        QCOMPARE(window.summaryList()->topLevelItemCount(), 3);
        QCOMPARE(window.summaryList()->topLevelItem(0)->text(1), QString("Photo Search"));
        QVERIFY(window.thoroughBox()->isChecked());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.destinationEdit()));

        QSignalSpy finished(&window, &CarveSearchWindow::scanFinished);
        QTest::keyClicks(window.destinationEdit(), QString::fromStdString(h.out + "/gui"));
        QTest::keyClick(window.destinationEdit(), Qt::Key_Return);
        QCOMPARE(window.state().step(), CarveWindowState::Step::Scanning);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, test::kGuiPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.thumbnailsCaughtUp(), test::kGuiPatienceMs);
        QVERIFY(window.openFolderButton()->isVisible());
        QVERIFY(!window.stopButton()->isVisible());
        QCOMPARE(window.findChild<QLabel*>("helpLine")->text(), QString(kCarveScanEndedText));
        // The sector reached, then what it counts: each said once.
        const ProgressPanel& panel = *window.progressPanel();
        QCOMPARE(panel.positionLabel()->text() + " " + panel.totalLabel()->text(),
                 endSector + " sectors scanned of total " + endSector);

        const auto cli = test::runSalvora(
            {"--no-devices", "--image", image.toStdString(), "photo", "disk0", "--out", h.out + "/cli"});
        QCOMPARE(cli.exitCode, 0);
        const auto carved = filesBelow(h.out + "/gui/Quillwort Salvora");
        QCOMPARE(carved.size(), std::size_t(pictures));
        QVERIFY(carved == filesBelow(h.out + "/cli/Quillwort Salvora"));
        const ThumbnailModel* thumbnails = window.thumbnailList()->thumbnails();
        QCOMPARE(thumbnails->rowCount(), pictures);
        for (int row = 0; row < thumbnails->rowCount(); ++row)
            QVERIFY(!thumbnails->index(row).data(Qt::DecorationRole).value<QPixmap>().isNull());
        QCOMPARE(window.lastScan().filesStored, carved.size());

        // Return on a thumbnail opens its picture; "Open Containing Folder" the mode's folder.
        CThumbsListCtrl* list = window.thumbnailList();
        list->setFocus();
        list->setCurrentIndex(list->thumbnails()->index(0));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(h.opener.opened.size(), 1u);
        QVERIFY(std::filesystem::is_regular_file(h.opener.opened[0]));
        QVERIFY(h.opener.opened[0].ends_with("GNDR00001.JPG"));
        window.openFolderButton()->click();
        QCOMPARE(h.opener.opened.back(), h.out + "/gui/Quillwort Salvora/Photo Search");
        QVERIFY(h.prompter.messages().empty());
    }

    // Every refusal of the drive and options pages, in its order, leaves the page as it was.
    void thePagesRefuseWithTheirMessages() {
        Harness h;
        PhotoSearchWindow window(h.session, h.prompter, h.dialogs, h.opener, SALVORA_DATA_DIR);
        openOn(window, h.session, test::fixturePath("carving/card.img"));
        window.driveTree()->setCurrentItem(window.itemOf(window.page().roots().physical));
        window.nextButton()->click();
        selectDisk(window);
        window.rangeBox()->startEdit()->clear();
        window.nextButton()->click();
        window.rangeBox()->setFields("0", "100", "100", "98303");
        window.nextButton()->click();
        window.rangeBox()->setFields("0", "100", "0", "98303");
        window.nextButton()->click();
        QCOMPARE(window.state().step(), CarveWindowState::Step::Drive);
        QCOMPARE(h.prompter.messages(),
                 (std::vector<std::string>{kSelectDriveFirstMessage, kEnterStartSectorMessage,
                                           kEndSectorMessage, kEndSectorMessage}));

        window.rangeBox()->setFields("0", "100", "4196", "98303");
        window.nextButton()->click();
        QCOMPARE(window.summaryList()->topLevelItem(1)->text(1), QString("100"));
        window.nextButton()->click(); // no destination
        QCOMPARE(h.prompter.messages().back(), std::string(kChooseDestinationMessage));
        QCOMPARE(window.state().step(), CarveWindowState::Step::Options);
    }

    // Back walks the pages and closes the window from the drive page without a question; the close box asks
    // whether to leave the program, and leaves it only on Yes.
    void backWalksThePagesAndTheCloseBoxAsks() {
        Harness h;
        PhotoSearchWindow window(h.session, h.prompter, h.dialogs, h.opener, SALVORA_DATA_DIR);
        QSignalSpy exit(&window, &CarveSearchWindow::exitRequested);
        QSignalSpy finished(&window, &CarveSearchWindow::scanFinished);
        openOptionsPage(window, h.session, test::fixturePath("carving/card.img"));
        startScanInto(window, h.out);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, test::kGuiPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.thumbnailsCaughtUp(), test::kGuiPatienceMs);
        QVERIFY(window.thumbnailList()->thumbnails()->rowCount() > 0);

        window.close(); // asked, and answered No
        QVERIFY(window.isVisible());
        QCOMPARE(h.prompter.messages(), std::vector<std::string>{kExitQuestion});

        window.backButton()->click();
        QCOMPARE(window.state().step(), CarveWindowState::Step::Options);
        QCOMPARE(window.thumbnailList()->thumbnails()->rowCount(), 0);
        QCOMPARE(window.destinationEdit()->text(), QString::fromStdString(h.out));
        window.backButton()->click();
        QCOMPARE(window.state().step(), CarveWindowState::Step::Drive);
        QCOMPARE(window.summaryList()->topLevelItemCount(), 0);
        QVERIFY(window.page().selectedNode() != kNoNode);
        window.backButton()->click();
        QVERIFY(!window.isVisible());
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QCOMPARE(exit.count(), 0);
        QCOMPARE(h.prompter.messages().size(), 1u);

        h.prompter.answer({true});
        window.show();
        window.close();
        QCOMPARE(exit.count(), 1);
    }

    // A card of 2001 pictures: every one is saved, and the 2001st stands alone at the first place of the
    // list, with the note telling why.
    void theTwoThousandAndFirstPictureStartsTheListAgain() {
        Harness h;
        PhotoSearchWindow window(h.session, h.prompter, h.dialogs, h.opener, SALVORA_DATA_DIR);
        QSignalSpy finished(&window, &CarveSearchWindow::scanFinished);
        openOptionsPage(window, h.session, test::fixturePath("thumbnails/many-pictures.img"));
        window.thoroughBox()->setChecked(false);
        startScanInto(window, h.out);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, test::kGuiPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.thumbnailsCaughtUp(), test::kGuiPatienceMs);
        const auto carved = filesBelow(h.out + "/Quillwort Salvora/Photo Search/General");
        QCOMPARE(carved.size(), std::size_t{2001});
        QVERIFY(carved.count("JPG/GNDR02001.JPG"));
        const ThumbnailModel* thumbnails = window.thumbnailList()->thumbnails();
        QCOMPARE(thumbnails->rowCount(), 1);
        QCOMPARE(thumbnails->index(0).data().toString(), QString("GNDR02001.JPG"));
        QCOMPARE(window.thumbnailList()->itemRect(0).topLeft(), QPoint(35, 35));
        QVERIFY(window.clearingNoteLabel()->isVisible());
        QCOMPARE(window.clearingNoteLabel()->text(), QString::fromStdString(clearingNote(CarveMode::Photo)));
    }

    // Stop while the scan is held mid-card: the scan ends at once, everything carved so far is on disk and
    // shown, and the window offers the folder.
    void stopEndsTheScanKeepingWhatWasCarved() {
        Harness h;
        PhotoSearchWindow window(h.session, h.prompter, h.dialogs, h.opener, SALVORA_DATA_DIR);
        QSignalSpy finished(&window, &CarveSearchWindow::scanFinished);
        const std::string image = test::fixturePath("thumbnails/many-pictures.img");
        openOptionsPage(window, h.session, image);
        const HeldCard card(h.session, image);
        test::HeldMedium* held = card.medium.get();
        startScanInto(window, h.out);
        QTRY_VERIFY_WITH_TIMEOUT(held->reached(), test::kGuiPatienceMs);
        QVERIFY(window.stopButton()->isVisible());
        QTest::keyClick(&window, Qt::Key_T, Qt::AltModifier); // S&top, which clicks a moment later
        QTRY_VERIFY_WITH_TIMEOUT(!window.stopButton()->isEnabled(), test::kGuiPatienceMs);
        QVERIFY(!window.stopButton()->isEnabled());
        held->release();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, test::kGuiPatienceMs);
        QVERIFY(window.lastScan().stopped);
        QTRY_VERIFY_WITH_TIMEOUT(window.thumbnailsCaughtUp(), test::kGuiPatienceMs);
        const auto carved = filesBelow(h.out + "/Quillwort Salvora/Photo Search");
        QVERIFY(carved.size() >= 256 && carved.size() < 2001);
        QVERIFY(!std::filesystem::exists(h.out + "/Quillwort Salvora/Photo Search/Omitted"));
        QCOMPARE(window.thumbnailList()->thumbnails()->rowCount(), static_cast<int>(carved.size()));
        QVERIFY(window.openFolderButton()->isVisible());
    }

    // A window that goes while its scan runs ends the scan first: the scan's hooks never reach a window
    // that is gone, and what was carved until then is on disk.
    void aWindowThatGoesMidScanEndsTheScanFirst() {
        Harness h;
        const std::string image = test::fixturePath("thumbnails/many-pictures.img");
        auto window =
            std::make_unique<PhotoSearchWindow>(h.session, h.prompter, h.dialogs, h.opener, SALVORA_DATA_DIR);
        openOptionsPage(*window, h.session, image);
        const HeldCard card(h.session, image);
        test::HeldMedium* held = card.medium.get();
        startScanInto(*window, h.out);
        QTRY_VERIFY_WITH_TIMEOUT(held->reached(), test::kGuiPatienceMs);
        held->release(); // the scan goes on carving while the window goes
        window.reset();
        const auto carved = filesBelow(h.out + "/Quillwort Salvora/Photo Search");
        QVERIFY(carved.size() >= 256 && carved.size() < 2001);
    }

    // A card that goes away: the window asks (here: "Cancel Searching") and the scan ends stopped.
    void aRemovedCardIsAskedAbout() {
        Harness h;
        PhotoSearchWindow window(h.session, h.prompter, h.dialogs, h.opener, SALVORA_DATA_DIR);
        QSignalSpy finished(&window, &CarveSearchWindow::scanFinished);
        const std::string image = test::fixturePath("thumbnails/many-pictures.img");
        openOptionsPage(window, h.session, image);
        auto faulty = std::make_shared<test::FaultyMedium>(std::make_shared<FileMedium>(image));
        faulty->remove();
        h.session.devices.setPhysicalDisk(0, faulty);
        startScanInto(window, h.out);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, test::kGuiPatienceMs);
        QCOMPARE(h.prompter.mediumQuestions(), 1);
        QVERIFY(window.lastScan().stopped);
        QVERIFY(window.openFolderButton()->isVisible());
    }

    // Signature Search with JPG and PNG ticked: only those are carved, counted per type and listed with
    // their icons, the same files as the command line's; nothing ticked is refused.
    void signatureSearchOfTwoTypes() {
        Harness h;
        TypeSearchWindow window(h.session, CarveMode::Signature, h.prompter, h.dialogs, h.opener, h.icons,
                                SALVORA_DATA_DIR);
        QSignalSpy finished(&window, &CarveSearchWindow::scanFinished);
        openOn(window, h.session, test::fixturePath("carving/card.img"));
        selectDisk(window);
        QTest::keyClick(window.driveTree(), Qt::Key_Return);
        QTreeWidget* chooser = window.typeChooser();
        QVERIFY(chooser->topLevelItemCount() > 2);
        QTest::keyClick(&window, Qt::Key_U, Qt::AltModifier); // &Uncheck All, which clicks a moment later
        QTRY_COMPARE_WITH_TIMEOUT(chooser->topLevelItem(0)->checkState(0), Qt::Unchecked,
                                  test::kGuiPatienceMs);
        for (const TypeChooserRow& row : h.session.carving.typeChooser.rows)
            QVERIFY(!row.checked);
        startScanInto(window, h.out + "/gui");
        QCOMPARE(h.prompter.messages(), std::vector<std::string>{kNoTypeCheckedMessage});
        QCOMPARE(window.state().step(), CarveWindowState::Step::Options);
        for (int i = 0; i < chooser->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = chooser->topLevelItem(i);
            if (item->text(0) == "JPG" || item->text(0) == "PNG")
                item->setCheckState(0, Qt::Checked);
        }
        window.nextButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, test::kGuiPatienceMs);

        const auto cli =
            test::runSalvora({"--no-devices", "--image", test::fixturePath("carving/card.img"), "signature",
                              "disk0", "--types", "JPG,PNG", "--out", h.out + "/cli"});
        QCOMPARE(cli.exitCode, 0);
        const auto carved = filesBelow(h.out + "/gui/Quillwort Salvora");
        QVERIFY(carved == filesBelow(h.out + "/cli/Quillwort Salvora"));
        std::map<std::string, int> perType;
        for (const auto& [path, bytes] : carved) {
            const auto type = std::filesystem::path(path).parent_path().filename().string();
            QVERIFY2(type == "JPG" || type == "PNG", path.c_str());
            ++perType[type];
        }
        QCOMPARE(perType["JPG"], 3);
        QCOMPARE(perType["PNG"], 1);
        CHideColumn* results = window.typeResults();
        QCOMPARE(results->topLevelItemCount(), 2);
        QCOMPARE(results->topLevelItem(0)->text(0), QString("JPG"));
        QCOMPARE(results->topLevelItem(0)->text(1), QString("3"));
        QCOMPARE(results->topLevelItem(1)->text(1), QString("1"));
        QVERIFY(results->isColumnHidden(2) && results->isColumnHidden(7));
        QCOMPARE(window.recoveredModel()->rowCount(), 4);
        QVERIFY(!window.recoveredModel()->index(0).data(Qt::DecorationRole).value<QIcon>().isNull());

        QListView* files = window.recoveredFiles();
        files->setFocus();
        files->setCurrentIndex(window.recoveredModel()->index(1));
        QTest::keyClick(files, Qt::Key_Return);
        QCOMPARE(h.opener.opened.size(), 1u);
        QVERIFY(std::filesystem::is_regular_file(h.opener.opened[0]));
    }

    // A card of 2001 pictures in Signature Search: the 2001st file is the only one listed, with the note,
    // the count of its type goes on past 2000, and it opens from where it was saved.
    void theTwoThousandAndFirstFileStartsTheRecoveredListAgain() {
        Harness h;
        TypeSearchWindow window(h.session, CarveMode::Signature, h.prompter, h.dialogs, h.opener, h.icons,
                                SALVORA_DATA_DIR);
        QSignalSpy finished(&window, &CarveSearchWindow::scanFinished);
        openOptionsPage(window, h.session, test::fixturePath("thumbnails/many-pictures.img"));
        window.checkAll(false);
        QTreeWidget* chooser = window.typeChooser();
        for (int i = 0; i < chooser->topLevelItemCount(); ++i)
            if (chooser->topLevelItem(i)->text(0) == "JPG")
                chooser->topLevelItem(i)->setCheckState(0, Qt::Checked);
        startScanInto(window, h.out);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, test::kGuiPatienceMs);

        QCOMPARE(window.typeResults()->topLevelItem(0)->text(1), QString("2001"));
        QCOMPARE(window.recoveredModel()->rowCount(), 1);
        QCOMPARE(window.recoveredModel()->index(0).data().toString(), QString("JPG02001.JPG"));
        QVERIFY(window.clearingNoteLabel()->isVisible());
        QCOMPARE(window.clearingNoteLabel()->text(),
                 QString::fromStdString(clearingNote(CarveMode::Signature)));
        QListView* files = window.recoveredFiles();
        files->setFocus();
        files->setCurrentIndex(window.recoveredModel()->index(0));
        QTest::keyClick(files, Qt::Key_Return);
        QCOMPARE(
            h.opener.opened,
            std::vector<std::string>{h.out + "/Quillwort Salvora/Signature Search/General/JPG/JPG02001.JPG"});
    }

    // Video Search is Signature Search over the video files, with its own note and a wider count column.
    void videoSearchHasItsOwnNoteAndColumn() {
        Harness h;
        TypeSearchWindow window(h.session, CarveMode::Video, h.prompter, h.dialogs, h.opener, h.icons,
                                SALVORA_DATA_DIR);
        QCOMPARE(window.windowTitle(), QString("Quillwort Salvora - Video Search"));
        QCOMPARE(window.typeResults()->columnWidth(1), 120);
        QVERIFY(window.clearingNoteLabel()->text().endsWith("2000 videos."));
    }

    // The controls that carry behaviour have their names and mnemonics.
    void buttonsCarryMnemonicsAndNames() {
        Harness h;
        TypeSearchWindow window(h.session, CarveMode::Signature, h.prompter, h.dialogs, h.opener, h.icons,
                                SALVORA_DATA_DIR);
        const std::pair<const char*, const char*> buttons[] = {
            {"nextButton", "&Next"},
            {"backButton", "&Back"},
            {"stopButton", "S&top"},
            {"browseButton", "&Browse"},
            {"checkAllButton", "Check &All"},
            {"uncheckAllButton", "&Uncheck All"},
            {"openFolderButton", "&Open Containing Folder"}};
        for (const auto& [name, text] : buttons) {
            auto* button = window.findChild<QPushButton*>(name);
            QVERIFY2(button, name);
            QCOMPARE(button->text(), QString(text));
        }
        for (const char* name : {"typeChooser", "typeResults", "recoveredFiles", "destinationEdit"})
            QVERIFY2(window.findChild<QWidget*>(name), name);
        Harness p;
        PhotoSearchWindow photo(p.session, p.prompter, p.dialogs, p.opener, SALVORA_DATA_DIR);
        QVERIFY(photo.findChild<QWidget*>("thumbnailList"));
    }

    // "&Back" and "&Browse" share Alt+B on the options page: each press moves the focus to the other one
    // without pressing it, and Space presses the one that has the focus.
    void altBReachesBothBackAndBrowse() {
        Harness h;
        PhotoSearchWindow window(h.session, h.prompter, h.dialogs, h.opener, SALVORA_DATA_DIR);
        openOptionsPage(window, h.session, test::fixturePath("carving/card.img"));
        QCOMPARE(window.state().step(), CarveWindowState::Step::Options);
        QWidget* back = window.backButton();
        QWidget* browse = window.browseButton();
        const auto altB = [&] {
            QTest::keyClick(&window, Qt::Key_B, Qt::AltModifier);
            return QApplication::focusWidget();
        };
        QWidget* first = altB();
        QVERIFY(first == back || first == browse);
        QCOMPARE(altB(), first == back ? browse : back);
        QCOMPARE(altB(), first);
        QCOMPARE(window.state().step(), CarveWindowState::Step::Options);

        // Alt+B reaches either button within two presses, wherever the focus is.
        const auto focusByAltB = [&](QWidget* button) {
            for (int press = 0; press < 2 && QApplication::focusWidget() != button; ++press)
                altB();
            return QApplication::focusWidget() == button;
        };

        // Space on Browse: the destination notice, then the folder chooser (both closed here).
        QVERIFY(focusByAltB(browse));
        QStringList shown;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown << dialog->metaObject()->className();
                dialog->reject();
            }
        });
        closer.start(20);
        QTest::keyClick(browse, Qt::Key_Space);
        closer.stop();
        QCOMPARE(shown, (QStringList{"salvora::gui::CSaveMsg", "QFileDialog"}));

        // Space on Back: the drive page. (Offscreen, nothing gives the window back its activation when the
        // dialogs close, as a window manager does.)
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window, test::kGuiPatienceMs));
        QVERIFY(focusByAltB(back));
        QTest::keyClick(back, Qt::Key_Space);
        QCOMPARE(window.state().step(), CarveWindowState::Step::Drive);
    }
};

QTEST_MAIN(CarveWindowsTest)
#include "carve_windows_test.moc"
