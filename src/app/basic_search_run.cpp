// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/basic_search_run.h"

namespace salvora {

bool basicSearchReads(FileSystemKind fileSystem) {
    return isWalkedFileSystem(fileSystem);
}

BasicSearchRun::BasicSearchRun(Session& session, ProgressSink& progress, Prompter& prompter,
                               const StopFlag& stop)
    : SearchResult(session.folders), m_session(session), m_progress(progress), m_prompter(prompter),
      m_stop(stop), m_ntfs(session.ntfs) {}

// The context is rebuilt on each call, so it picks up the session's current device path and
// volume. The old one is destroyed, which is why run and restoreFromLog drop m_walker before
// calling this.
BasicSearchContext& BasicSearchRun::context() {
    // The device path is the one the selection (or the log) set.
    m_context.emplace(BasicSearchContext{m_session.devices, m_session.CurrentDevicePath, m_session.volumes,
                                         m_session.tables, m_session.folders, m_progress, m_prompter,
                                         m_stop});
    return *m_context;
}

BasicSearchOutcome BasicSearchRun::run() {
    m_walker.reset();
    BasicSearchContext& search = context();
    // NTFS volumes are read through m_ntfs, which the walker below shares.
    BasicSearchOutcome outcome = RunBasicSearch(search, &m_ntfs);
    // The walker is made after the search, over the tree it has just built.
    m_walker = BasicSearchFolderWalker(search, &m_ntfs);
    return outcome;
}

void BasicSearchRun::restoreFromLog() {
    m_walker.reset();
    BasicSearchContext& search = context();
    // The same order as run: the context is fresh, the result is restored, and then the walker is
    // made.
    RestoreBasicSearch(search, &m_ntfs);
    m_walker = BasicSearchFolderWalker(search, &m_ntfs);
}

SaveSource BasicSearchRun::saveSource() const {
    // After a run or restore, the path that search used; before either, the session's current one.
    const std::string devicePath = m_context ? m_context->devicePath : m_session.CurrentDevicePath;
    return {m_session.devices, devicePath, m_session.volumes.selectedVolume.fileSystem,
            m_session.volumes.volumeParameters, m_session.folders};
}

LogWriteResult BasicSearchRun::writeLog(const std::string& path, Prompter& prompter) {
    return writeScanLog(m_session, SearchMode::Basic, path, prompter);
}

LogWriteResult writeScanLog(Session& session, SearchMode mode, const std::string& path, Prompter& prompter) {
    // Disk images are listed first, then volume images, so the log writer knows every attached
    // image file.
    std::vector<std::string> images = session.sources.diskImages;
    images.insert(images.end(), session.sources.volumeImages.begin(), session.sources.volumeImages.end());
    const RecoveryLogView view{mode, session.log.origin, session.volumes, session.tables, session.folders};
    return WriteRecoveryLog(view, path, session.log, prompter, images);
}

} // namespace salvora
