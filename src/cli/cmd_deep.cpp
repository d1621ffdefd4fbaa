// SPDX-License-Identifier: GPL-3.0-or-later
// salvora deep TARGET --fs FAT16|FAT32|NTFS: a Deep Search of a sector range of the target, printed and saved
// as the basic command does.
#include <ostream>
#include <unistd.h>

#include "app/deep_search_run.h"
#include "cli/command_target.h"
#include "cli/commands.h"
#include "cli/found_items_output.h"
#include "cli/interrupt.h"
#include "cli/save_log.h"
#include "cli/stderr_prompter.h"
#include "cli/terminal_progress.h"

namespace salvora::cli {

int runDeep(Session& session, const DeepOptions& options, OutputStreams streams) {
    const FileSystemKind fileSystem = fileSystemKindOf(options.fileSystem);
    // The file system is checked before the target is looked up, so an unusable --fs is a usage
    // error whatever the target.
    if (!deepSearchReads(fileSystem)) {
        streams.err << kChooseFileSystemMessage << "\n";
        return kExitUsage;
    }
    auto chosen = selectCommandTarget(session, options.target, SearchMode::Deep, streams.err);
    if (const int* exitCode = std::get_if<int>(&chosen))
        return *exitCode;
    const auto& [target, selection] = std::get<CommandTarget>(chosen);
    auto range = deepSearchDefaultRange(session, target, selection);
    if (!range) {
        streams.err << "salvora: cannot tell the size of " << targetText(target) << "\n";
        return kExitFailure;
    }
    // --range overrides the computed default, which is kept when the option is absent.
    if (!options.range.empty() && !parseSectorRange(options.range, range->start, range->end)) {
        streams.err << "salvora: invalid --range '" << options.range << "': use START-END in sectors\n";
        return kExitUsage;
    }
    // This check runs after --range is applied, so an empty or reversed range such as 100-100 or
    // 200-100 is refused before any read.
    if (range->start >= range->end) {
        streams.err << kEndSectorMessage << "\n";
        return kExitUsage;
    }

    TerminalProgress progress(streams.err, options.showProgress && isatty(STDERR_FILENO) != 0);
    StderrPrompter prompter(streams.err, progress);
    StopFlag stop{false};
    DeepSearchRun search(session, progress, prompter, stop);
    DeepSearchOutcome outcome;
    {
        // The interrupt guard covers only the search itself; the printing below runs after it.
        StopOnInterrupt interrupt(stop);
        outcome = search.run(fileSystem, *range);
    }
    progress.finish();
    if (outcome.stopped)
        streams.err << "salvora: stopped; showing what was found so far\n";
    if (outcome.nothingFound)
        streams.err << kDeepSearchNothingFound << "\n";

    // Results are printed even when the search was stopped.
    const int shown =
        writeFoundItems({targetText(target), fileSystem, outcome.stopped, search}, options, streams);
    if (options.saveLog.empty())
        return shown;
    const int logged = saveScanLog(search, options.saveLog, prompter, streams.err);
    // When both steps fail, the output's status wins; the log's status is returned only when
    // printing succeeded.
    return shown != kExitOk ? shown : logged;
}

} // namespace salvora::cli
