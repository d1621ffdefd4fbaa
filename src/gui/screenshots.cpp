// SPDX-License-Identifier: GPL-3.0-or-later
// salvora-screenshots OUTDIR DISK_IMAGE [VOLUME_IMAGE [WIPED_DISK_IMAGE]]: draws the main window, a mode
// window's first page with the disk selected, the no-device dialog, the result of a Basic Search of the disk
// with a folder listed, the "Saving Files..." window of its save, Photo Search with the thumbnails of the
// disk's pictures, Signature Search with its files, and the Deep Search page on the disk whose partition
// table is wiped, into OUTDIR as PNG files, offscreen. Used by tools/make-screenshots for the README.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <iostream>
#include <memory>

#include "app/attached_media.h"
#include "carving/data_files.h"
#include "gui/desktop_opener.h"
#include "gui/file_icons.h"
#include "gui/folder_search_window.h"
#include "gui/folder_tree_model.h"
#include "gui/look.h"
#include "gui/mode_window.h"
#include "gui/orvane_dlg.h"
#include "gui/photo_search_window.h"
#include "gui/result_view.h"
#include "gui/save_windows.h"
#include "gui/tree_class.h"
#include "gui/type_search_window.h"
#include "storage/volume_space.h"

using namespace salvora;

namespace {

// Answers every question with Yes, so the exit question ends the run; messages are said on stderr.
struct YesPrompter : Prompter {
    void inform(const std::string& text) override { std::cerr << text << "\n"; }
    bool askYesNo(const std::string&) override { return true; }
};

bool save(QWidget* widget, const QString& path) {
    const bool saved = widget->grab().save(path);
    std::cout << (saved ? "wrote " : "could not write ") << path.toStdString() << "\n";
    return saved;
}

// Turns the event loop until done() or ten seconds have passed.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TreeItem childNamed(const FolderModel& folders, TreeItem parent, const std::string& name) {
    for (TreeItem child : folders.tree.children(parent))
        if (folders.tree.text(child) == name)
            return child;
    return kNoTreeItem;
}

// A mode window on one disk image, shown with its drives listed (and searched).
template <class Window> struct WindowOn {
    Session session;
    YesPrompter prompter;
    gui::CNoDevice noDevice;
    gui::QtDeviceDialogs dialogs{noDevice, nullptr};
    gui::SystemIcons icons;
    gui::QtDesktopOpener opener;
    std::unique_ptr<Window> window;

    WindowOn(const std::string& disk, const std::function<std::unique_ptr<Window>(WindowOn&)>& make) {
        if (auto sources = attachImages({disk}, {}))
            session.sources = std::move(*sources);
        window = make(*this);
        QObject::connect(window.get(), &gui::ModeWindow::ready, window.get(), [this] { ready = true; });
        window->resize(1000, 640);
        window->show();
    }
    bool ready = false;
    NodeId physical() const { return window->page().roots().physical; }
    // The first disk's node once the window is ready, or kNoNode.
    NodeId firstDisk() {
        const DriveTree& tree = window->page().tree();
        if (!waitFor(
                [&] { return ready && tree.contains(physical()) && !window->partitionSearchRunning(); }) ||
            tree.node(physical()).children.empty())
            return kNoNode;
        return tree.node(physical()).children.front();
    }
};

struct SearchWindowOn : WindowOn<gui::FolderSearchWindow> {
    SearchWindowOn(SearchMode mode, const std::string& disk)
        : WindowOn(disk, [mode](WindowOn& on) {
              return std::make_unique<gui::FolderSearchWindow>(on.session, mode, on.prompter, on.dialogs,
                                                               on.icons);
          }) {}
};

// Photo Search and Signature Search of the card's partition into a passing folder, drawn once the scan has
// ended (with every thumbnail drawn).
bool drawCarveSearches(const std::string& card, const QString& out) {
    const QTemporaryDir destination;
    const std::string data = executableDirectory();
    WindowOn<gui::PhotoSearchWindow> photo(card, [&](auto& on) {
        return std::make_unique<gui::PhotoSearchWindow>(on.session, on.prompter, on.dialogs, on.opener, data);
    });
    WindowOn<gui::TypeSearchWindow> signature(card, [&](auto& on) {
        return std::make_unique<gui::TypeSearchWindow>(on.session, CarveMode::Signature, on.prompter,
                                                       on.dialogs, on.opener, on.icons, data);
    });
    bool ok = true;
    auto scan = [&](gui::CarveSearchWindow& window, NodeId disk, const QString& folder) {
        if (disk == kNoNode || window.page().tree().node(disk).children.empty())
            return false;
        window.driveTree()->setCurrentItem(window.itemOf(window.page().tree().node(disk).children.front()));
        window.nextButton()->click();
        window.destinationEdit()->setText(destination.filePath(folder));
        window.nextButton()->click();
        return waitFor([&] { return window.state().scanEnded(); });
    };
    if (!scan(*photo.window, photo.firstDisk(), "photo") ||
        !waitFor([&] { return photo.window->thumbnailsCaughtUp(); })) {
        std::cerr << "the Photo Search of " << card << " did not end\n";
        ok = false;
    } else {
        ok &= save(photo.window.get(), out + "/photo-search.png");
    }
    if (!scan(*signature.window, signature.firstDisk(), "signature")) {
        std::cerr << "the Signature Search of " << card << " did not end\n";
        ok = false;
    } else {
        ok &= save(signature.window.get(), out + "/signature-search.png");
    }
    return ok;
}

