// SPDX-License-Identifier: GPL-3.0-or-later
// Carving a sector range into a destination folder, as the Photo, Signature and Video Search windows and the
// photo, signature and video commands start it: what each mode reads from the data files first, the range
// a selection offers, the checks before a scan, and the scan with the mode's stop flag.
#pragma once

#include <cstdint>
#include <string>

#include "app/session.h"
#include "app/targets.h"
#include "base/result.h"
#include "carving/carving_scan.h"

namespace salvora {

inline constexpr const char* kNoTypeCheckedMessage =
    "Please select at least one Extension type to continue recovery process?";

// The main window's mode number of a carving mode.
SearchMode searchModeOf(CarveMode mode);

struct CarveRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0; // inclusive
};

// The range a target's selection offers: its own sectors, first to last (a whole disk from sector 0).
Result<CarveRange> carveDefaultRange(Session& session, const Target& target, const SelectedVolume& selection);

// "Passed over N header(s) that cannot belong to their type", with the count of each type in brackets;
// empty when the scan passed over none.
std::string passedOverSummary(const CarveScanOutcome& outcome);

struct CarveRunOutcome {
    CarveScanOutcome scan;
    std::string refusal; // nothing was scanned: no type is ticked
};

class CarveRun {
public:
    // dataDirectory: where the six signature data files lie (signatureDataDirectory()).
    CarveRun(Session& session, CarveMode mode, std::string dataDirectory);

    CarveMode mode() const { return m_mode; }

    // Reads what the mode needs before anything is chosen: Photo its two type lists, Signature and Video
    // their type chooser with every row ticked. The fatal message when a data file cannot be read (the
    // product shows it and ends with status 0); empty otherwise.
    std::string prepare();
    // Signature and Video: the types the user ticks.
    TypeChooser& typeChooser() { return m_session.carving.typeChooser; }

    // Creates the destination folder when it is missing; false when it cannot be used.
    static bool makeDestination(const std::string& path);

    // The stop flag the scan polls: the Stop button, Ctrl+C.
    StopFlag& stopFlag();

    // Clears the stop flag; Signature and Video also make the type results table from the ticked types
    // (refused when none is) and load the primary types, numbers and the list of recovered files starting
    // again. The windows call it on their own thread before they start scan() on a worker, and may read the
    // table's rows until then.
    CarveRunOutcome begin();
    // Scans range of devicePath into destination, in a primary and, when thorough, a second pass.
    CarveScanOutcome scan(const std::string& devicePath, const CarveRange& range,
                          const std::string& destination, bool thorough, CarveView& view, Prompter& prompter);
    // begin() and scan() in one, as the command line runs them.
    CarveRunOutcome run(const std::string& devicePath, const CarveRange& range,
                        const std::string& destination, bool thorough, CarveView& view, Prompter& prompter);

private:
    Session& m_session;
    CarveMode m_mode;
    std::string m_dataDirectory;
};

} // namespace salvora
