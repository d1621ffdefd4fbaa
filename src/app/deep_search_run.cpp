// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/deep_search_run.h"

#include "app/basic_search_run.h"
#include "save/deep_save_volumes.h"
#include "volumes/volume_parameters.h"

namespace salvora {

// The check defers entirely to Basic Search's, so widening or narrowing the file systems Basic
// Search walks changes what Deep Search accepts too.
bool deepSearchReads(FileSystemKind fileSystem) {
    // Deep Search rebuilds exactly the file systems that Basic Search walks.
    return basicSearchReads(fileSystem);
}

// A partition or logical drive keeps its own sectors, with the scan starting at the volume itself.
// A whole disk is widened to every sector instead. For example, a disk of 1,000,000 sectors whose
// first listed partition starts at 2048 gives {0, 1000000, 2048}.
std::optional<DeepSearchRange> deepSearchDefaultRange(Session& session, const Target& target,
                                                      const SelectedVolume& selection) {
    DeepSearchRange range{selection.start, selection.end, selection.start};
    if (target.kind != Target::Kind::WholeDisk)
        return range;
    const std::optional<std::uint64_t> sectors = sectorCountOf(session, selection.devicePath);
    // A size of zero is refused like an unknown size, since it would leave an empty range.
    if (!sectors || *sectors == 0)
        return std::nullopt;
    range.start = 0;
    range.end = *sectors;
    const PartitionList& list = session.volumes.partitionLists[static_cast<std::size_t>(target.disk)];
    // A disk with no listed partition falls back to sector 0 as the volume start.
    range.volumeStart = list.count > 0 ? list.rows[0].start : 0;
    return range;
}

DeepSearchRun::DeepSearchRun(Session& session, ProgressSink& progress, Prompter& prompter,
                             const StopFlag& stop)
    : SearchResult(session.folders), m_session(session), m_progress(progress), m_prompter(prompter),
      m_stop(stop) {}

// The walker and save volumes are made from the context, so they are dropped before the context is
// replaced. No object built from the previous context outlives it.
DeepSearchContext& DeepSearchRun::context(FileSystemKind fileSystem, const DeepSearchRange& range) {
    m_walker.reset();
    m_volumes.reset();
    m_context.emplace(DeepSearchContext{m_session.devices, m_session.CurrentDevicePath, fileSystem,
                                        range.start, range.end, range.volumeStart, m_session.volumes,
                                        m_session.tables, m_session.folders, m_session.deep, m_progress,
                                        m_prompter, m_stop});
    return *m_context;
}

DeepSearchOutcome DeepSearchRun::run(FileSystemKind fileSystem, const DeepSearchRange& range) {
    VolumeState& volumes = m_session.volumes;
    ComputeVolumeParameters(volumes, m_session.devices);
    // The freshly computed parameters are copied aside into computedParameters before the search
    // runs.
    volumes.computedParameters = volumes.volumeParameters;
    // The session's selection takes the scanned range, so a log written afterwards records these
    // sectors rather than the drive's own.
    volumes.selectedVolume.start = range.start;
    volumes.selectedVolume.end = range.end;
    DeepSearchContext& search = context(fileSystem, range);
    const DeepSearchOutcome outcome = RunDeepSearch(search);
    // The walker and save volumes are built only after the search returns, so they cover whatever
    // was found, even when a stop ended the scan early.
    m_walker = DeepSearchFolderWalker(search);
    m_volumes = DeepSearchSaveVolumes(search);
    return outcome;
}

void DeepSearchRun::restoreFromLog() {
    const SelectedVolume& selection = m_session.volumes.selectedVolume;
    // Nothing is scanned here. The context is rebuilt from the selection the log loaded, and the
    // volume start comes from the log's recorded drive start.
    DeepSearchContext& search =
        context(selection.fileSystem, {selection.start, selection.end, m_session.log.origin.driveStart});
    m_walker = DeepSearchFolderWalker(search);
    m_volumes = DeepSearchSaveVolumes(search);
}

SaveSource DeepSearchRun::saveSource() const {
    // Before any run or restore there is no context, so the session's current device is used. The
    // volume selector is then null.
    const std::string devicePath = m_context ? m_context->devicePath : m_session.CurrentDevicePath;
    return {m_session.devices, devicePath,     m_session.volumes.partType, m_session.volumes.volumeParameters,
            m_session.folders, m_volumes.get()};
}

LogWriteResult DeepSearchRun::writeLog(const std::string& path, Prompter& prompter) {
    // The file system searched for and the volume start are written back into the session first,
    // because writeScanLog reads them from there. Without a context, the session's values are
    // written unchanged.
    if (m_context) {
        m_session.volumes.selectedVolume.fileSystem = m_context->fileSystem;
        m_session.log.origin.driveStart = m_context->volumeStart;
    }
    return writeScanLog(m_session, SearchMode::Deep, path, prompter);
}

} // namespace salvora
