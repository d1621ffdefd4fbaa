// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/save_run.h"

#include <cstring>

#include "base/saturating.h"

namespace salvora {
namespace {

// The Open command's copy is quiet: nothing is asked, an earlier copy of its name is replaced.
class ReplaceWithoutAsking final : public ConflictPrompter {
public:
    // Every conflict is answered with OverwriteAll and the existing path itself as the target, so
    // the copy keeps its name and replaces the file already there without a question being asked.
    ReplaceAnswer askReplace(const std::string& existingPath, const std::string&) override {
        return {ConflictAnswer::OverwriteAll, existingPath, false};
    }
};

} // namespace

// m_state is declared before m_save, and m_save before m_run, so each member is constructed before
// the member that is handed it. Reordering those declarations would pass a not-yet-constructed
// member.
SaveRun::SaveRun(const SaveSource& source, FolderFileWalker& walker, const SaveSeams& seams)
    : m_save{source.devices, source.devicePath, source.fileSystem, source.params,
             m_state,        seams.progress,    seams.conflicts,   seams.prompter},
      m_run{source.folders, walker, m_save, seams.run, source.volumes} {}

// All three saves run through the one m_run, which carries m_save and so m_state. The Stop and
// Skip flags set through state() therefore reach whichever of them is running.
SaveRunReport SaveRun::saveTicked(const std::string& destination) {
    return RunTreeSave(m_run, destination);
}

SaveRunReport SaveRun::saveFolders(const std::vector<TreeItem>& folders, const std::string& destination) {
    return SaveFolderSubtrees(m_run, folders, destination);
}

SaveRunReport SaveRun::saveFiles(const std::vector<FileListRow>& rows, const std::string& destination) {
    return SaveListedFiles(m_run, rows, destination);
}

// Counts are added plainly. The two byte totals use saturatingAdd, so a sum past the type's
// largest value stays there instead of wrapping to a small number.
void accumulate(SaveRunReport& total, const SaveRunReport& part) {
    total.totals.files += part.totals.files;
    total.totals.folders += part.totals.folders;
    total.totals.bytes = saturatingAdd(total.totals.bytes, part.totals.bytes);
    total.filesWritten += part.filesWritten;
    total.bytesWritten = saturatingAdd(total.bytesWritten, part.bytesWritten);
    total.filesSkipped += part.filesSkipped;
    total.filesFailed += part.filesFailed;
    total.filesCut += part.filesCut;
    total.filesOverwritten += part.filesOverwritten;
    total.filesUncertain += part.filesUncertain;
    total.filesDamaged += part.filesDamaged;
    total.filesEncrypted += part.filesEncrypted;
    total.notable += part.notable;
    total.foldersFailed += part.foldersFailed;
    // Noted files are kept from the earliest parts up to kMostNotedFiles and later ones are
    // dropped. notable still counts the dropped ones, which lets saveSummaryLines add its "and N
    // more" line.
    for (const NotedFile& noted : part.noted)
        if (total.noted.size() < kMostNotedFiles)
            total.noted.push_back(noted);
    // The first part that refused its destination decides the error kept; later refusals do not
    // overwrite it.
    if (total.destinationRefusal == 0)
        total.destinationRefusal = part.destinationRefusal;
    // One stopped part marks the whole save as stopped.
    total.stopped = total.stopped || part.stopped;
    total.filesFromFreeClusters += part.filesFromFreeClusters;
    total.filesFromConsecutiveClusters += part.filesFromConsecutiveClusters;
}

std::vector<std::string> saveSummaryLines(const SaveRunReport& report, const std::string& destination) {
    // A refused destination replaces the whole summary with one line, whose reason is the strerror
    // text of the stored error number.
    if (report.destinationRefusal != 0)
        return {"Cannot save into " + destination + ": " + std::strerror(report.destinationRefusal) + "."};
    // With 5 files counted and 3 written, holding 1200 bytes in 2 folders, the head reads "Saved 3
    // of 5 files (1200 bytes) in 2 folders to DEST".
    std::string head = "Saved " + std::to_string(report.filesWritten) + " of " +
                       std::to_string(report.totals.files) + " files (" +
                       std::to_string(report.bytesWritten) + " bytes) in " +
                       std::to_string(report.totals.folders) + " folders to " + destination;
    // Appends "; N what" only for a nonzero count, so a save with 2 failed files and nothing else
    // adds just "; 2 failed". The calls below fix the order of these clauses.
    const auto part = [&head](std::uint64_t count, const char* what) {
        if (count > 0)
            head += "; " + std::to_string(count) + what;
    };
    part(report.filesSkipped, " skipped");
    part(report.filesFailed, " failed");
    part(report.foldersFailed, " folders could not be created");
    part(report.filesCut, " cut short");
    part(report.filesOverwritten, " deleted files whose clusters now hold other files");
    part(report.filesUncertain, " deleted files read over another deleted file's clusters");
    part(report.filesFromFreeClusters, " deleted files read from the free clusters after their first");
    part(report.filesDamaged, " damaged");
    part(report.filesEncrypted, " encrypted, saved as stored");
    if (report.stopped)
        head += "; the save was stopped";
    std::vector<std::string> lines{head};
    for (const NotedFile& noted : report.noted)
        lines.push_back("  " + describeNotedFile(noted));
    // notable counts every noteworthy file, while noted holds at most kMostNotedFiles of them.
    // With 25 notable and 20 noted, the last line is "  and 5 more".
    if (report.notable > report.noted.size())
        lines.push_back("  and " + std::to_string(report.notable - report.noted.size()) + " more");
    return lines;
}

OpenFoundFileOutcome openListedFile(const SaveSource& source, TreeItem listedFolder, const FileListRow& row,
                                    const std::string& temporaryFolder, int& openFileCounter,
                                    DesktopOpener& opener, Prompter& prompter) {
    // Each Open gets its own quiet progress, its own conflict answerer and a fresh SaveState, so
    // no running save's state() is touched; only the counter is carried in.
    NullSaveProgress progress;
    ReplaceWithoutAsking conflicts;
    SaveState state;
    state.OpenFileCounter = openFileCounter;
    SaveContext context{source.devices, source.devicePath, source.fileSystem, source.params,
                        state,          progress,          conflicts,         prompter};
    // A result spanning several volumes: the file is read with the parameters of its folder's volume.
    if (source.volumes) {
        // The tree's root, or a folder with no node, leaves cluster0Start empty, so selectVolume
        // chooses the volume from the row alone.
        std::optional<std::uint64_t> cluster0Start;
        if (const FolderNode* node = source.folders.nodeOf(listedFolder);
            node && listedFolder != source.folders.tree.root())
            cluster0Start = node->cluster0Start;
        source.volumes->selectVolume(cluster0Start, row, context);
    }
    OpenFoundFileOutcome outcome = OpenFoundFile(context, row, temporaryFolder, opener);
    // The counter is written back after the open, so the next Open of this listing starts from the
    // number this one moved on to.
    openFileCounter = state.OpenFileCounter;
    return outcome;
}

} // namespace salvora
