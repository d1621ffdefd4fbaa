// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/carve_window.h"

#include <charconv>
#include <cstdlib>

#include "app/drive_tree_page.h"
#include "base/text.h"

namespace salvora {
namespace {

std::string searchTypeText(CarveMode mode) {
    return std::string(carveModeWord(mode)) + " Search";
}

// "~" stands for the home folder; any other path must be whole, since the window's working folder means
// nothing to the user.
std::optional<std::string> absoluteDestination(const std::string& typed) {
    // "~" and "~/..." are expanded from HOME, and no HOME refuses the path. "~user" is not
    // expanded and fails the leading '/' test. Trailing slashes are stripped but "/" is kept. For
    // example, with HOME=/home/u, " ~/out// " gives "/home/u/out".
    std::string path = trim(typed);
    if (path == "~" || path.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        if (!home || !*home)
            return std::nullopt;
        path = std::string(home) + path.substr(1);
    }
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

// The whole trimmed text must be unsigned digits. An empty field, a sign, trailing text such as
// "12a", or a value past 2^64 - 1 (out of range) gives nullopt.
std::optional<std::uint64_t> sectorFieldValue(const std::string& text) {
    const std::string digits = trim(text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::string destinationLabel(CarveMode mode) {
    // The Signature and Video windows have always shown it with a leading blank.
    const char* text = "Browse path where the recovered data will be saved by Quillwort Salvora";
    return mode == CarveMode::Photo ? text : std::string(" ") + text;
}

// A mode outside the three gives an empty note.
std::string clearingNote(CarveMode mode) {
    switch (mode) {
    case CarveMode::Photo:
        return "To maintain the speed of recovery, thumbnails preview window is cleared after every 2000 "
               "thumbnails.";
    case CarveMode::Signature:
        return "To maintain the speed of recovery, recovered file window is cleared after every 2000 files.";
    case CarveMode::Video:
        return "To maintain the speed of recovery, recovered file window is cleared after every 2000 videos.";
    }
    return {};
}

std::string clearingNoticeHeading(CarveMode mode) {
    return mode == CarveMode::Photo ? "Clearing current preview window..."
                                    : "Clearing recovered file window...";
}

CarveWindowState::Decision CarveWindowState::nextOnDrivePage(DriveTree& tree,
                                                             const std::optional<Target>& target,
                                                             const std::string& startText,
                                                             const std::string& endText) {
    // Presses are ignored with an empty decision unless the window is on the drive page and no
    // scan or partition search is running.
    if (m_step != Step::Drive || m_scanRunning || m_partitionSearchRunning)
        return {};
    if (!target)
        return {Action::Message, kSelectDriveFirstMessage};
    const auto start = sectorFieldValue(startText);
    if (!start)
        return {Action::Message, kEnterStartSectorMessage};
    const auto end = sectorFieldValue(endText);
    // End must be nonzero and above start: start 100 with end 100 is refused, and start 0 with end
    // 1 passes.
    if (!end || *end == 0 || *end <= *start)
        return {Action::Message, kEndSectorMessage};
    // The selection is made before the data files are read, so a bad target is reported as a
    // message before any fatal file error.
    auto selection = selectTarget(m_session, tree, *target);
    if (!selection)
        return {Action::Message, selection.error().message};
    // A data file that cannot be read ends the window (Fatal) rather than asking again.
    if (std::string fatal = m_run.prepare(); !fatal.empty())
        return {Action::Fatal, fatal};

    m_range = {*start, *end};
    // This is copied only after the selection succeeded, so it is the path of this target.
    m_devicePath = m_session.CurrentDevicePath;
    const std::string startValue = std::to_string(*start);
    const std::string endValue = std::to_string(*end);
    // A whole disk has no partition type, so its summary has three numbered lines and a
    // partition's has four.
    if (target->kind == Target::Kind::WholeDisk)
        m_summary = {{"1. Search Type : ", searchTypeText(m_mode)},
                     {"2. Start Sector : ", startValue},
                     {"3. End Sector : ", endValue}};
    else
        m_summary = {{"1. Search Type : ", searchTypeText(m_mode)},
                     {"2. Partition Type : ", fileSystemText(selection->fileSystem)},
                     {"3. Start Sector : ", startValue},
                     {"4. End Sector : ", endValue}};
    m_step = Step::Options;
    return {Action::Proceed, {}};
}

CarveWindowState::Decision CarveWindowState::nextOnOptionsPage(const std::string& destinationText) {
    if (m_step != Step::Options || m_scanRunning)
        return {};
    // The stored range is checked again, since it is copied only when the drive page passed.
    if (m_range.end <= m_range.start)
        return {Action::Message, kEndSectorMessage};
    // begin runs before the destination is checked, so a refused destination still leaves the stop
    // flag cleared and the table rebuilt. The next press runs begin afresh.
    const CarveRunOutcome begun = m_run.begin();
    if (!begun.refusal.empty())
        return {Action::Message, begun.refusal};
    if (!begun.scan.fatalMessage.empty())
        return {Action::Fatal, begun.scan.fatalMessage};
    const auto destination = absoluteDestination(destinationText);
    if (!destination)
        return {Action::Message, kChooseDestinationMessage};
    if (!CarveRun::makeDestination(*destination))
        return {Action::Message, kDestinationUnusableMessage};
    m_destination = *destination;
    // This is reset so the help line shows the scanning help rather than the ended text.
    m_scanEnded = false;
    m_step = Step::Scanning;
    return {Action::Proceed, {}};
}

// Each step goes back one page: Scanning to Options clears the ended mark, Options to Drive drops
// the summary, and Drive closes the window. Nothing moves while a scan or partition search runs.
CarveWindowState::BackAction CarveWindowState::back() {
    if (m_scanRunning || m_partitionSearchRunning)
        return BackAction::Nothing;
    switch (m_step) {
    case Step::Scanning:
        m_step = Step::Options;
        m_scanEnded = false;
        return BackAction::ToOptions;
    case Step::Options:
        m_step = Step::Drive;
        m_summary.clear();
        return BackAction::ToDrive;
    case Step::Drive:
        return BackAction::Close;
    }
    return BackAction::Close;
}

std::string CarveWindowState::stepText() const {
    const bool photo = m_mode == CarveMode::Photo;
    switch (m_step) {
    case Step::Drive:
        return kDrivePageStepText;
    case Step::Options:
        return photo ? "Step 2: choose where the recovered pictures are saved"
                     : "Step 2: choose the file types to look for and where they are saved";
    case Step::Scanning:
        return photo ? "Step 3: the pictures appear here as they are found"
                     : "Step 3: the recovered files are listed here as they are found";
    }
    return {};
}

std::string CarveWindowState::helpLine() const {
    switch (m_step) {
    case Step::Drive:
        return kCarveDrivePageHelp;
    case Step::Options:
        return resultsFolderNotice(m_mode);
    case Step::Scanning:
        // The scanning step switches its help to the ended text once m_scanEnded is set.
        return m_scanEnded ? kCarveScanEndedText : kCarveScanningHelp;
    }
    return {};
}

} // namespace salvora
