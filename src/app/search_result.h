// SPDX-License-Identifier: GPL-3.0-or-later
// The result of a Basic or Deep Search, or of a recovery log that brought one back: the folder tree the
// front ends show, the walker that lists a folder's files again from the medium, where those files are read
// from when they are saved or opened, and the log that records the result.
#pragma once

#include <string>

#include "base/seams.h"
#include "fsrecovery/file_list.h"
#include "fsrecovery/folder_tree.h"
#include "recoverylog/recovery_log_writer.h"
#include "save/save_run.h"
#include "storage/device_namespace.h"
#include "volumes/volume_state.h"

namespace salvora {

// Where the files of a result are read from.
struct SaveSource {
    const DeviceNamespace& devices;
    std::string devicePath; // the path the scan read (CurrentDevicePath)
    FileSystemKind fileSystem;
    VolumeParameters params;
    FolderModel& folders;
    SaveVolumeSelector* volumes = nullptr; // selects each file's volume in a result spanning several
};

class SearchResult {
public:
    virtual ~SearchResult() = default;
    // The folder tree of the result.
    FolderModel& folders() const { return m_folders; }
    virtual SearchMode mode() const = 0;
    // Lists a folder's files again; null when the volume's file system cannot be listed (folders only,
    // nothing to save or open).
    virtual FolderFileWalker* walker() = 0;
    virtual SaveSource saveSource() const = 0;
    // Writes the recovery log of this result to path. The messages go through prompter; the attached images
    // are never written over.
    virtual LogWriteResult writeLog(const std::string& path, Prompter& prompter) = 0;

protected:
    explicit SearchResult(FolderModel& folders) : m_folders(folders) {}

private:
    FolderModel& m_folders;
};

} // namespace salvora
