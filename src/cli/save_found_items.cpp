// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/save_found_items.h"

#include <iostream>
#include <map>
#include <unistd.h>

#include "app/save_run.h"
#include "cli/conflict_answers.h"
#include "cli/interrupt.h"
#include "cli/stderr_prompter.h"
#include "cli/terminal_progress.h"
#include "cli/tree_paths.h"

namespace salvora::cli {
namespace {

// Bytes are divided by 512 so that the bar's positions are sectors, as its rate display assumes.
constexpr std::uint64_t kBytesPerStep = 512; // the progress bar counts in sectors

// The writers' progress on the terminal bar: one bar over the bytes of the whole save.
class TerminalSaveProgress final : public SaveProgress, public SaveRunProgress {
public:
    explicit TerminalSaveProgress(TerminalProgress& bar) : m_bar(bar) {}

    // The +1 keeps the end above the start, so the percentage shows even for zero bytes. For
    // example 1000 bytes gives the range 0 to 2.
    void counted(const SaveRunTotals& totals) override {
        m_bar.setStatus("Counting: " + std::to_string(totals.folders) + " folders, " +
                        std::to_string(totals.files) + " files");
        m_bar.setRange(0, totals.bytes / kBytesPerStep + 1);
    }
    void folderSaved(std::uint64_t, std::uint64_t) override {}
    // Adds the finished file's last reported size to the running total before the next file starts
    // at zero. For example, after a 4096-byte file, 1024 bytes of the next file give position
    // (4096+1024)/512 = 10.
    void fileStarted(const std::string&, const std::string& displayName) override {
        m_bytesBefore += m_currentBytes;
        m_currentBytes = 0;
        m_bar.setStatus("Saving " + displayName);
    }
    void bytesText(const std::string&) override {}
    void countText(const std::string&) override {}
    void currentBarRange(std::uint64_t) override {}
    // The position is cumulative over the whole save, not per file.
    void currentBarPosition(std::uint64_t bytes) override {
        m_currentBytes = bytes;
        m_bar.setPosition((m_bytesBefore + bytes) / kBytesPerStep);
    }
    void currentBarFull() override {}
    void totalBarStep() override {}

private:
    TerminalProgress& m_bar;
    std::uint64_t m_bytesBefore = 0;
    std::uint64_t m_currentBytes = 0;
};

// The named paths sorted into folders to tick and files to save, by the folder that lists them.
struct Selection {
    std::vector<TreeItem> folders;
    std::map<std::string, std::vector<FileListRow>> filesByFolder; // folder path -> rows
    std::vector<std::string> missing;
};

// A path that names a folder is taken as a folder. Otherwise it is taken as a file in its parent
// folder, and every non-folder row with that exact name is added. A path that matches neither is
// listed as missing.
Selection selectPaths(FolderModel& model, FolderFileWalker& walker, const std::vector<std::string>& paths) {
    Selection selection;
    for (const std::string& path : paths) {
        if (auto folder = findFolder(model, path)) {
            selection.folders.push_back(*folder);
            continue;
        }
        const auto [folderPath, name] = splitFilePath(path);
        auto folder = findFolder(model, folderPath);
        FileList list;
        // When the parent folder is not found, the list stays empty and the path ends up missing.
        if (folder)
            PopulateList(model, *folder, &walker, list);
        bool found = false;
        for (const FileListRow& row : list.rows)
            if (!row.folder && row.cells[file_list::Name] == name) {
                selection.filesByFolder[folderPath].push_back(row);
                found = true;
            }
        if (!found)
            selection.missing.push_back(path);
    }
    return selection;
}

} // namespace

int saveFoundItems(const SaveSource& source, FolderFileWalker& walker, const SaveFoundItemsJob& job,
                   OutputStreams streams) {
    // The policy is checked again here, so callers that skip the command-line check still get a
    // usage error.
    auto policy = parseConflictPolicy(job.onConflict);
    if (!policy) {
        streams.err << "salvora: --on-conflict takes ask, overwrite, skip or rename\n";
        return kExitUsage;
    }
    FolderModel& model = source.folders;
    Selection selection = selectPaths(model, walker, job.paths);
    // Nothing is saved when any named path is missing; every missing path is reported first.
    if (!selection.missing.empty()) {
        for (const std::string& path : selection.missing)
            streams.err << "salvora: nothing named " << path << " in the result\n";
        return kExitFailure;
    }

    // The bar draws only when progress is wanted and stderr is a terminal.
    TerminalProgress bar(streams.err, job.showProgress && isatty(STDERR_FILENO) != 0);
    TerminalSaveProgress progress(bar);
    StderrPrompter prompter(streams.err, bar);
    CliConflictPrompter conflicts(*policy, std::cin, streams.err);
    // The same object serves both progress interfaces.
    SaveRun run(source, walker, {progress, conflicts, prompter, &progress});
    // Ctrl+C sets the run's StopSaving. The handler lasts until this function returns.
    StopOnInterrupt interrupt(run.state().StopSaving);

    SaveRunReport report;
    // With no paths named, the save starts from the root and saves everything.
    if (job.paths.empty())
        accumulate(report, run.saveFolders({model.tree.root()}, job.destination));
    else if (!selection.folders.empty())
        accumulate(report, run.saveFolders(selection.folders, job.destination));
    // Files are saved one folder group at a time, in path order, into the destination plus their
    // folder path. "/" maps to the destination itself. Once the save is stopped or refused, the
    // remaining groups are skipped.
    for (const auto& [folderPath, rows] : selection.filesByFolder)
        if (!report.stopped && report.destinationRefusal == 0)
            accumulate(report, run.saveFiles(rows, job.destination + (folderPath == "/" ? "" : folderPath)));
    // Clears the bar's line so that the summary starts on a clean line.
    bar.finish();

    // The prefix goes only in front of the first summary line.
    if (report.destinationRefusal != 0)
        streams.err << "salvora: ";
    for (const std::string& line : saveSummaryLines(report, job.destination))
        streams.err << line << "\n";
    // Any incomplete report fails the command.
    return report.incomplete() ? kExitFailure : kExitOk;
}

} // namespace salvora::cli
