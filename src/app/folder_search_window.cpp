// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/folder_search_window.h"

#include "app/basic_search_run.h"
#include "app/carve_window.h"
#include "app/deep_search_run.h"
#include "base/text.h"

namespace salvora {
namespace {

using NextDecision = FolderSearchWindowState::NextDecision;
using NextAction = FolderSearchWindowState::NextAction;

// Builds a Message decision. Only Deep Search's file-system refusal passes true, so that the
// window moves the focus to its file-system box along with the message.
NextDecision message(const char* text, bool focusFileSystemBox = false) {
    return {NextAction::Message, text, focusFileSystemBox};
}

} // namespace

const char* nothingFoundMessage(SearchMode mode) {
    return mode == SearchMode::Deep ? kDeepSearchNothingFound : kBasicSearchNothingFound;
}

// Maps a file-system name to its index in kFileSystemChoices. The checks run in this order, so a
// name containing "FAT16", or exactly "FAT", gives 0 before the FAT32 test is reached. "exFAT"
// must match exactly, and anything unmatched gives 4 ("Unknown"). For example, "FAT32" is neither
// "FAT" nor contains "FAT16", so it gives 1.
int fileSystemChoiceFor(const std::string& fileSystemName) {
    if (fileSystemName.find("FAT16") != std::string::npos || fileSystemName == "FAT")
        return 0;
    if (fileSystemName.find("FAT32") != std::string::npos)
        return 1;
    if (fileSystemName.find("NTFS") != std::string::npos)
        return 2;
    if (fileSystemName == "exFAT")
        return 3;
    return 4;
}

NextDecision FolderSearchWindowState::decideBasicNext(const std::optional<Target>& target,
                                                      std::uint64_t endSector,
                                                      bool wholeDiskConfirmed) const {
    // Returns the default Nothing decision, so Next is silently ignored while a partition search
    // or log load runs, or once a scan or result is showing.
    if (busy.partitionSearch || busy.logLoad || m_phase != Phase::Choosing)
        return {};
    if (!target)
        return message(kSelectDriveFirstMessage);
    // A whole disk first asks for confirmation. Only the caller's second call, with
    // wholeDiskConfirmed true, goes on to the end-sector check.
    if (target->kind == Target::Kind::WholeDisk && !wholeDiskConfirmed)
        return {NextAction::ConfirmWholeMedium, {}, false};
    if (endSector == 0)
        return message(kEndSectorMessage);
    return {NextAction::Start, {}, false};
}

NextDecision FolderSearchWindowState::decideDeepNext(const std::optional<Target>& target,
                                                     const std::string& startText, const std::string& endText,
                                                     const std::string& fileSystemChoice) const {
    // The phase is tested only after the target, so a missing selection is reported even outside
    // Choosing, unlike decideBasicNext.
    if (busy.partitionSearch || busy.logLoad)
        return {};
    if (!target)
        return message(kSelectDriveFirstMessage);
    if (m_phase != Phase::Choosing)
        return {};
    const auto start = sectorFieldValue(startText);
    const auto end = sectorFieldValue(endText);
    // Text that does not parse, or an empty or reversed range, gets the end-sector message. For
    // example, start 100 and end 100 fails because start >= end.
    if (!start || !end || *start >= *end)
        return message(kEndSectorMessage);
    // The box's entry must name a file system Deep Search can read; the refusal asks for the box
    // to take the focus.
    if (!deepSearchReads(fileSystemKindOf(fileSystemChoice)))
        return message(kChooseFileSystemMessage, true);
    return {NextAction::Start, {}, false};
}

void FolderSearchWindowState::scanStarted() {
    m_phase = Phase::Scanning;
    // The result flags are cleared so that an earlier result or nothing-found state does not carry
    // into this scan. Resetting m_nothingFound to 0 lets takeNothingFoundWindow fire again for
    // this scan.
    m_holdsResult = false;
    m_nothingFound = 0;
    busy.scan = true;
}

void FolderSearchWindowState::scanEnded(bool foundNothing) {
    busy.scan = false;
    m_phase = Phase::Results;
    m_holdsResult = !foundNothing;
    // 1 arms the nothing-found window for exactly one takeNothingFoundWindow call.
    m_nothingFound = foundNothing ? 1 : 0;
}

void FolderSearchWindowState::logLoaded() {
    m_phase = Phase::Results;
    m_holdsResult = true;
    // A loaded log always counts as holding a result, so it never arms the nothing-found window.
    m_nothingFound = 0;
}

FolderSearchWindowState::BackDecision FolderSearchWindowState::decideBack() const {
    // Any running worker except a partition search blocks Back with the scanning message.
    if (busy.scan || busy.listing || busy.save || busy.logLoad)
        return {BackAction::Message, kBackWhileScanningMessage};
    // A loaded log shows its result as a scan would: Back leaves it for the drive tree too.
    if (m_phase != Phase::Choosing)
        return {BackAction::ReturnToDrives, {}};
    return {BackAction::Close, {}};
}

void FolderSearchWindowState::returnedToDrives() {
    // The same reset as scanStarted, except that the busy flags are left as the window set them.
    m_phase = Phase::Choosing;
    m_holdsResult = false;
    m_nothingFound = 0;
}

std::optional<std::string> FolderSearchWindowState::refuseSave(bool tickedSomething) const {
    // The scan is checked before the phase, so Save during a scan (phase Scanning) gets the
    // scanning message rather than the not-available one. nullopt lets the save go ahead.
    if (busy.scan)
        return std::string(kSaveWhileScanningMessage);
    if (m_phase != Phase::Results)
        return std::string(kSaveNotAvailableMessage);
    if (!tickedSomething)
        return std::string(kNothingTickedMessage);
    return std::nullopt;
}

LogWindowState FolderSearchWindowState::logWindow() const {
    // A partition search counts as busy together with a scan. The fields follow LogWindowState's
    // order: result held, busy, log loading.
    return {m_holdsResult, busy.scan || busy.partitionSearch, busy.logLoad};
}

bool FolderSearchWindowState::takeNothingFoundWindow() {
    // Only the 1 state answers true; moving it to 2 makes later calls false until scanStarted or
    // returnedToDrives resets it.
    if (m_nothingFound != 1)
        return false;
    m_nothingFound = 2;
    return true;
}

} // namespace salvora
