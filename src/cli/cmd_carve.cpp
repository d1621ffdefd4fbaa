// SPDX-License-Identifier: GPL-3.0-or-later
// salvora photo|signature|video TARGET --out DIR: carve files by their signatures out of a sector range,
// into DIR/Quillwort Salvora/<mode> Search/General|Omitted/<type>/, with progress on stderr and a summary of
// what was found per type at the end.
#include <chrono>
#include <iomanip>
#include <iostream>
#include <map>
#include <ostream>
#include <unistd.h>

#include "app/carve_run.h"
#include "base/size_text.h"
#include "base/text.h"
#include "carving/data_files.h"
#include "cli/command_target.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/stderr_prompter.h"
#include "cli/terminal_progress.h"

namespace salvora::cli {
namespace {

// Messages go to stderr; the medium-removed question is answered by --on-read-error, or asked on the
// terminal when that is "ask" and there is one.
class CarvePrompter final : public StderrPrompter {
public:
    CarvePrompter(std::ostream& err, TerminalProgress& progress, std::string onReadError)
        : StderrPrompter(err, progress), m_onReadError(std::move(onReadError)) {}
    // The progress line is finished first, so the question does not mix with a half-drawn bar. In
    // the answer, only cancel gives true as the first value; retry gives 1 and retry-all gives 5
    // as the second.
    MediumRemovedAnswer askMediumRemoved() override {
        m_progress.finish();
        m_err << MediumRemovedTexts::heading << "\n"
              << MediumRemovedTexts::body << "\n"
              << MediumRemovedTexts::advice << "\n";
        std::string choice = m_onReadError;
        if (choice == "ask") {
            // When stdin is not a terminal, "ask" becomes cancel instead of waiting for input that
            // cannot come.
            if (isatty(STDIN_FILENO) == 0) {
                m_err << "(no terminal to ask: " << MediumRemovedTexts::cancelButton << ")\n";
                choice = "cancel";
            } else {
                m_err << "[c] " << MediumRemovedTexts::cancelButton << "  [r] "
                      << MediumRemovedTexts::retryButton << "  [a] " << MediumRemovedTexts::retryButton
                      << " (" << MediumRemovedTexts::applyAlways << ")? ";
                std::string line;
                // End of input counts as "c", so a closed stdin cancels.
                if (!std::getline(std::cin, line))
                    line = "c";
                line = trim(line);
                // Only a trimmed "r" or "a" retries; anything else, including an empty line,
                // cancels. For example " a " gives retry-all.
                choice = line == "r" ? "retry" : line == "a" ? "retry-all" : "cancel";
            }
        }
        if (choice == "retry")
            return {false, 1};
        if (choice == "retry-all")
            return {false, 5};
        return {true, 0};
    }

private:
    std::string m_onReadError;
};

// Per type and pass: files found. Passes are 0 (General) and 1 (Omitted).
using TypeCounts = std::map<std::string, std::array<std::uint64_t, 2>>;

bool isOmitted(const std::string& savedPath) {
    // The pass is read from the saved path, and the bool is used as the array index: 1 for a path
    // under Omitted, 0 otherwise.
    return savedPath.find("/Omitted/") != std::string::npos;
}

class TerminalCarveView final : public CarveView {
public:
    explicit TerminalCarveView(TerminalProgress& progress) : m_progress(progress) {}
    void setBasisText(const std::string& text) override {
        std::string status = text;
        // One surrounding pair of parentheses is stripped, so "(Scanning)" shows as "Scanning".
        // "()" is kept as it is because its size is not above 2.
        if (status.size() > 2 && status.front() == '(' && status.back() == ')')
            status = status.substr(1, status.size() - 2);
        m_progress.setStatus(status);
    }
    // The total text comes before the pass's range, which starts the line afresh: it is shown again after.
    void setTotalText(const std::string& text) override { m_totalText = text; }
    void progressSetup(std::uint64_t startSector, std::uint64_t endSector, std::uint64_t) override {
        // endSector is inclusive, while the progress range takes an end one past the last sector.
        // Sectors 0 to 99 give setRange(0, 100).
        m_progress.setRange(startSector, endSector + 1);
        m_progress.setTotalText(m_totalText);
    }
    void progressStep(std::uint64_t nextSector) override { m_progress.setPosition(nextSector); }
    void AddThumbnail(std::span<const std::byte>, const std::string& name, const std::string& path) override {
        // Thumbnails are counted by the upper-cased text after the name's last dot, so "f0001.jpg"
        // counts under "JPG". A name with no dot counts under an empty type.
        std::size_t dot = name.rfind('.');
        ++counts[toUpperAscii(dot == std::string::npos ? std::string() : name.substr(dot + 1))]
                [isOmitted(path)];
    }
    void AppendRecoveredFile(const std::string& extension, const std::string&,
                             const std::string& path) override {
        // Other files are counted under the extension passed in, as given.
        ++counts[extension][isOmitted(path)];
    }
    TypeCounts counts;

private:
    TerminalProgress& m_progress;
    std::string m_totalText;
};

// Checks the chooser rows named on the command line and no others; the unknown names, if any.
std::vector<std::string> checkNamedTypes(TypeChooser& chooser, const std::string& commaList) {
    std::vector<std::string> names;
    // The loop runs while from <= size, so the piece after the last comma is taken. find's npos is
    // clamped to the size, and empty pieces are skipped: "jpg,,png" gives "jpg" and "png".
    for (std::size_t from = 0; from <= commaList.size();) {
        std::size_t comma = std::min(commaList.find(',', from), commaList.size());
        if (comma > from)
            names.push_back(commaList.substr(from, comma - from));
        from = comma + 1;
    }
    std::vector<std::string> unknown;
    // Every row is unchecked first, so only the named types end up checked.
    chooser.checkAll(false);
    for (const std::string& name : names) {
        std::string bare = trim(name);
        // One leading dot is dropped, so ".jpg" finds the "jpg" row. An unknown name is reported
        // as it was typed.
        if (!bare.empty() && bare.front() == '.')
            bare.erase(0, 1);
        if (TypeChooserRow* row = chooser.find(bare))
            row->checked = true;
        else
            unknown.push_back(name);
    }
    return unknown;
}

void printTypeRows(const TypeChooser& chooser, std::ostream& out) {
    // The column is at least as wide as "Extension" (9 characters), with two spaces after the
    // widest entry.
    std::size_t width = 9;
    for (const TypeChooserRow& row : chooser.rows)
        width = std::max(width, row.extension.size());
    out << std::left << std::setw(static_cast<int>(width + 2)) << "Extension"
        << "Description\n";
    for (const TypeChooserRow& row : chooser.rows)
        out << std::left << std::setw(static_cast<int>(width + 2)) << row.extension << row.description
            << "\n";
}

void printSummary(const TypeCounts& counts, const CarveScanOutcome& outcome, const std::string& folder,
                  double seconds, std::ostream& out) {
    std::uint64_t general = 0;
    std::uint64_t omitted = 0;
    out << std::left << std::setw(10) << "Type" << std::right << std::setw(10) << "General" << std::setw(10)
        << "Omitted"
        << "\n";
    // The map iterates in type order, so rows come out sorted by type text, with both passes
    // summed into the totals.
    for (const auto& [type, found] : counts) {
        out << std::left << std::setw(10) << type << std::right << std::setw(10) << found[0] << std::setw(10)
            << found[1] << "\n";
        general += found[0];
        omitted += found[1];
    }
    out << std::left << std::setw(10) << "Total" << std::right << std::setw(10) << general << std::setw(10)
        << omitted << "\n";
    if (const std::string passedOver = passedOverSummary(outcome); !passedOver.empty())
        out << passedOver << "\n";
    out << "Files saved in: " << folder << "\n";
    // A zero elapsed time gives a rate of 0 instead of a division by zero. The rate is truncated
    // to whole bytes before formatting.
    double rate = seconds > 0 ? static_cast<double>(outcome.bytesRead) / seconds : 0;
    out << "Read " << trim(FormatSize(outcome.bytesRead)) << " in " << std::fixed << std::setprecision(1)
        << seconds << " s (" << trim(FormatSize(static_cast<std::uint64_t>(rate))) << "/s)\n";
    if (outcome.filesFailed > 0)
        out << outcome.filesFailed << " file(s) could not be written; first: " << outcome.firstWriteError
            << "\n";
}

} // namespace

// Type options are handled before TARGET and --out are checked, so --list-types works without
// either. Photo mode ignores --list-types and --types.
int runCarve(Session& session, CarveMode mode, const CarveOptions& options, OutputStreams streams) {
    TerminalProgress progress(streams.err, options.showProgress && isatty(STDERR_FILENO) != 0);
    CarvePrompter prompter(streams.err, progress, options.onReadError);
    CarveRun carve(session, mode, signatureDataDirectory());

    // A data file that cannot be read ends the program, with status 0, as it always has.
    auto fatal = [&](const std::string& message) {
        prompter.informFatal(message);
        return kExitOk;
    };
    if (std::string message = carve.prepare(); !message.empty())
        return fatal(message);
    if (mode != CarveMode::Photo) {
        if (options.listTypes) {
            printTypeRows(carve.typeChooser(), streams.out);
            return kExitOk;
        }
        if (!options.types.empty()) {
            // Any unknown name stops the command before a target is opened. Only the first unknown
            // name is reported.
            auto unknown = checkNamedTypes(carve.typeChooser(), options.types);
            if (!unknown.empty()) {
                streams.err << "salvora: unknown type '" << unknown.front() << "'; 'salvora "
                            << carveModeWord(mode) << " --list-types' shows them\n";
                return kExitUsage;
            }
        }
    }

    if (options.target.empty() || options.out.empty()) {
        streams.err << "salvora: TARGET and --out DIR are needed\n";
        return kExitUsage;
    }
    auto chosen = selectCommandTarget(session, options.target, searchModeOf(mode), streams.err);
    if (const int* exitCode = std::get_if<int>(&chosen))
        return *exitCode;
    const auto& [target, selection] = std::get<CommandTarget>(chosen);
    // The default range comes from the target. A valid --range replaces both its start and its
    // end.
    auto range = carveDefaultRange(session, target, selection);
    if (!range) {
        streams.err << "salvora: " << range.error().message << "\n";
        return kExitFailure;
    }
    if (!options.range.empty() && !parseSectorRange(options.range, range->start, range->end)) {
        streams.err << "salvora: invalid --range '" << options.range << "': use START-END in sectors\n";
        return kExitUsage;
    }
    // The destination folder is made before carving starts; failing to make it ends the command
    // without reading the medium.
    if (!CarveRun::makeDestination(options.out)) {
        streams.err << "salvora: cannot use " << options.out << " as the destination folder\n";
        return kExitFailure;
    }

    TerminalCarveView view(progress);
    const auto started = std::chrono::steady_clock::now();
    CarveRunOutcome run;
    {
        // Ctrl+C sets the carve's own stop flag only while run is in progress; outside this block
        // the interrupt guard is gone.
        StopOnInterrupt interrupt(carve.stopFlag());
        run = carve.run(session.CurrentDevicePath, *range, options.out, !options.noThorough, view, prompter);
    }
    progress.finish();
    // A refusal means the run did not carve, so no summary is printed.
    if (!run.refusal.empty()) {
        streams.err << run.refusal << "\n";
        return kExitFailure;
    }
    const CarveScanOutcome& outcome = run.scan;
    if (!outcome.fatalMessage.empty())
        return fatal(outcome.fatalMessage);
    if (!outcome.ran)
        return kExitFailure;
    // The time runs from before carve.run, so the reported rate covers the whole run, prompts
    // included.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    printSummary(view.counts, outcome, modeOutputFolder(options.out, mode), seconds, streams.out);
    // The summary is printed even when the destination filled up, and the exit status then reports
    // failure. A stop by the user still exits with kExitOk.
    if (outcome.destinationFull) {
        streams.err << "salvora: the destination is full; carving stopped\n";
        return kExitFailure;
    }
    if (outcome.stopped)
        streams.err << "salvora: stopped; the files found so far are saved\n";
    return kExitOk;
}

} // namespace salvora::cli