// A Basic Search of the card's partition with DCIM/100DEMO listed and ticked, then the window of its save
// as it stands at the fifth file.
bool drawBasicSearch(const std::string& card, const QString& out) {
    SearchWindowOn on(SearchMode::Basic, card);
    gui::FolderSearchWindow& window = *on.window;
    Session& session = on.session;
    const NodeId disk = on.firstDisk();
    if (disk == kNoNode || window.page().tree().node(disk).children.empty()) {
        std::cerr << "no partition on " << card << "\n";
        return false;
    }
    window.driveTree()->setCurrentItem(window.itemOf(window.page().tree().node(disk).children.front()));
    window.nextButton()->click();
    if (!waitFor([&] { return window.state().holdsResult() && !window.working(); })) {
        std::cerr << "the Basic Search of " << card << " did not end\n";
        return false;
    }
    const FolderModel& folders = session.folders;
    const TreeItem dcim = childNamed(folders, folders.tree.root(), "DCIM");
    const TreeItem photos = childNamed(folders, dcim, "100DEMO");
    window.folderTree()->expand(window.folderModel()->indexOf(dcim));
    window.folderModel()->toggle(photos);
    window.folderModel()->toggle(childNamed(folders, folders.tree.root(), "Holiday Pictures"));
    window.folderTree()->setCurrentIndex(window.folderModel()->indexOf(photos));
    if (!waitFor([&] { return !window.working(); })) {
        std::cerr << "the listing of DCIM/100DEMO did not end\n";
        return false;
    }
    bool ok = save(&window, out + "/basic-search-results.png");

    gui::QtSaveProgress progress;
    SaveState state;
    gui::CSaveProgress saving(progress, state, &window);
    saving.show();
    emit progress.started("/home/user/Recovered/DCIM/100DEMO/IMG_0003.JPG", "IMG_0003.JPG");
    emit progress.count("5 / 12");
    emit progress.currentRange(58316);
    emit progress.currentPosition(36864);
    emit progress.bytes("36864 / 58316 Bytes");
    emit progress.folder(2, 3);
    QApplication::processEvents();
    ok &= save(&saving, out + "/saving-files.png");
    saving.hide();
    return ok;
}

// The Deep Search page on a card whose partition table is gone, the whole disk selected.
bool drawDeepSearch(const std::string& wiped, const QString& out) {
    SearchWindowOn on(SearchMode::Deep, wiped);
    gui::FolderSearchWindow& window = *on.window;
    const NodeId disk = on.firstDisk();
    if (disk == kNoNode) {
        std::cerr << "no disk in " << wiped << "\n";
        return false;
    }
    window.driveTree()->setCurrentItem(window.itemOf(disk));
    window.fileSystemBox()->setCurrentText("FAT32");
    QApplication::processEvents();
    return save(&window, out + "/deep-search.png");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: salvora-screenshots OUTDIR DISK_IMAGE [VOLUME_IMAGE [WIPED_DISK_IMAGE]]\n";
        return 2;
    }
    gui::applyLook(app);
    const QString out = QString::fromLocal8Bit(argv[1]);
    std::vector<std::string> volumes;
    if (argc > 3)
        volumes.emplace_back(argv[3]);
    auto sources = attachImages({argv[2]}, volumes);
    if (!sources) {
        std::cerr << sources.error().message << "\n";
        return 1;
    }
    Session session;
    session.sources = std::move(*sources);
    session.sources.computerName = ComputerName();
    YesPrompter prompter;
    gui::COrvaneDlg dialog(session, prompter);
    dialog.initialise("");
    dialog.show();
    bool ok = true;

    QObject::connect(&dialog, &gui::COrvaneDlg::modeWindowOpened, &dialog, [&](gui::ModeWindow* window) {
        QTimer::singleShot(100, window, [&, window] {
            const DriveTree& tree = window->page().tree();
            const auto& disks = tree.node(window->page().roots().physical).children;
            if (!disks.empty())
                window->driveTree()->setCurrentItem(window->itemOf(disks.front()));
            ok &= save(window, out + "/mode-window.png");
            window->reject();
        });
    });
    QTimer::singleShot(300, &dialog, [&] {
        ok &= save(&dialog, out + "/main-window.png");
        gui::CNoDevice& noDevice = dialog.noDeviceWindow();
        noDevice.show();
        QTimer::singleShot(100, &dialog, [&] {
            ok &= save(&noDevice, out + "/no-device.png");
            noDevice.hide();
            dialog.goMode(SearchMode::Basic);
            QTimer::singleShot(500, &dialog, [&] { dialog.requestExit(); });
        });
    });
    dialog.exec();
    ok &= drawBasicSearch(argv[2], out);
    ok &= drawCarveSearches(argv[2], out);
    if (argc > 4)
        ok &= drawDeepSearch(argv[4], out);
    return ok ? 0 : 1;
}
