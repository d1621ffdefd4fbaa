// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/carve_run.h"

#include <filesystem>

#include "carving/carve_modes.h"
#include "carving/data_files.h"

namespace salvora {

// Each of the three modes maps to its own value; a value outside them falls back to Photo.
SearchMode searchModeOf(CarveMode mode) {
    switch (mode) {
    case CarveMode::Photo:
        return SearchMode::Photo;
    case CarveMode::Signature:
        return SearchMode::Signature;
    case CarveMode::Video:
        return SearchMode::Video;
    }
    return SearchMode::Photo;
}

// A partition's or drive's end is exclusive, so one is taken off. For example, start 63 and end
// 2048 give 63..2047. When end is not above start, end is kept as it is rather than wrapping.
Result<CarveRange> carveDefaultRange(Session& session, const Target& target,
                                     const SelectedVolume& selection) {
    // A partition's or drive's end is the first sector after it (as its table entry or size gives it); the
    // range ends at its last sector, not in the next partition or past the medium.
    if (target.kind != Target::Kind::WholeDisk)
        return CarveRange{selection.start,
                          selection.end > selection.start ? selection.end - 1 : selection.end};
    // A whole disk runs from sector 0 to its count minus one; 1000 sectors give 0..999. An unknown
    // size or a size of zero is refused, since 0 - 1 would wrap to the largest value.
    const std::optional<std::uint64_t> sectors = sectorCountOf(session, selection.devicePath);
    if (!sectors || *sectors == 0)
        return makeError(ErrorKind::IoFailure, "cannot tell the size of " + targetText(target));
    return CarveRange{0, *sectors - 1};
}

// Types with a zero count are skipped, and the list follows the iteration order of passedOver. For
// example, JPG 2, PNG 0 and ZIP 1 give "Passed over 3 header(s) that cannot belong to their type
// (JPG 2, ZIP 1)". When every count is zero the result is empty.
std::string passedOverSummary(const CarveScanOutcome& outcome) {
    std::uint64_t total = 0;
    std::string perType;
    for (const auto& [type, count] : outcome.passedOver) {
        if (count == 0)
            continue;
        total += count;
        perType += (perType.empty() ? "" : ", ") + type + " " + std::to_string(count);
    }
    if (total == 0)
        return {};
    return "Passed over " + std::to_string(total) + " header(s) that cannot belong to their type (" +
           perType + ")";
}

CarveRun::CarveRun(Session& session, CarveMode mode, std::string dataDirectory)
    : m_session(session), m_mode(mode), m_dataDirectory(std::move(dataDirectory)) {}

// The signature files are checked before any type list is loaded, and their message is returned
// unchanged. Photo then loads its type lists; Signature and Video fill the type chooser.
std::string CarveRun::prepare() {
    if (std::string message = CheckSignatureFiles(m_dataDirectory); !message.empty())
        return message;
    CarvingState& state = m_session.carving;
    auto loaded = m_mode == CarveMode::Photo ? loadPhotoTypes(state, m_dataDirectory)
                                             : fillModeTypeChooser(state, m_dataDirectory, m_mode);
    return loaded ? std::string() : loaded.error().message;
}

// The error_code forms do not throw. The result is judged by is_directory, so a folder that
// already exists passes, and a path that could not be created, or that is a file, gives false.
bool CarveRun::makeDestination(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

StopFlag& CarveRun::stopFlag() {
    // Signature and Video share one flag.
    return m_mode == CarveMode::Photo ? m_session.carving.PhotoStop : m_session.carving.SignatureStop;
}

CarveRunOutcome CarveRun::begin() {
    CarvingState& state = m_session.carving;
    CarveRunOutcome outcome;
    // Cleared here, before any worker starts, so that a Stop pressed as the scan starts is not lost.
    stopFlag() = false;
    // Photo builds no results table and loads no primary types; clearing its flag is all begin
    // does for it.
    if (m_mode == CarveMode::Photo)
        return outcome;
    // This is false when no row is ticked; the refusal is returned with nothing loaded.
    if (!fillTypeResultsTable(state)) {
        outcome.refusal = kNoTypeCheckedMessage;
        return outcome;
    }
    if (auto loaded = loadPrimaryCheckedTypes(state, m_dataDirectory, m_mode); !loaded) {
        outcome.scan.fatalMessage = loaded.error().message;
        return outcome;
    }
    // The counters and the recovered list are reset only once both steps above succeeded, so a
    // refused begin leaves the previous results in place.
    state.GeneralFoundCount = 0;
    state.recoveredFiles.clear();
    state.SignatureRunning = true;
    return outcome;
}

CarveScanOutcome CarveRun::scan(const std::string& devicePath, const CarveRange& range,
                                const std::string& destination, bool thorough, CarveView& view,
                                Prompter& prompter) {
    CarvingState& state = m_session.carving;
    CarveScanRequest request;
    request.mode = m_mode;
    request.devicePath = devicePath;
    request.startSector = range.start;
    request.endSector = range.end;
    request.destination = destination;
    request.thorough = thorough;
    request.dataDirectory = m_dataDirectory;
    // The range is passed inclusive at both ends, as CarveRange holds it.
    CarveScanOutcome outcome = RunCarvingScan(state, m_session.devices, request, view, prompter);
    // This is cleared for every mode once the scan returns, whether it finished, stopped or
    // failed.
    state.SignatureRunning = false;
    return outcome;
}

CarveRunOutcome CarveRun::run(const std::string& devicePath, const CarveRange& range,
                              const std::string& destination, bool thorough, CarveView& view,
                              Prompter& prompter) {
    // Either a refusal or a fatal message ends the run before any sector is read.
    CarveRunOutcome outcome = begin();
    if (!outcome.refusal.empty() || !outcome.scan.fatalMessage.empty())
        return outcome;
    outcome.scan = scan(devicePath, range, destination, thorough, view, prompter);
    return outcome;
}

} // namespace salvora
