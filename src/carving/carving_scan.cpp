// SPDX-License-Identifier: GPL-3.0-or-later
#include "carving/carving_scan.h"

#include <optional>
#include <vector>

#include "carving/data_files.h"
#include "carving/pass_carver.h"
#include "storage/sector_reader.h"

namespace salvora {
namespace {

class CarvingScan {
public:
    CarvingScan(CarvingState& state, const DeviceNamespace& devices, const CarveScanRequest& request,
                CarveView& view, Prompter& prompter)
        : m_state(state), m_devices(devices), m_request(request), m_view(view), m_prompter(prompter),
          m_start(request.startSector), m_end(request.endSector), m_context{state, request, view, m_outcome,
                                                                            request.mode == CarveMode::Photo},
          m_reader(devices, request.devicePath, view, prompter), m_kind(carveModeWord(request.mode)) {}

    CarveScanOutcome run();

private:
    std::atomic<bool>& stopFlag() const { return m_context.stopFlag(); }
    const TypeList& primaryList() const {
        return m_context.photo ? m_state.GeneralTypeList : m_state.ActiveTypeList;
    }
    bool wantThorough() const { return m_request.thorough && !stopFlag().load(); }
    bool loadThoroughTypes();
    void setUpPass(bool thorough);
    void readRange(const std::vector<PassCarver*>& passes);
    bool beginThoroughPass();
    void readOncePerPass();
    void readOnceForBoth();
    void keepPassedOver(const PassCarver& pass);

