// SPDX-License-Identifier: GPL-3.0-or-later
// Saving what a Basic or Deep Search found: the save engine's state and context set up once for the result,
// then the ticked folders, whole folders or listed files written below a destination. The front ends give
// the seams (the per-file progress, the conflict question, the messages) and show the report; the Stop and
// Skip of their progress display set the flags of state().
#pragma once

#include <string>
#include <vector>

#include "app/search_result.h"
#include "save/open_found_file.h"
#include "save/save_context.h"
#include "save/save_run.h"

namespace salvora {

// The seams a save reports through.
struct SaveSeams {
    SaveProgress& progress;
    ConflictPrompter& conflicts;
    Prompter& prompter;
    SaveRunProgress* run = nullptr; // the counting pass and the folders; null: not shown
};

class SaveRun {
public:
    SaveRun(const SaveSource& source, FolderFileWalker& walker, const SaveSeams& seams);
    SaveRun(const SaveRun&) = delete;
    SaveRun& operator=(const SaveRun&) = delete;

    SaveState& state() { return m_state; }

    // What is ticked in the folder tree.
    SaveRunReport saveTicked(const std::string& destination);
    // The given folders whole, each at its place below destination.
    SaveRunReport saveFolders(const std::vector<TreeItem>& folders, const std::string& destination);
    // Rows of one folder's list, into destination.
    SaveRunReport saveFiles(const std::vector<FileListRow>& rows, const std::string& destination);

private:
    SaveState m_state;
    SaveContext m_save;
    SaveRunContext m_run;
};

// Adds the counts of one part of a save to the total of the whole.
void accumulate(SaveRunReport& total, const SaveRunReport& part);

// What a save's report says, a line each, as both front ends show it: "Cannot save into DEST: reason." for a
// refused destination; otherwise "Saved W of N files (B bytes) in F folders to DEST", with what was skipped,
// failed or cut and whether the save was stopped, then one line for each file or folder that failed or was
// cut ("  PATH: reason"), and "  and N more" past the ones the report names.
std::vector<std::string> saveSummaryLines(const SaveRunReport& report, const std::string& destination);

// The Open command for one row of a folder's list: the file is read with the parameters of the volume the
// folder lies on, copied quietly into temporaryFolder as "QFX<n>.<extension>" (n from openFileCounter, which
// then moves on) and opened through opener. "Does not exist." goes through prompter when no copy was
// written.
OpenFoundFileOutcome openListedFile(const SaveSource& source, TreeItem listedFolder, const FileListRow& row,
                                    const std::string& temporaryFolder, int& openFileCounter,
                                    DesktopOpener& opener, Prompter& prompter);

} // namespace salvora
