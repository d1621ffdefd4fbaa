// SPDX-License-Identifier: GPL-3.0-or-later
// --save of the volume commands: saving what a search found, all of it or the folders and files named.
#pragma once

#include <string>
#include <vector>

#include "app/search_result.h"
#include "cli/commands.h"
#include "fsrecovery/file_list.h"

namespace salvora::cli {

struct SaveFoundItemsJob {
    std::string destination;
    std::vector<std::string> paths; // tree paths of folders or files; everything when empty
    std::string onConflict;         // ask, overwrite, skip or rename
    bool showProgress = true;
};

// Saves from the result in source, listing folders again through walker, and prints a summary. Returns the
// exit code: failure when a named path is not in the result or the save stopped.
int saveFoundItems(const SaveSource& source, FolderFileWalker& walker, const SaveFoundItemsJob& job,
                   OutputStreams streams);

} // namespace salvora::cli
