// SPDX-License-Identifier: GPL-3.0-or-later
// salvora basic TARGET: a Basic Search of a volume, printed as the folder tree, one folder's file list
// (--ls) or JSON for scripts (--json, --files).
#include <ostream>
#include <unistd.h>

#include "app/basic_search_run.h"
#include "cli/command_target.h"
#include "cli/commands.h"
#include "cli/found_items_output.h"
#include "cli/interrupt.h"
#include "cli/save_log.h"
#include "cli/stderr_prompter.h"
#include "cli/terminal_progress.h"

namespace salvora::cli {

int runBasic(Session& session, const BasicOptions& options, OutputStreams streams) {
    auto chosen = selectCommandTarget(session, options.target, SearchMode::Basic, streams.err);
    if (const int* exitCode = std::get_if<int>(&chosen))
        return *exitCode;
    const auto& [target, selection] = std::get<CommandTarget>(chosen);
    if (!basicSearchReads(selection.fileSystem)) {
        streams.err << "salvora: " << targetText(target)
                    << " holds no FAT16, FAT32, NTFS or exFAT volume that can be recognised\n";
        return kExitFailure;
    }

    TerminalProgress progress(streams.err, options.showProgress && isatty(STDERR_FILENO) != 0);
    StderrPrompter prompter(streams.err, progress);
    StopFlag stop{false};
    BasicSearchRun search(session, progress, prompter, stop);
    BasicSearchOutcome outcome;
    {
        StopOnInterrupt interrupt(stop);
        outcome = search.run();
    }
    progress.finish();
    if (!outcome.parametersComputed && !outcome.parametersRecovered && !outcome.stopped) {
        // A FAT scan that could not recover the layout either has said so through the prompter.
        if (!BasicSearchRecoversParameters(outcome.fileSystem))
            streams.err << "salvora: unable to calculate the " << fileSystemName(outcome.fileSystem)
                        << " parameters of " << targetText(target)
                        << ": its boot sector and backup are damaged or missing\n";
        return kExitFailure;
    }
    if (outcome.stopped)
        streams.err << "salvora: stopped; showing what was found so far\n";
    if (outcome.nothingFound)
        streams.err << kBasicSearchNothingFound << "\n";

    const int shown =
        writeFoundItems({targetText(target), outcome.fileSystem, outcome.stopped, search}, options, streams);
    if (options.saveLog.empty())
        return shown;
    // After the output: the tree then holds every folder's own name, as the log should.
    const int logged = saveScanLog(search, options.saveLog, prompter, streams.err);
    return shown != kExitOk ? shown : logged;
}

} // namespace salvora::cli
