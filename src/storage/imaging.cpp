// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/imaging.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "storage/sector_reader.h"

namespace salvora {
namespace {

// The largest step a bad run is skipped by in the first phase.
constexpr std::uint64_t kMaxSkipBytes = std::uint64_t{1} << 30;

class Copier {
public:
    Copier(ImagingRun& run, const ImagingOptions& options)
        : m_run(run), m_map(run.map), m_options(options), m_buffer(options.chunkBytes),
          m_lastSave(Clock::now()) {
        const std::uint64_t percent = m_map.size() / 100;
        m_maxSkip = std::clamp(percent, options.chunkBytes, kMaxSkipBytes);
        m_unreadableSectors = m_map.bytesWith(MapStatus::BadSector) / kSectorSize;
    }

    Result<ImagingOutcome> run() {
        // Each sector an earlier run could not read is tried once more, after everything else.
        std::vector<MapBlock> retries;
        for (const MapBlock& block : m_map.blocks())
            if (block.status == MapStatus::BadSector)
                retries.push_back(block);

        using Phase = Result<bool> (Copier::*)();
        for (Phase phase : {&Copier::copyWithSkips, &Copier::copyWhatWasSkipped, &Copier::trimFailedAreas,
                            &Copier::scrapeNarrowedAreas}) {
            auto done = (this->*phase)();
            if (!done)
                return done.error();
            if (!*done)
                return finish(true);
        }
        auto retried = retryBadSectors(retries);
        if (!retried)
            return retried.error();
        return finish(!*retried);
    }

private:
    using Clock = std::chrono::steady_clock;

    // Large reads over what was never tried; a failed read is skipped ahead of by a step that doubles with
    // every failure in a row, so a bad run costs a few reads and the readable areas after it come first.
    // False when stopped.
    Result<bool> copyWithSkips() { return copyUntried(true); }

    // The areas that were skipped, in large reads without skipping.
    Result<bool> copyWhatWasSkipped() { return copyUntried(false); }

    Result<bool> copyUntried(bool skip) {
        beginPhase('?', "Copying the readable areas");
        std::uint64_t step = m_options.chunkBytes;
        std::uint64_t pos = 0;
        while (const MapBlock* block = m_map.next(pos, MapStatus::NonTried)) {
            pos = std::max(pos, block->pos);
            const std::uint64_t blockEnd = block->end();
            while (pos < blockEnd) {
                if (m_run.stop.load())
                    return stopAt(pos);
                const std::uint64_t length = std::min(chunkEnd(pos), blockEnd) - pos;
                auto got = readInto(pos, length);
                if (!got)
                    return got.error();
                if (*got == length) {
                    step = m_options.chunkBytes;
                    pos += length;
                } else {
                    m_map.set(pos + *got, length - *got, MapStatus::NonTrimmed);
                    pos += length;
                    if (skip) {
                        pos = std::min(blockEnd, pos + step);
                        step = std::min(step * 2, m_maxSkip);
                    }
                }
                auto saved = saveNowAndThen(pos);
                if (!saved)
                    return saved.error();
            }
        }
        return endPhase();
    }

    // Each area a large read failed in is read sector by sector from its start forward and from its end
    // backward, each until the first sector that fails: what lies between is left for scraping.
    Result<bool> trimFailedAreas() {
        beginPhase('*', "Narrowing down the unreadable areas");
        std::uint64_t pos = 0;
        while (const MapBlock* block = m_map.next(pos, MapStatus::NonTrimmed)) {
            const std::uint64_t areaEnd = block->end();
            std::uint64_t first = block->pos;
            std::uint64_t end = areaEnd;
            while (first < end) {
                if (m_run.stop.load())
                    return stopAt(first);
                const std::uint64_t length = std::min<std::uint64_t>(kSectorSize, end - first);
                auto good = readSector(first, length);
                if (!good)
                    return good.error();
                first += length;
                if (!*good)
                    break;
            }
            while (end > first) {
                if (m_run.stop.load())
                    return stopAt(end);
                const std::uint64_t sectorStart = std::max(first, sectorBefore(end));
                auto good = readSector(sectorStart, end - sectorStart);
                if (!good)
                    return good.error();
                end = sectorStart;
                if (!*good)
                    break;
            }
            m_map.set(first, end - first, MapStatus::NonScraped);
            pos = areaEnd;
            auto saved = saveNowAndThen(pos);
            if (!saved)
                return saved.error();
        }
        return endPhase();
    }

    // What trimming left, one sector at a time.
    Result<bool> scrapeNarrowedAreas() {
        beginPhase('/', "Reading the unreadable areas sector by sector");
        std::uint64_t pos = 0;
        while (const MapBlock* block = m_map.next(pos, MapStatus::NonScraped)) {
            const MapBlock area = *block;
            auto read = readEachSector(area);
            if (!read || !*read)
                return read;
            pos = area.end();
        }
        return endPhase();
    }

    // Bad sectors of earlier runs, once more each.
    Result<bool> retryBadSectors(const std::vector<MapBlock>& retries) {
        if (retries.empty())
            return true;
        beginPhase('-', "Trying the unreadable sectors once more");
        for (const MapBlock& area : retries) {
            auto read = readEachSector(area);
            if (!read || !*read)
                return read;
        }
        return endPhase();
    }

