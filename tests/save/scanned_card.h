// SPDX-License-Identifier: GPL-3.0-or-later
// A volume image after a Basic Search, attached as drive D: and ready to list, save or open files from; and
// the tree card of the save fixtures scanned so.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fsrecovery/basic_search.h"
#include "fsrecovery/ntfs/ntfs_basic_search.h"
#include "save/save_run.h"
#include "support/fixed_answer.h"
#include "support/fixtures.h"
#include "support/scripted_prompter.h"

namespace salvora::test {

struct ScannedVolume {
    DeviceNamespace devices;
    VolumeState volumes;
    ScanTables tables;
    FolderModel folders;
    NtfsState ntfsState;
    NtfsRecordWalker ntfs{ntfsState};
    NullProgress progress;
    ScriptedPrompter prompter;
    StopFlag stop{false};
    BasicSearchContext search{devices, volumePath('D'), volumes, tables, folders, progress, prompter, stop};
    std::unique_ptr<FolderFileWalker> walker;
    SaveState state;
    NullSaveProgress saveProgress;
    FixedAnswer overwrite{{ConflictAnswer::Overwrite, "", false}};

    ScannedVolume(std::shared_ptr<const Medium> medium, FileSystemKind fileSystem) {
        devices.setVolume('D', medium);
        volumes.selectedVolume = {volumePath('D'), fileSystem, 0, *medium->size() / 512};
        RunBasicSearch(search, &ntfs);
        walker = BasicSearchFolderWalker(search, &ntfs);
    }
    ScannedVolume(const std::string& imagePath, FileSystemKind fileSystem)
        : ScannedVolume(std::make_shared<FileMedium>(imagePath), fileSystem) {}

    // The file rows of a folder by name.
    std::map<std::string, FileListRow> filesOf(TreeItem folder) {
        FileList list;
        PopulateList(folders, folder, walker.get(), list);
        std::map<std::string, FileListRow> rows;
        for (const FileListRow& row : list.rows)
            if (!row.folder)
                rows[row.cells[file_list::Name]] = row;
        return rows;
    }
    std::map<std::string, FileListRow> rootFiles() { return filesOf(folders.tree.root()); }
    // The first tree item with this text.
    TreeItem item(const std::string& text) const {
        for (std::size_t i = 1; i <= folders.tree.itemCount(); ++i)
            if (folders.tree.text(static_cast<TreeItem>(i)) == text)
                return static_cast<TreeItem>(i);
        return kNoTreeItem;
    }

    SaveContext saveContext(ConflictPrompter& conflicts) {
        return SaveContext{devices,
                           volumePath('D'),
                           volumes.selectedVolume.fileSystem,
                           volumes.volumeParameters,
                           state,
                           saveProgress,
                           conflicts,
                           prompter};
    }
    // What is ticked in the tree.
    SaveRunReport save(const std::string& destination, ConflictPrompter& conflicts) {
        SaveContext context = saveContext(conflicts);
        SaveRunContext run{folders, *walker, context};
        return RunTreeSave(run, destination);
    }
    // The folders saved whole, each below destination at its place in the tree.
    SaveRunReport saveFolders(const std::vector<TreeItem>& items, const std::string& destination) {
        SaveContext context = saveContext(overwrite);
        SaveRunContext run{folders, *walker, context};
        return SaveFolderSubtrees(run, items, destination);
    }
    SaveRunReport saveRows(const std::vector<FileListRow>& rows, const std::string& destination) {
        SaveContext context = saveContext(overwrite);
        SaveRunContext run{folders, *walker, context};
        return SaveListedFiles(run, rows, destination);
    }
};

// The tree card of the save fixtures, as after the user has browsed the result: every folder shows the name
// of its entry.
struct ScannedCard : ScannedVolume {
    ScannedCard() : ScannedVolume(fixturePath("save/tree.img"), FileSystemKind::FAT32) {
        RenameAllFolders(folders, walker.get());
    }
};

} // namespace salvora::test
