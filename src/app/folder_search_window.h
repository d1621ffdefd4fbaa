// SPDX-License-Identifier: GPL-3.0-or-later
// What the Basic and Deep Search windows decide, apart from how they look: which phase the window is in,
// what "Next", "Stop", "Back", "Save", "Save Log", "Load Log" and closing do in each, and the message each
// refusal gives. The windows call these from their handlers and only show the outcome.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/drive_tree_page.h"
#include "app/targets.h"
#include "recoverylog/log_commands.h"
#include "volumes/disk_record.h"

namespace salvora {

inline constexpr const char* kBackWhileScanningMessage =
    "Disk scanning process is still going on.\n\nPlease allow the scanning process to be completed or you "
    "can "
    "also cancel the scanning by clicking on \xE2\x80\x98Stop\xE2\x80\x99 button.";
inline constexpr const char* kSaveNotAvailableMessage =
    "Saving function is not available at this step.\n\nTo save recovered data, first you need to scan the "
    "drive and recover the lost data.\n\nSelect the Drive from tree and click next to continue.";
inline constexpr const char* kSaveWhileScanningMessage =
    "Disk scanning process is still going on.\n\nTo save recovered data, please allow the scanning process "
    "to "
    "be completed.";
inline constexpr const char* kNothingTickedMessage =
    "No item has been selected. Please select the item you want to save from left panel.";
inline constexpr const char* kStopWaitText = "It may take a while, Please wait...";
inline constexpr const char* kValidatingPartitionText = "Validating Partition ...";
inline constexpr const char* kPopulatingListText = "Populating List Items, Please wait....";
inline constexpr const char* kFileSystemBoxCaption = "Search selected Drive's file system as:";

// The window saying that recovery is not possible in a mode.
struct NothingFoundTexts {
    static constexpr const char* caption = "Quillwort Salvora";
    static constexpr const char* heading = "Important:";
    static constexpr const char* first =
        "1. All Recovery Modes are recover data using different Data Recovery Techniques in different cases "
        "of "
        "Data Loss. In most of the cases, at least one recovery mode may work for you, even if another fails "
        "to recover your data.";
    static constexpr const char* second =
        "2. It is strongly recommended that you should allow every process to be completed 100%.";
    static constexpr const char* hidden = "1. When you need to recover data from Dynamic volumes (such as "
                                          "spanned, striped, mirrored, and RAID-5 "
                                          "volumes etc), you Must perform 'Logical Scanning' of drive by "
                                          "selecting the logical drive (e.g. Drive "
                                          "letter C:, D: or E: etc) from the Drives list tree.";
};
// "Recovery is not possible in Basic Search Mode, ..." or the Deep Search one.
const char* nothingFoundMessage(SearchMode mode);

// The entries of Deep Search's file-system box, in order, and the one a selection's file-system name picks.
inline constexpr const char* kFileSystemChoices[] = {"FAT16", "FAT32", "NTFS", "exFAT", "Unknown"};
inline constexpr int kDefaultFileSystemChoice = 1; // "FAT32"
int fileSystemChoiceFor(const std::string& fileSystemName);

class FolderSearchWindowState {
public:
    enum class Phase { Choosing, Scanning, Results };

    explicit FolderSearchWindowState(SearchMode mode) : m_mode(mode) {}
    SearchMode mode() const { return m_mode; }
    Phase phase() const { return m_phase; }

    // Work that runs on a worker of the window; set and cleared by the window around each worker.
    struct Busy {
        bool scan = false;            // a scan (and Deep Search's folder building after it)
        bool listing = false;         // a folder's files are listed
        bool save = false;            // files are being saved
        bool logLoad = false;         // a recovery log is being loaded
        bool partitionSearch = false; // a lost-partition search runs
    };
    Busy busy;

    // "Next".
    enum class NextAction { Nothing, Message, ConfirmWholeMedium, Start };
    struct NextDecision {
        NextAction action = NextAction::Nothing;
        std::string message;
        bool focusFileSystemBox = false; // Deep Search: the box takes the focus with its message
    };
    // Basic Search: the target the selected node stands for (none for the fixed nodes) and the end sector of
    // its selection. After a whole disk was confirmed, ask again with wholeDiskConfirmed.
    NextDecision decideBasicNext(const std::optional<Target>& target, std::uint64_t endSector,
                                 bool wholeDiskConfirmed) const;
    // Deep Search: the two range edits as typed, and the file-system box's entry.
    NextDecision decideDeepNext(const std::optional<Target>& target, const std::string& startText,
                                const std::string& endText, const std::string& fileSystemChoice) const;
    // A scan starts: the window shows its progress.
    void scanStarted();
    // The scan (and building) ended: the result is shown. foundNothing: the tree holds Root alone (or Root
    // and an empty KLX_Miscellaneous).
    void scanEnded(bool foundNothing);
    // A recovery log was loaded: the window shows its result as after a scan.
    void logLoaded();

    // "Stop": true when a scan runs that the request can end (Deep Search's building phase cannot).
    bool stopApplies() const { return busy.scan; }

    // "Back".
    enum class BackAction { Message, ReturnToDrives, Close };
    struct BackDecision {
        BackAction action = BackAction::Close;
        std::string message;
    };
    BackDecision decideBack() const;
    // The window went back to its drive tree.
    void returnedToDrives();

    // "Save" (the button, tickedSomething the folder tree's top item is ticked or partly ticked), and the
    // folder tree menu's "Save" (its menu appears only when a result exists and no scan runs).
    std::optional<std::string> refuseSave(bool tickedSomething) const;

    // The recovery log commands and closing.
    LogWindowState logWindow() const;

    // Once per scan, when a listing ends on a scan that found nothing: true when the window saying that
    // recovery is not possible is to be shown now.
    bool takeNothingFoundWindow();

    bool holdsResult() const { return m_holdsResult; }
    bool anyWork() const {
        return busy.scan || busy.listing || busy.save || busy.logLoad || busy.partitionSearch;
    }

private:
    SearchMode m_mode;
    Phase m_phase = Phase::Choosing;
    bool m_holdsResult = false;
    int m_nothingFound = 0; // 0 before a scan; 1 a scan found nothing; 2 its window was shown
};

} // namespace salvora
