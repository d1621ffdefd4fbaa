// SPDX-License-Identifier: GPL-3.0-or-later
// A Deep Search of a sector range of the session's selection, as the Deep Search window's "Next" and the
// deep command start it: the checks of the file-system choice and the range, the range a selection offers,
// the run, and the result it leaves for listing, saving (each file with its own volume's parameters),
// opening and the recovery log. A recovery log of a Deep Search brings the same result back through the
// same context, without a scan.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/search_result.h"
#include "app/session.h"
#include "app/targets.h"
#include "carving/carving_scan.h"
#include "fsrecovery/deep/deep_search.h"

namespace salvora {

inline constexpr const char* kDeepSearchNothingFound =
    "Recovery is not possible in Deep Search Mode, use other search mode to recover your data.";
inline constexpr const char* kChooseFileSystemMessage =
    "Select file system type for recovery of selected drive.";

// The file systems a Deep Search can be told to look for.
bool deepSearchReads(FileSystemKind fileSystem);

// A range that is empty or backwards is refused with kEndSectorMessage.
struct DeepSearchRange {
    std::uint64_t start = 0; // first sector scanned
    std::uint64_t end = 0;   // the scan runs while the chunk start is below this sector
    // Where the volume itself begins, for the NTFS branch: the selection's start, or for a whole disk the
    // start of its first partition.
    std::uint64_t volumeStart = 0;
};

// The range the sector-range slider offers for a target's selection: a partition's or drive's own sectors,
// a whole disk from sector 0 to its end. None when a whole disk's size cannot be told.
std::optional<DeepSearchRange> deepSearchDefaultRange(Session& session, const Target& target,
                                                      const SelectedVolume& selection);

class DeepSearchRun final : public SearchResult {
public:
    DeepSearchRun(Session& session, ProgressSink& progress, Prompter& prompter, const StopFlag& stop);

    // Scans range of the selection's device for the structures of fileSystem and rebuilds the folders. The
    // parameters computed for the selection stay as they are; the search works on its own set. A stop
    // request keeps what was found.
    DeepSearchOutcome run(FileSystemKind fileSystem, const DeepSearchRange& range);
    // The result a loaded log put in the session.
    void restoreFromLog();

    SearchMode mode() const override { return SearchMode::Deep; }
    FolderFileWalker* walker() override { return m_walker.get(); }
    SaveSource saveSource() const override;
    // The log records the file system searched for as the partition's type, and the volume's own start.
    LogWriteResult writeLog(const std::string& path, Prompter& prompter) override;

private:
    DeepSearchContext& context(FileSystemKind fileSystem, const DeepSearchRange& range);

    Session& m_session;
    ProgressSink& m_progress;
    Prompter& m_prompter;
    const StopFlag& m_stop;
    std::optional<DeepSearchContext> m_context;
    std::unique_ptr<FolderFileWalker> m_walker;
    std::unique_ptr<SaveVolumeSelector> m_volumes;
};

} // namespace salvora
