// SPDX-License-Identifier: GPL-3.0-or-later
// What the Photo, Signature and Video Search windows decide, apart from how they look: the three pages
// (the drive with its sector range, the options with the destination, the scan), what Next, Back, Stop
// and closing do on each, the summary of what will be searched, the refusals and every text the windows
// show. The windows call these from their handlers and show the outcome; the scan itself is CarveRun's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/carve_run.h"
#include "app/drive_tree_page.h"
#include "app/targets.h"

namespace salvora {

inline constexpr const char* kEnterStartSectorMessage =
    "Please enter the \u2018Start Sector\u2019 of the Drive.";
inline constexpr const char* kCarveDrivePageHelp =
    "Select the Drive (from which you want to recover data) from the List of available Physical or Logical "
    "Drives in the left Panel. In case of Deleted or missing Partitions, click on 'Search More Partitions' "
    "button to find lost drives. Select the Drive and click 'Next' Button to continue...";
inline constexpr const char* kCarveScanningHelp =
    "To Stop recovery, click on 'Stop' Button or please wait for the process to be completed.";
inline constexpr const char* kThoroughScanBox = "Also perform Thorough Scanning Algorithm Search";
inline constexpr const char* kThoroughScanExplanation =
    "\nQuillwort Primary scanning Algorithm emphasizes on recovery of file types that are created by "
    "world\u2019s most of the Digital Camera, Mobile Phones, digital gadgets and Editing or Organizing tools."
    "\n\nQuillwort Thorough Scanning Algorithm Search Empowers the recovery procedure to find additional and "
    "exceptional files structures that are not recoverable in General Recovery Procedure (most likely due to "
    "exceptional internal structure of such files). However, enabling the Thorough Scanning Algorithm Search "
    "doubles the time taken by Primary Recovery procedure.";
inline constexpr const char* kBrowseDestinationTitle =
    "Browse the Destination path where the recovered data will be saved : ";
// The window's own texts where the old one had none: a destination that is missing or cannot be made.
inline constexpr const char* kChooseDestinationMessage =
    "Please select the Destination path where the recovered data will be saved, on a different drive "
    "than the one you are recovering from.";
inline constexpr const char* kDestinationUnusableMessage =
    "The recovered data cannot be saved in the selected Destination path. Please select another folder.";

// The notice shown before the folder chooser of Browse.
struct DestinationNoticeTexts {
    static constexpr const char* caption = "Quillwort Salvora";
    static constexpr const char* heading = "Please read this information carefully before selecting the "
                                           "Destination path to save the recovered data.";
    static constexpr const char* first =
        "1. Please select only different drive to save the recovered data. Saving data in same drive/volume "
        "(from which you are trying to recover data) may cause overwriting and your data may be lost "
        "forever. ";
    static constexpr const char* second =
        "2. You should have sufficient admin user access privileges of your Computer to run Software on it. "
        "(Only applicable, in case of such users who have multiple Windows user accounts in same Computer).";
    static constexpr const char* third = "3. You should have sufficient free disk space in Destination Drive "
                                         "that you select to save the recovered data. ";
    static constexpr const char* continueButton = "Continue...";
};

// The destination label of the options page.
std::string destinationLabel(CarveMode mode);
// The note shown from the first clearing of the thumbnail or recovered-file list on, and the heading of
// the short notice at each clearing.
std::string clearingNote(CarveMode mode);
std::string clearingNoticeHeading(CarveMode mode);

struct SummaryRow {
    std::string name;
    std::string value;
};

class CarveWindowState {
public:
    // CarveWindowStep: the page the window shows.
    enum class Step { Drive = 0, Options = 1, Scanning = 2 };

    // dataDirectory: where the signature data files lie.
    CarveWindowState(Session& session, CarveMode mode, std::string dataDirectory)
        : m_session(session), m_mode(mode), m_run(session, mode, std::move(dataDirectory)) {}
    CarveMode mode() const { return m_mode; }
    // The scan the window runs; its stop flag is the Stop button's.
    CarveRun& run() { return m_run; }
    Step step() const { return m_step; }

    // Work of the window runs (a scan, or the lost-partition search of the drive page): Next and Back do
    // nothing.
    void setScanRunning(bool running) { m_scanRunning = running; }
    void setPartitionSearchRunning(bool running) { m_partitionSearchRunning = running; }
    bool scanRunning() const { return m_scanRunning; }

    // "Next" on the drive page, with the node's target (none for the fixed nodes) and the two range
    // fields as typed. On success the selection is made (CurrentDevicePath, SelectedVolume), the range
    // and summary are kept, the data files are read (Signature and Video: the type chooser, every row
    // ticked) and the window is on its options page. Fatal: a data file cannot be read; the program shows
    // the message and ends with status 0.
    enum class Action { Nothing, Message, Fatal, Proceed };
    struct Decision {
        Action action = Action::Nothing;
        std::string message;
    };
    Decision nextOnDrivePage(DriveTree& tree, const std::optional<Target>& target,
                             const std::string& startText, const std::string& endText);
    const CarveRange& range() const { return m_range; }
    const std::vector<SummaryRow>& summary() const { return m_summary; }
    const std::string& devicePath() const { return m_devicePath; }

    // "Next" on the options page, with the destination field as typed. Signature and Video refuse when no
    // type is ticked, and otherwise make the type results table from the ticked types. The destination
    // folder is made when missing. On success the window is on its scanning page, destination() is the
    // folder to carve into and the caller starts run().scan() on a worker.
    Decision nextOnOptionsPage(const std::string& destinationText);
    const std::string& destination() const { return m_destination; }

    // "Back": nothing while work runs; from the scanning page to the options, from the options to the
    // drive page, from the drive page the window closes.
    enum class BackAction { Nothing, ToOptions, ToDrive, Close };
    BackAction back();

    // The folder "Open Containing Folder" shows: the mode's folder below the destination.
    std::string containingFolder() const { return modeOutputFolder(m_destination, m_mode); }
    // The line under the window's caption on each page.
    std::string stepText() const;
    // The help line of each page (the scanning page's changes to the ended text when the scan is over).
    std::string helpLine() const;
    bool scanEnded() const { return m_scanEnded; }
    void setScanEnded(bool ended) { m_scanEnded = ended; }

private:
    Session& m_session;
    CarveMode m_mode;
    CarveRun m_run;
    Step m_step = Step::Drive;
    bool m_scanRunning = false;
    bool m_partitionSearchRunning = false;
    bool m_scanEnded = false;
    CarveRange m_range;
    std::vector<SummaryRow> m_summary;
    std::string m_devicePath;
    std::string m_destination;
};

// A sector number as typed in a range field: digits only (blanks around them allowed); none otherwise.
std::optional<std::uint64_t> sectorFieldValue(const std::string& text);

} // namespace salvora
