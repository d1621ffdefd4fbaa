// SPDX-License-Identifier: GPL-3.0-or-later
// What the save engine does for each family of file systems: how a file list row is written, and how a
// Deep Search result that spans several volumes gives each file its own.
#pragma once

#include <memory>

#include "fsrecovery/deep/deep_search.h"
#include "fsrecovery/file_list.h"
#include "save/save_context.h"
#include "save/save_run.h"

namespace salvora {

struct SaveFamily {
    FileSystemFamily family;
    // Writes the file of a list row (the request's size already read from it), from where the row says its
    // data lies: its first cluster (FAT), its record's sector and stream (NTFS), its entry cells (exFAT).
    FileSaveOutcome (*writeListedFile)(SaveContext& context, const FileListRow& row,
                                       FileSaveRequest& request);
    // The selector of each file's volume for the last Deep Search in context; null where every file lies on
    // the volume of the save context.
    std::unique_ptr<SaveVolumeSelector> (*deepSearchVolumes)(DeepSearchContext& context);

    constexpr bool complete() const { return writeListedFile && deepSearchVolumes; }
};

const SaveFamily& saveFamilyOf(FileSystemKind kind);

} // namespace salvora