    Result<bool> readEachSector(const MapBlock& area) {
        for (std::uint64_t pos = area.pos; pos < area.end();) {
            if (m_run.stop.load())
                return stopAt(pos);
            const std::uint64_t length = std::min<std::uint64_t>(kSectorSize, area.end() - pos);
            auto good = readSector(pos, length);
            if (!good)
                return good.error();
            pos += length;
            auto saved = saveNowAndThen(pos);
            if (!saved)
                return saved.error();
        }
        return true;
    }

    // Reads [pos, pos + length) and writes what came: the number of bytes read before the first failure
    // (all of them when the read succeeded). The bytes read are marked copied.
    Result<std::uint64_t> readInto(std::uint64_t pos, std::uint64_t length) {
        std::span<std::byte> out(m_buffer.data(), static_cast<std::size_t>(length));
        auto got = m_run.source.readAt(pos, out);
        const std::uint64_t count = got ? std::min<std::uint64_t>(*got, length) : 0;
        m_run.progress.setPosition((pos + length) / kSectorSize);
        if (count == 0)
            return count;
        auto written = m_run.sink.writeAt(pos, out.first(static_cast<std::size_t>(count)));
        if (!written)
            return written.error();
        m_map.set(pos, count, MapStatus::Finished);
        m_copiedThisRun += count;
        return count;
    }

    // One sector on its own: copied, or marked unreadable. True when it was read.
    Result<bool> readSector(std::uint64_t pos, std::uint64_t length) {
        const bool knownBad = m_map.statusAt(pos) == MapStatus::BadSector;
        auto got = readInto(pos, length);
        if (!got)
            return got.error();
        const bool good = *got == length;
        if (good && knownBad)
            --m_unreadableSectors;
        if (!good) {
            m_map.set(pos + *got, length - *got, MapStatus::BadSector);
            if (!knownBad)
                ++m_unreadableSectors;
        }
        if (good == knownBad)
            showUnreadable();
        return good;
    }

    std::uint64_t chunkEnd(std::uint64_t pos) const {
        // Chunks are aligned, so that the reads after a skip line up with the device's own blocks.
        return pos - pos % m_options.chunkBytes + m_options.chunkBytes;
    }

    static std::uint64_t sectorBefore(std::uint64_t end) {
        return end % kSectorSize ? end - end % kSectorSize : end - kSectorSize;
    }

    void beginPhase(char status, const std::string& text) {
        m_map.currentStatus = status;
        m_map.currentPos = 0;
        m_run.progress.setStatus(text);
        m_run.progress.setRange(0, (m_map.size() + kSectorSize - 1) / kSectorSize);
        showUnreadable();
    }

    void showUnreadable() {
        m_run.progress.setTotalText("sectors of " +
                                    std::to_string((m_map.size() + kSectorSize - 1) / kSectorSize) + ", " +
                                    std::to_string(m_unreadableSectors) + " unreadable");
    }

    Result<bool> endPhase() {
        auto saved = save();
        if (!saved)
            return saved;
        return true;
    }

    Result<bool> stopAt(std::uint64_t pos) {
        m_map.currentPos = pos;
        auto saved = save();
        if (!saved)
            return saved;
        return false;
    }

    Result<bool> saveNowAndThen(std::uint64_t pos) {
        if (Clock::now() - m_lastSave < std::chrono::milliseconds(m_options.mapIntervalMs))
            return true;
        m_map.currentPos = pos;
        return save();
    }

    Result<bool> save() {
        m_lastSave = Clock::now();
        auto flushed = m_run.sink.flush();
        if (!flushed)
            return flushed;
        return m_run.saveMap(m_map);
    }

    Result<ImagingOutcome> finish(bool stopped) {
        ImagingOutcome outcome;
        outcome.stopped = stopped;
        outcome.copiedBytes = m_map.bytesWith(MapStatus::Finished);
        outcome.copiedThisRun = m_copiedThisRun;
        outcome.unreadableBytes = m_map.bytesWith(MapStatus::BadSector);
        outcome.untriedBytes = m_map.size() - outcome.copiedBytes - outcome.unreadableBytes;
        outcome.unreadableAreas = 0;
        bool inBad = false;
        for (const MapBlock& block : m_map.blocks()) {
            const bool bad = block.status == MapStatus::BadSector;
            if (bad && !inBad)
                ++outcome.unreadableAreas;
            inBad = bad;
        }
        if (!stopped) {
            m_map.currentStatus = '+';
            m_map.currentPos = m_map.size();
            auto saved = save();
            if (!saved)
                return saved.error();
        }
        return outcome;
    }

    ImagingRun& m_run;
    RescueMap& m_map;
    ImagingOptions m_options;
    std::vector<std::byte> m_buffer;
    std::uint64_t m_maxSkip = 0;
    std::uint64_t m_unreadableSectors = 0;
    std::uint64_t m_copiedThisRun = 0;
    Clock::time_point m_lastSave;
};

} // namespace

Result<ImagingOutcome> CopyToImage(ImagingRun run, ImagingOptions options) {
    options.chunkBytes =
        std::max<std::uint64_t>(kSectorSize, options.chunkBytes - options.chunkBytes % kSectorSize);
    Copier copier(run, options);
    return copier.run();
}

} // namespace salvora
