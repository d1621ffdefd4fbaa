// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a recovery log as the Basic or Deep Search window's "Load Log" and the load-log command do: the
// log is read into the session after the medium was found among the listed drives, and the result of the
// log's search is set up again for listing, saving, opening and writing the log anew.
#pragma once

#include <memory>
#include <string>

#include "app/search_result.h"
#include "app/session.h"
#include "recoverylog/recovery_log_reader.h"

namespace salvora {

class LoadLogRun {
public:
    LoadLogRun(Session& session, ProgressSink& progress, Prompter& prompter);

    // Loads the log at path (or at the session's pending log path when that is set) as the window of mode
    // would. tree is the drive tree of the last listing, whose disks without partitions are looked at too.
    // A log of the other search answers OtherMode: the front end loads it again with that mode (or hands it
    // to that mode's window).
    LogLoadOutcome load(SearchMode mode, const std::string& path, const DriveTree* tree);

    // The result of the last load that succeeded; null before.
    SearchResult* result() { return m_result.get(); }

private:
    Session& m_session;
    ProgressSink& m_progress;
    Prompter& m_prompter;
    StopFlag m_noStop{false}; // a loaded result is never scanned
    std::unique_ptr<SearchResult> m_result;
};

} // namespace salvora