    CarvingState& m_state;
    const DeviceNamespace& m_devices;
    const CarveScanRequest& m_request;
    CarveView& m_view;
    Prompter& m_prompter;
    std::uint64_t m_start; // the range scanned: the request's, ending at the medium's last sector
    std::uint64_t m_end;
    CarveScanOutcome m_outcome;
    CarveContext m_context;
    ChunkReader m_reader;
    std::string m_kind;
    // Signature and Video: the thorough types, read from the mode's second data file.
    TypeList m_thoroughTypes;
    std::string m_thoroughLoadError;
};

// Pass set-up: the Photo type table's counts and folders, the status texts and the basis line.
void CarvingScan::setUpPass(bool thorough) {
    if (m_context.photo) {
        for (PhotoTypeRow& row : m_state.PhotoTypeTable) {
            row.count = 0;
            row.folderName = row.extension;
        }
    }
    m_view.setCurrentSectorText(std::to_string(m_start));
    m_view.setTotalText(sectorsScannedText(m_end));
    if (m_context.photo)
        m_view.setBasisText(thorough ? "(Currently performing Search based on:  Thorough Scanning Algorithm)"
                                     : "(Currently performing Search based on:  General Recovery Procedure)");
    else
        m_view.setBasisText(thorough
                                ? "(Searching files based on:  Thorough " + m_kind + " Scanning Algorithm)"
                                : "(Searching files based on:  General " + m_kind + " Recovery Procedure)");
}

// Signature and Video: the checked types of the thorough data file. A file that cannot be read is fatal, but
// only once the primary pass is done, as when it is read between the passes.
bool CarvingScan::loadThoroughTypes() {
    m_thoroughTypes.clear();
    std::string_view file =
        m_request.mode == CarveMode::Video ? kVideoThoroughDataFile : kSignatureThoroughDataFile;
    auto text = readSignatureDataFile(m_request.dataDirectory, file);
    if (!text) {
        m_thoroughLoadError = text.error().message;
        return false;
    }
    LoadCheckedTypes(*text, m_state.typeChooser, m_thoroughTypes);
    return true;
}

// One read of the range, chunk by chunk, every pass looking at each chunk in turn.
void CarvingScan::readRange(const std::vector<PassCarver*>& passes) {
    const std::uint64_t end = m_end;
    std::size_t reach = kHeaderWindow;
    for (const PassCarver* pass : passes)
        reach = std::max(reach, pass->reach());
    m_reader.setReach(reach);
    m_view.progressSetup(m_start, end, (end - m_start) / kCarveChunkSectors + 1);
    bool opened = m_reader.open();
    for (std::uint64_t sector = m_start; opened && sector <= end; sector += kCarveChunkSectors) {
        if (m_context.stopRequested())
            break;
        ChunkReader::Outcome read = m_reader.read(sector, end);
        if (read == ChunkReader::Outcome::Cancelled) {
            opened = false;
            break;
        }
        if (read == ChunkReader::Outcome::Skip) {
            if (end - sector < kCarveChunkSectors)
                break;
            continue;
        }
        m_view.setCurrentSectorText(std::to_string(sector));
        bool going = true;
        for (PassCarver* pass : passes)
            going = going && pass->scanChunk(m_reader);
        if (!going)
            break;
        m_view.progressStep(sector + kCarveChunkSectors);
        if (end - sector < kCarveChunkSectors)
            break; // the next chunk would start past the range (and the sector number could wrap)
    }
    if (!opened) {
        // "Cancel Searching" on the medium-removed question.
        stopFlag() = true;
        m_outcome.stopped = true;
    }
    for (PassCarver* pass : passes)
        pass->endPass();
    m_reader.close();
    m_outcome.bytesRead = m_reader.bytesRead();
}

// Between the passes: Signature and Video take the thorough types as the active list (and go no further when
// there are none); both reset their type tables and texts for the thorough pass. False when it does not run.
bool CarvingScan::beginThoroughPass() {
    if (m_context.photo) {
        if (!wantThorough())
            return false;
        setUpPass(true);
        return true;
    }
    m_state.ActiveTypeList.clear();
    if (!wantThorough())
        return false;
    if (!m_thoroughLoadError.empty()) {
        m_outcome.fatalMessage = m_thoroughLoadError;
        return false;
    }
    m_state.ActiveTypeList = m_thoroughTypes;
    if (m_state.ActiveTypeList.empty() || m_state.ActiveTypeList.offsets.empty())
        return false;
    for (TypeResultRow& row : m_state.TypeResultsTable) {
        row.count = 0;
        row.folderName = row.fileTypes;
    }
    setUpPass(true);
    return true;
}

void CarvingScan::keepPassedOver(const PassCarver& pass) {
    for (const auto& [extension, count] : pass.passedOver())
        m_outcome.passedOver[extension] += count;
}

// The plain form: the range read once for the primary pass, then once more for the thorough one.
void CarvingScan::readOncePerPass() {
    setUpPass(false);
    PassCarver primary(m_context, primaryList(), false, false);
    primary.keepFileStartsForLaterRead();
    if (m_context.photo || !primaryList().empty())
        readRange({&primary});
    keepPassedOver(primary);
    if (!m_context.photo && m_request.thorough && !stopFlag().load())
        loadThoroughTypes();
    if (!beginThoroughPass())
        return;
    PassCarver thorough(m_context, m_context.photo ? m_state.AdvanceTypeList : m_state.ActiveTypeList, true,
                        false);
    thorough.leaveAlonePrimaryFiles(primary);
    readRange({&thorough});
    keepPassedOver(thorough);
}

// Both passes from one read: the thorough pass stages its files while the primary one hands its own on, then
// names and hands on the staged ones, so the files, names and order are those of two reads. When the primary
// pass does not finish (Stop, "Cancel Searching", a full destination), the thorough pass would not have run:
// its staged files are removed.
void CarvingScan::readOnceForBoth() {
    setUpPass(false);
    const TypeList* thoroughList = nullptr;
    if (m_context.photo && m_request.thorough)
        thoroughList = &m_state.AdvanceTypeList;
    else if (!m_context.photo && m_request.thorough && loadThoroughTypes())
        thoroughList = &m_thoroughTypes;
    PassCarver primary(m_context, primaryList(), false, false);
    std::optional<PassCarver> thorough;
    std::vector<PassCarver*> passes;
    if (m_context.photo || !primaryList().empty())
        passes.push_back(&primary);
    if (thoroughList && (m_context.photo || !thoroughList->empty())) {
        thorough.emplace(m_context, *thoroughList, true, true);
        thorough->leaveAlonePrimaryFiles(primary);
        passes.push_back(&*thorough);
    }
    if (!passes.empty())
        readRange(passes);
    keepPassedOver(primary);
    if (!beginThoroughPass()) {
        if (thorough)
            thorough->discardStaged();
        return;
    }
    if (!thorough)
        return;
    // The thorough pass's part: its files handed on in order, the progress running over the range again to
    // the chunk after each one's first sector.
    m_view.progressSetup(m_start, m_end, (m_end - m_start) / kCarveChunkSectors + 1);
    thorough->announceStaged([&](std::uint64_t firstSector) {
        m_view.progressStep(m_start +
                            ((firstSector - m_start) / kCarveChunkSectors + 1) * kCarveChunkSectors);
    });
    m_view.progressStep(m_end + 1);
    keepPassedOver(*thorough);
}

CarveScanOutcome CarvingScan::run() {
    if (m_start >= m_end) {
        m_prompter.inform(kEndSectorMessage);
        return m_outcome;
    }
    // Past the medium's end every read comes back empty: a range that reaches there is searched to the end
    // of the medium only, and the user is told once.
    if (const std::optional<std::uint64_t> sectors = MediumSectors(m_devices, m_request.devicePath);
        sectors && m_end >= *sectors) {
        if (m_start >= *sectors) {
            m_prompter.inform(rangePastMediumMessage(m_start, *sectors));
            return m_outcome;
        }
        m_end = *sectors - 1;
        m_prompter.inform(rangeClampedMessage(m_request.endSector, m_end));
    }
    m_outcome.ran = true;
    if (m_request.readOnce)
        readOnceForBoth();
    else
        readOncePerPass();
    m_outcome.stopped = m_outcome.stopped || stopFlag();
    if (m_outcome.fatalMessage.empty())
        m_view.scanEnded();
    stopFlag() = false;
    return m_outcome;
}

} // namespace

std::string rangeClampedMessage(std::uint64_t requestedEnd, std::uint64_t lastSector) {
    return "The range ends at sector " + std::to_string(requestedEnd) +
           ", past the end of the medium: it is searched up to the medium's last sector, " +
           std::to_string(lastSector) + ".";
}

std::string rangePastMediumMessage(std::uint64_t start, std::uint64_t mediumSectors) {
    return "The range starts at sector " + std::to_string(start) + ", past the end of the medium (" +
           std::to_string(mediumSectors) + " sectors): there is nothing to search.";
}

CarveScanOutcome RunCarvingScan(CarvingState& state, const DeviceNamespace& devices,
                                const CarveScanRequest& request, CarveView& view, Prompter& prompter) {
    return CarvingScan(state, devices, request, view, prompter).run();
}

} // namespace salvora
