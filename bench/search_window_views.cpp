// SPDX-License-Identifier: GPL-3.0-or-later
// How fast a Basic or Deep Search result reaches the screen: a tree of FOLDERS folders (one level under
// Root and nested below it), and one folder of ROWS files, shown in the windows' own models and views,
// offscreen. Prints the time from the end of a scan to the tree drawn with Root expanded, to the list drawn,
// to the list sorted by size and to its last row drawn, and the memory taken.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTreeView>
#include <cstdio>
#include <fstream>
#include <string>

#include "fsrecovery/file_list.h"
#include "fsrecovery/folder_tree.h"
#include "gui/file_icons.h"
#include "gui/file_list_model.h"
#include "gui/folder_tree_model.h"
#include "gui/look.h"

using namespace salvora;
using namespace salvora::gui;

namespace {

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// FOLDERS folders: a tenth directly under Root, the rest below those, ten to a parent.
void buildTree(FolderModel& folders, std::uint32_t count) {
    const TreeItem root = folders.tree.ensureRoot();
    std::vector<TreeItem> parents;
    for (std::uint32_t i = 0; i < count; ++i) {
        const bool top = i < count / 10 || parents.empty();
        const TreeItem parent = top ? root : parents[(i - count / 10) / 10 % parents.size()];
        folders.FolderList.push_back(FolderNode{"DIR" + std::to_string(i), kNoTreeItem, i + 100, 0});
        const TreeItem item = folders.tree.insertItem(parent, "DIR" + std::to_string(i), kImageClosedFolder,
                                                      folders.FolderList.size() - 1);
        folders.FolderList.back().treeItem = item;
        if (top)
            parents.push_back(item);
    }
}

FileList buildList(std::uint32_t rows) {
    FileList list;
    const char* extensions[] = {"JPG", "PNG", "TXT", "MP4", "PDF", "DOCX"};
    for (std::uint32_t i = 0; i < rows; ++i)
        appendFileRow(list, "FILE" + std::to_string(i) + "." + extensions[i % 6],
                      std::to_string((i * 7919u) % 5000000), "12-DEC-2024", "10:20:30", std::to_string(i + 2),
                      "", "");
    return list;
}

double drawn(QWidget& view, QElapsedTimer& clock) {
    view.repaint();
    QApplication::processEvents();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    prepareIconTheme();
    const std::uint32_t folderCount = argc > 1 ? static_cast<std::uint32_t>(std::stoul(argv[1])) : 200000;
    const std::uint32_t rowCount = argc > 2 ? static_cast<std::uint32_t>(std::stoul(argv[2])) : 100000;
    const long before = residentKiB();

    FolderModel folders;
    buildTree(folders, folderCount);
    FolderTreeModel treeModel(folders);
    QTreeView tree;
    tree.setUniformRowHeights(true);
    tree.setHeaderHidden(true);
    tree.setModel(&treeModel);
    QObject::connect(&treeModel, &FolderTreeModel::ticksChanged, tree.viewport(),
                     qOverload<>(&QWidget::update));
    tree.resize(400, 700);
    tree.show();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    treeModel.attach();
    tree.expand(treeModel.rootIndex());
    tree.setCurrentIndex(treeModel.rootIndex());
    const double treeShown = drawn(tree, clock);
    clock.restart();
    tree.scrollToBottom();
    const double treeBottom = drawn(tree, clock);
    clock.restart();
    treeModel.toggle(folders.tree.root());
    const double treeTicked = drawn(tree, clock);

    SystemIcons icons;
    FileListModel listModel(folders, BasicSearchListColumns(), icons);
    QTreeView list;
    list.setUniformRowHeights(true);
    list.setRootIsDecorated(false);
    list.setModel(&listModel);
    list.resize(800, 700);
    list.show();
    FileList rows = buildList(rowCount);
    QApplication::processEvents();
    clock.restart();
    listModel.show(folders.tree.root(), std::move(rows));
    const double listShown = drawn(list, clock);
    clock.restart();
    listModel.sort(file_list::Size, Qt::DescendingOrder);
    const double listSorted = drawn(list, clock);
    clock.restart();
    list.scrollToBottom();
    const double listBottom = drawn(list, clock);

    std::printf("folder tree of %u folders: shown %.1f ms, scrolled to its end %.1f ms, all ticked %.1f ms\n",
                folderCount, treeShown, treeBottom, treeTicked);
    std::printf("file list of %u files: shown %.1f ms, sorted by size %.1f ms, scrolled to its end %.1f ms\n",
                rowCount, listShown, listSorted, listBottom);
    std::printf("memory: %.1f MiB for the tree and the list\n",
                static_cast<double>(residentKiB() - before) / 1024);
    return 0;
}
