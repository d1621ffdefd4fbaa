// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/open_found_item.h"

#include <iostream>
#include <optional>
#include <ostream>

#include "app/main_window_logic.h"
#include "app/save_run.h"
#include "cli/stderr_prompter.h"
#include "cli/terminal_progress.h"
#include "cli/tree_paths.h"
#include "cli/xdg_opener.h"

namespace salvora::cli {
namespace {

// Pairs a file's row with the tree item of the folder that lists it; openListedFile needs both.
struct FoundFile {
    TreeItem folder = kNoTreeItem;
    FileListRow row;
};

// Splits the path into a folder path and a name, and finds the folder. It then lists that folder
// through walker and returns the first row that is not a folder and whose name matches exactly.
// The match is case-sensitive.
std::optional<FoundFile> findFile(FolderModel& model, FolderFileWalker& walker, const std::string& path) {
    const auto [folderPath, name] = splitFilePath(path);
    const auto folder = findFolder(model, folderPath);
    if (!folder)
        return std::nullopt;
    FileList list;
    PopulateList(model, *folder, &walker, list);
    for (const FileListRow& row : list.rows)
        if (!row.folder && row.cells[file_list::Name] == name)
            return FoundFile{*folder, row};
    return std::nullopt;
}

} // namespace

int openFoundItem(const SaveSource& source, FolderFileWalker& walker, const std::string& path,
                  OutputStreams streams) {
    // A path that names a folder fails here, because only rows that are not folders are matched.
    const auto file = findFile(source.folders, walker, path);
    if (!file) {
        // The second lookup only decides which message explains the failure.
        if (findFolder(source.folders, path))
            streams.err << "salvora: " << path << " is a folder; list it with --ls " << path << "\n";
        else
            streams.err << "salvora: no file " << path << " in the result\n";
        return kExitFailure;
    }
    // An empty string means the private folder could not be made.
    const std::string folder = privateTemporaryFolder();
    if (folder.empty()) {
        streams.err << "salvora: cannot make a private folder for the copy in the temporary directory\n";
        return kExitFailure;
    }

    // The progress is disabled, so the prompter's messages never mix with a bar.
    TerminalProgress quiet(streams.err, false);
    StderrPrompter prompter(streams.err, quiet);
    // The number comes from what the folder already holds.
    int copyNumber = nextTemporaryCopyNumber(folder);
    XdgOpener opener(streams.err);
    const OpenFoundFileOutcome outcome =
        openListedFile(source, file->folder, file->row, folder, copyNumber, opener, prompter);
    // An empty copy path means no copy was made, so nothing is reported on stdout.
    if (outcome.copyPath.empty())
        return kExitFailure;
    streams.out << path << " copied to " << outcome.copyPath << "\n";
    // A copy with nothing worth noting ends here with success.
    if (!outcome.copy.worthNoting())
        return kExitOk;
    streams.err << "salvora: " << describeNotedFile({path, outcome.copy}) << "\n";
    // A copy with zeros where data could not be read, or short of the file, lost part of it.
    return outcome.copy.undecodableBytes > 0 || outcome.copy.cut ? kExitFailure : kExitOk;
}

} // namespace salvora::cli
