// SPDX-License-Identifier: GPL-3.0-or-later
// A Basic Search of the session's selection, as the Basic Search window's "Next" and the basic command
// start it: which file systems it reads, the run with the NTFS walker, and the result it leaves for
// listing, saving, opening and the recovery log. A recovery log of a Basic Search brings the same result
// back without a scan.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/search_result.h"
#include "app/session.h"
#include "fsrecovery/basic_search.h"
#include "fsrecovery/ntfs/ntfs_basic_search.h"

namespace salvora {

inline constexpr const char* kBasicSearchNothingFound =
    "Recovery is not possible in Basic Search Mode, use other search mode to recover your data.";

// Basic Search walks the volume's own structures: FAT16, FAT32, NTFS and exFAT.
bool basicSearchReads(FileSystemKind fileSystem);

class BasicSearchRun final : public SearchResult {
public:
    BasicSearchRun(Session& session, ProgressSink& progress, Prompter& prompter, const StopFlag& stop);

    // Scans session.volumes.selectedVolume through session.CurrentDevicePath (both set by the selection)
    // and builds the folder tree; a stop request keeps what was found.
    BasicSearchOutcome run();
    // The result a loaded log put in the session. The $MFT's runs of an NTFS volume are read again (a few
    // sectors, not a scan): the file index is read through them.
    void restoreFromLog();

    SearchMode mode() const override { return SearchMode::Basic; }
    FolderFileWalker* walker() override { return m_walker.get(); }
    SaveSource saveSource() const override;
    LogWriteResult writeLog(const std::string& path, Prompter& prompter) override;

private:
    BasicSearchContext& context();

    Session& m_session;
    ProgressSink& m_progress;
    Prompter& m_prompter;
    const StopFlag& m_stop;
    NtfsRecordWalker m_ntfs;
    std::optional<BasicSearchContext> m_context;
    std::unique_ptr<FolderFileWalker> m_walker;
};

// The recovery log of the session's result, as a search of mode left it. The attached images are never
// written over.
LogWriteResult writeScanLog(Session& session, SearchMode mode, const std::string& path, Prompter& prompter);

} // namespace salvora
