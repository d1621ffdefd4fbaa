// SPDX-License-Identifier: GPL-3.0-or-later
// Reading back what a search found: a folder's path from Root, and every folder listed once through the
// file list, as the window lists a folder when it is selected.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fsrecovery/file_list.h"
#include "fsrecovery/folder_tree.h"

namespace salvora::test {

// The folder's path from Root ("Docs/Letters"; "" for Root).
inline std::string folderPathOf(const FolderTree& tree, TreeItem item) {
    std::string path;
    for (TreeItem at = item; tree.valid(at) && at != tree.root(); at = tree.parent(at))
        path = path.empty() ? tree.text(at) : tree.text(at) + "/" + path;
    return path;
}

// Lists Root and then every folder of the model, each once, through walker.
inline void listEveryFolder(FolderModel& model, FolderFileWalker* walker,
                            const std::function<void(TreeItem folder, const FileList& list)>& each) {
    std::vector<TreeItem> items{model.tree.root()};
    for (const FolderNode& node : model.FolderList)
        items.push_back(node.treeItem);
    for (TreeItem item : items) {
        FileList list;
        PopulateList(model, item, walker, list);
        each(item, list);
    }
}

} // namespace salvora::test
