// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/load_log_run.h"

#include "app/basic_search_run.h"
#include "app/deep_search_run.h"

namespace salvora {

// Only references are kept: the session, sink and prompter must outlive this object and every
// result it hands out.
LoadLogRun::LoadLogRun(Session& session, ProgressSink& progress, Prompter& prompter)
    : m_session(session), m_progress(progress), m_prompter(prompter) {}

LogLoadOutcome LoadLogRun::load(SearchMode mode, const std::string& path, const DriveTree* tree) {
    // Cleared first, so a failed or redirected load leaves result() null rather than pointing at
    // an earlier result.
    m_result.reset();
    RecoveryLogLoadContext context{mode,
                                   m_session.log,
                                   m_session.CurrentDevicePath,
                                   m_session.volumes,
                                   m_session.tables,
                                   m_session.folders,
                                   m_session.deep,
                                   m_session.driveList,
                                   m_progress,
                                   m_prompter};
    context.driveTree = tree;
    const LogLoadOutcome outcome = LoadRecoveryLog(context, path);
    // Every non-Loaded status, OtherMode included, goes back to the caller with no result set up.
    if (outcome.status != LogLoadOutcome::Status::Loaded)
        return outcome;
    // The run type follows the mode the log reports, not the requested one. Each run gets
    // m_noStop, which stays false.
    if (outcome.mode == SearchMode::Deep) {
        auto deep = std::make_unique<DeepSearchRun>(m_session, m_progress, m_prompter, m_noStop);
        deep->restoreFromLog();
        m_result = std::move(deep);
    } else {
        auto basic = std::make_unique<BasicSearchRun>(m_session, m_progress, m_prompter, m_noStop);
        basic->restoreFromLog();
        m_result = std::move(basic);
    }
    return outcome;
}

} // namespace salvora
