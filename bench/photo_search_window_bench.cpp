// SPDX-License-Identifier: GPL-3.0-or-later
// Photo Search of a card in the window, offscreen, as a user runs it: the whole disk selected, the thorough
// pass on, the destination typed, Next. Prints the time from that Next until the scan has ended with every
// thumbnail on screen drawn, when the scan itself ended, when every carved picture had its thumbnail, and
// how many thumbnails were drawn (and of those, how many are the placeholder), and the processor time the
// user-interface thread took, which the machine's load changes less than the times.
//
// usage: photo_search_window_bench CARD OUTDIR DATADIR
//        photo_search_window_bench --decode FOLDER     (the thumbnails of a folder's pictures, one by one)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <string_view>
#include <sys/resource.h>

#include "gui/file_icons.h"
#include "gui/look.h"
#include "gui/photo_search_window.h"
#include "gui/thumbnail_list.h"
#include "gui/tree_class.h"

using namespace salvora;
using namespace salvora::gui;

namespace {

struct PrintingPrompter : Prompter {
    void inform(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
    bool askYesNo(const std::string& text) override {
        std::fprintf(stderr, "question (answered No): %s\n", text.c_str());
        return false;
    }
};

struct NoDialogs : DeviceDialogs {
    bool runNoDevice(const std::function<bool()>&) override { return false; }
    bool confirmWholeMediumScan() override { return false; }
};

struct NoOpener : DesktopOpener {
    bool openWithDefaultApplication(const std::string&) override { return true; }
    void chooseApplication(const std::string&) override {}
};

double seconds(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// User and system time of the calling thread.
double threadProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto toSeconds = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
}

// The thumbnails of the pictures in a folder, one after another on this thread: the cost of one.
int decodeFolder(const QString& folder) {
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    QElapsedTimer clock;
    clock.start();
    int placeholders = 0;
    for (const QString& name : names)
        placeholders += thumbnailOfFile(folder + "/" + name).placeholder ? 1 : 0;
    const double total = seconds(clock);
    std::printf("%lld pictures decoded in %.2f s, %.1f ms each (%d placeholders)\n",
                static_cast<long long>(names.size()), total,
                names.isEmpty() ? 0.0 : total * 1000 / names.size(), placeholders);
    return 0;
}

// Every thumbnail in the list's visible part is drawn.
bool onScreenDrawn(const CThumbsListCtrl& list) {
    const ThumbnailModel* model = list.thumbnails();
    for (int row = model->rowCount() - 1; row >= 0; --row) {
        const QModelIndex index = model->index(row);
        if (!list.visualRect(index).intersects(list.viewport()->rect()))
            continue;
        if (index.data(Qt::DecorationRole).value<QPixmap>().isNull())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--decode") {
        QGuiApplication app(argc, argv);
        return decodeFolder(argv[2]);
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s CARD OUTDIR DATADIR\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    prepareIconTheme();
    Session session;
    session.sources.diskImages = {argv[1]};
    PrintingPrompter prompter;
    NoDialogs dialogs;
    NoOpener opener;
    PhotoSearchWindow window(session, prompter, dialogs, opener, argv[3]);
    window.resize(1000, 760);
    window.show();
    while (window.driveTree()->topLevelItemCount() == 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);

    const NodeId disk = window.page().tree().node(window.page().roots().physical).children.at(0);
    window.driveTree()->setCurrentItem(window.itemOf(disk));
    window.nextButton()->click();
    if (window.state().step() != CarveWindowState::Step::Options)
        return 1;
    window.destinationEdit()->setText(argv[2]);

    int placeholders = 0;
    QElapsedTimer clock;
    double scanEnded = 0;
    double screenDrawn = 0;
    QEventLoop untilShown;
    // The user sees the result once the scan has ended and every thumbnail on screen is drawn.
    auto checkShown = [&] {
        if (!window.state().scanEnded())
            return;
        if (screenDrawn == 0 && onScreenDrawn(*window.thumbnailList()))
            screenDrawn = seconds(clock);
        if (screenDrawn > 0 && window.thumbnailsCaughtUp())
            untilShown.quit();
    };
    QObject::connect(
        &window.decoder(), &ThumbnailDecoder::thumbnailReady, &window,
        [&](quint64, const QImage&, bool placeholder) {
            placeholders += placeholder ? 1 : 0;
            checkShown();
        },
        Qt::QueuedConnection);
    QObject::connect(&window, &CarveSearchWindow::scanFinished, [&] {
        scanEnded = seconds(clock);
        checkShown();
    });
    QObject::connect(&window, &PhotoSearchWindow::thumbnailsIdle, checkShown);
    const double processorBefore = threadProcessorSeconds();
    clock.start();
    window.nextButton()->click();
    untilShown.exec();
    const double total = seconds(clock);
    const double uiProcessor = threadProcessorSeconds() - processorBefore;

    int shown = 0;
    const ThumbnailModel* model = window.thumbnailList()->thumbnails();
    for (int row = 0; row < model->rowCount(); ++row)
        shown += model->index(row).data(Qt::DecorationRole).value<QPixmap>().isNull() ? 0 : 1;
    std::printf("window seconds %.3f\n", screenDrawn);
    std::printf(
        "scan ended at %.2f s; thumbnails on screen drawn at %.2f s; all %d thumbnails drawn at %.2f s "
        "(%d placeholders); %d in the list, %llu files stored; user-interface thread busy %.2f s\n",
        scanEnded, screenDrawn, shown, total, placeholders, window.thumbnailList()->thumbnails()->rowCount(),
        static_cast<unsigned long long>(window.lastScan().filesStored), uiProcessor);
    return window.lastScan().filesStored > 0 ? 0 : 1;
}
