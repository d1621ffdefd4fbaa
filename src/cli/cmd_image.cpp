// SPDX-License-Identifier: GPL-3.0-or-later
// salvora image TARGET --out FILE [--map MAPFILE]: copies a card to an image file before anything else reads
// it, the readable areas first, with a map of what could not be read; the same command again goes on where
// it stopped and tries the unreadable sectors once more. Ctrl+C stops between two reads with the map saved.
#include <ostream>
#include <unistd.h>

#include "app/image_run.h"
#include "cli/commands.h"
#include "cli/device_access.h"
#include "cli/interrupt.h"
#include "cli/terminal_progress.h"

namespace salvora::cli {

int runImage(Session& session, const ImageOptions& options, OutputStreams streams) {
    // Partitionless disks are not searched: the copy is of the disk as it is.
    auto target = parseTarget(options.target);
    if (!target) {
        streams.err << "salvora: " << target.error().message << "\n";
        return kExitUsage;
    }
    listDrives(session, SearchMode::Basic, false);
    TerminalProgress progress(streams.err, options.showProgress && isatty(STDERR_FILENO) != 0);
    StopFlag stop{false};
    ImageRequest request{options.out, options.map, options.commandLine};
    Result<ImageRunResult> result = [&]() -> Result<ImageRunResult> {
        auto source = imageSourceOf(session, session.driveTree, *target);
        if (!source)
            return source.error();
        StopOnInterrupt interrupt(stop);
        return RunImage(*source, request, progress, stop);
    }();
    progress.finish();
    if (!result) {
        streams.err << "salvora: " << result.error().message << "\n";
        reportUnreadableDevices(session, streams.err);
        return kExitFailure;
    }
    streams.out << imageSummary(*result) << "\n";
    return imageComplete(*result) ? kExitOk : kExitFailure;
}

} // namespace salvora::cli
