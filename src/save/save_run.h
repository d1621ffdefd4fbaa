// SPDX-License-Identifier: GPL-3.0-or-later
// Saving what is ticked in the folder tree of a Basic or Deep Search: count the files first, then recreate
// each ticked folder below the destination and write its files, one request per file with conflicts
// resolved, until the end or a stop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fsrecovery/file_list.h"
#include "fsrecovery/folder_tree.h"
#include "save/save_context.h"

namespace salvora {

struct SaveRunTotals {
    std::uint64_t files = 0;   // files of the ticked folders (FilesToSave)
    std::uint64_t folders = 0; // ticked folders
    std::uint64_t bytes = 0;   // their listed sizes
};

// A file a save's summary names: one that failed, one that was cut short of its listed size, a deleted one
// whose data may not all be its own, a damaged one or an encrypted one.
struct NotedFile {
    std::string path; // where it was saved, or was to be
    FileSaveOutcome outcome;
};

// The summary names no more files than this; the counts go on.
inline constexpr std::size_t kMostNotedFiles = 1000;

struct SaveRunReport {
    SaveRunTotals totals;
    std::uint64_t filesWritten = 0; // written whole, or up to a cut or a stop
    std::uint64_t bytesWritten = 0; // the bytes they hold
    std::uint64_t filesSkipped = 0; // skipped by a conflict answer, or after a stop
    std::uint64_t filesFailed = 0;  // the destination did not take them, or the medium gave nothing for them
    std::uint64_t filesCut = 0;     // written, but shorter than listed: their volume cannot give more
    std::uint64_t filesOverwritten = 0; // deleted files written from clusters other files now hold
    std::uint64_t filesUncertain = 0;   // deleted files read over clusters another deleted file began in
    std::uint64_t filesDamaged = 0;     // written with zeros where their data could not be decompressed
    std::uint64_t filesEncrypted = 0;   // written as stored: only their owner's key opens them
    std::uint64_t foldersFailed = 0;    // folders that could not be created (their files fail with them)
    // FAT files whose clusters no chain gave (deleted ones): read from their first cluster and the free
    // clusters after it, or from consecutive clusters.
    std::uint64_t filesFromFreeClusters = 0;
    std::uint64_t filesFromConsecutiveClusters = 0;
    std::vector<NotedFile> noted; // the failed, cut and overwritten files and folders, in save order, the
                                  // first kMostNotedFiles
    std::uint64_t notable = 0;    // all of them
    // Not 0: the destination folder cannot be made or files cannot be created in it (an error number). The
    // save was refused before anything was written.
    int destinationRefusal = 0;
    bool stopped = false; // StopSaving ended the save early

    // Something asked for is not in the destination: refused, failed, or (stopped) never started.
    bool incomplete() const {
        return destinationRefusal != 0 || stopped || filesFailed > 0 || foldersFailed > 0 || filesDamaged > 0;
    }
};

// What the save shows besides the writers' per-file texts.
class SaveRunProgress {
public:
    virtual ~SaveRunProgress() = default;
    // The counting pass: folders and files found so far.
    virtual void counted(const SaveRunTotals& totals) = 0;
    // A folder of the result was created below the destination: done of total.
    virtual void folderSaved(std::uint64_t done, std::uint64_t total) = 0;
};

// A result whose folders lie on several volumes (a Deep Search of FAT structures): before each file is
// written, the volume it was listed from becomes current and its parameters go into the save context.
class SaveVolumeSelector {
public:
    virtual ~SaveVolumeSelector() = default;
    // folderCluster0Start: the Cluster0Start of the folder the row was listed from; none for "Root" and for
    // rows given without their folder, which name their volume in their own cells.
    virtual void selectVolume(std::optional<std::uint64_t> folderCluster0Start, const FileListRow& row,
                              SaveContext& save) = 0;
};

struct SaveRunContext {
    FolderModel& model;
    FolderFileWalker& walker; // lists the files of a folder again from the medium
    SaveContext& save;
    SaveRunProgress* progress = nullptr;
    SaveVolumeSelector* volumes = nullptr; // null: every file is on the volume of save.params
};

// One line of a summary for a noted file: "DCIM/IMG_0001.JPG: cannot be created: Not a directory",
// "…: cut to 16384 bytes, where its volume ends", "…: deleted, and its clusters now hold other files",
// "…: damaged: 65536 bytes of compressed data cannot be decompressed and are saved as zeros" or
// "…: encrypted: saved as stored, cannot be opened without the owner's key".
std::string describeNotedFile(const NotedFile& noted);

// Each of the three below first makes the destination folder and refuses to start (destinationRefusal)
// when files cannot be created in it.

// Saves every ticked folder (with all its files and folders) and, inside partly ticked folders, the ticked
// ones, below destination: the "Root" item stands for destination itself, every other folder for a folder
// named as in the tree. Names from the medium are made safe first, so nothing is written outside
// destination. StopSaving, FilesSaved and the conflict answer are reset at the start: every save asks anew.
SaveRunReport RunTreeSave(SaveRunContext& context, const std::string& destination);

// Saves the given folders whole, whatever their ticks say, each at its place below destination.
SaveRunReport SaveFolderSubtrees(SaveRunContext& context, const std::vector<TreeItem>& folders,
                                 const std::string& destination);

// Saves the given file rows of one folder's list into destination (the list's "Save" command).
SaveRunReport SaveListedFiles(SaveRunContext& context, const std::vector<FileListRow>& rows,
                              const std::string& destination);

} // namespace salvora
