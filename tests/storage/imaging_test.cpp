// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "storage/imaging.h"
#include "support/test_media.h"

namespace salvora {
namespace {

using test::FaultyMedium;

std::vector<std::byte> randomBytes(std::size_t size) {
    // The fixed seed 7 gives the same bytes on every run, so a failure can be reproduced. Each
    // byte keeps the low 8 bits of a 32-bit draw.
    std::mt19937 random(7);
    std::vector<std::byte> bytes(size);
    for (std::byte& b : bytes)
        b = static_cast<std::byte>(random());
    return bytes;
}

// Counts how often each sector is asked for.
class CountingMedium final : public Medium {
public:
    explicit CountingMedium(std::shared_ptr<const Medium> base) : m_base(std::move(base)) {}
    std::unique_ptr<OpenMedium> open() const override {
        class Open final : public OpenMedium {
        public:
            Open(std::unique_ptr<OpenMedium> base, std::map<std::uint64_t, int>& counts)
                : m_base(std::move(base)), m_counts(counts) {}
            std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> out) override {
                // Each 512-byte step from the offset bumps one sector's count. For example, a 64
                // KiB read at 65536 counts sectors 128 to 255 once each. Counting happens before
                // the base read, so failed reads are counted too.
                for (std::uint64_t at = offset; at < offset + out.size(); at += 512)
                    ++m_counts[at / 512];
                return m_base->readAt(offset, out);
            }

        private:
            std::unique_ptr<OpenMedium> m_base;
            // This is a reference into the outer medium's map, so every open of one CountingMedium
            // adds to the same counts.
            std::map<std::uint64_t, int>& m_counts;
        };
        return std::make_unique<Open>(m_base->open(), m_counts);
    }
    std::optional<std::uint64_t> size() const override { return m_base->size(); }
    std::string origin() const override { return "counting"; }
    // The highest count of any sector, or 0 when nothing was read.
    int mostReadsOfASector() const {
        int most = 0;
        for (const auto& [sector, count] : m_counts)
            most = std::max(most, count);
        return most;
    }
    // The number of distinct sectors read at least once. A sector read twice counts once.
    std::size_t sectorsRead() const { return m_counts.size(); }
    void forget() { m_counts.clear(); }

private:
    std::shared_ptr<const Medium> m_base;
    // The map is mutable because open() and reads are const, yet each read must still be recorded.
    mutable std::map<std::uint64_t, int> m_counts;
};

class MemorySink final : public ImageSink {
public:
    explicit MemorySink(std::size_t size) : bytes(size) {}
    Result<bool> writeAt(std::uint64_t offset, std::span<const std::byte> data) override {
        // failFrom is a byte limit. A write that would end past it fails whole and copies nothing.
        // For example, with failFrom 600000, a 64 KiB write at 589824 ends at 655360 and is
        // refused. UINT64_MAX never trips.
        if (offset + data.size() > failFrom)
            return makeError(ErrorKind::DestinationFull, "full");
        // `bytes` is sized to the whole medium in the constructor. Writes rely on offset plus size
        // staying inside it.
        std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }
    Result<bool> flush() override { return true; }
    std::vector<std::byte> bytes;
    std::uint64_t failFrom = UINT64_MAX;
};

// Sets the stop flag once the copy has got past a sector.
class StopAfter final : public ProgressSink {
public:
    StopAfter(StopFlag& stop, std::uint64_t sector) : m_stop(stop), m_sector(sector) {}
    void setRange(std::uint64_t, std::uint64_t) override {}
    void setPosition(std::uint64_t position) override {
        // The flag is set at the first position report at or past the threshold. Later reports
        // only set it again.
        if (position >= m_sector)
            m_stop = true;
    }
    void setStatus(const std::string&) override {}

private:
    StopFlag& m_stop;
    std::uint64_t m_sector;
};

struct Copy {
    Result<ImagingOutcome> outcome;
    std::vector<RescueMap> saved; // every map written out, in order
};

Copy copy(const Medium& medium, MemorySink& sink, RescueMap& map, ProgressSink& progress,
          const StopFlag& stop) {
    auto source = medium.open();
    std::vector<RescueMap> saved;
    // The map callback records a copy of each map that CopyToImage saves, instead of writing a
    // file. The 64 KiB chunk size is what the test cases place their faults against, and an
    // interval of 0 ms puts no wait between map saves.
    auto outcome = CopyToImage({*source, sink, map,
                                [&](const RescueMap& current) {
                                    saved.push_back(current);
                                    return Result<bool>(true);
                                },
                                progress, stop},
                               {.chunkBytes = 64 * 1024, .mapIntervalMs = 0});
    return {std::move(outcome), std::move(saved)};
}

// The sectors the map calls unreadable.
std::vector<std::pair<std::uint64_t, std::uint64_t>> badRanges(const RescueMap& map) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    // The result is half-open [pos, end) byte ranges of BadSector blocks, in map order.
    for (const MapBlock& block : map.blocks())
        if (block.status == MapStatus::BadSector)
            ranges.emplace_back(block.pos, block.end());
    return ranges;
}

// Every byte the map says was copied is the medium's; every other byte of the image is zero.
void expectImageTrue(const std::vector<std::byte>& medium, const std::vector<std::byte>& image,
                     const RescueMap& map) {
    for (const MapBlock& block : map.blocks())
        for (std::uint64_t at = block.pos; at < block.end(); ++at) {
            // Finished bytes must equal the medium's. Bad or untried bytes must still be zero,
            // since MemorySink starts zeroed, so any stray write there shows up.
            const std::byte expected = block.status == MapStatus::Finished ? medium[at] : std::byte{0};
            ASSERT_EQ(image[at], expected) << "byte " << at << " status " << static_cast<char>(block.status);
        }
}

TEST(CopyToImage, CopiesEverythingReadableAndMapsExactlyTheBadSectors) {
    const struct {
        const char* name;
        std::size_t size;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> failing; // byte ranges
        // Bad ranges widen to whole sectors. A failing byte 5000 lies in sector 9, so the map must
        // mark 4608 to 5120. The page 63488 to 67584 is already sector-aligned, so it stays as
        // given.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> bad;     // what the map must say
    } cases[] = {
        {"no bad sector", 1 << 20, {}, {}},
        {"one sector", 1 << 20, {{5000, 5001}}, {{4608, 5120}}},
        {"a 4 KiB page across a chunk edge", 1 << 20, {{65536 - 2048, 65536 + 2048}}, {{63488, 67584}}},
        {"the first sector", 1 << 20, {{0, 512}}, {{0, 512}}},
        {"the last, short sector",
         (1 << 20) + 300,
         {{1 << 20, (1 << 20) + 300}},
         {{1 << 20, (1 << 20) + 300}}},
        {"two runs in one chunk", 1 << 20, {{1024, 1536}, {8192, 9216}}, {{1024, 1536}, {8192, 9216}}},
        {"a long run", 4 << 20, {{1 << 20, 2 << 20}}, {{1 << 20, 2 << 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = randomBytes(c.size);
        auto faulty = std::make_shared<FaultyMedium>(std::make_shared<MemoryMedium>(bytes));
        for (const auto& [first, end] : c.failing)
            faulty->failBytes(first, end);
        CountingMedium counting(faulty);
        MemorySink sink(c.size);
        RescueMap map(c.size);
        NullProgress progress;
        StopFlag stop{false};
        auto result = copy(counting, sink, map, progress, stop);
        ASSERT_TRUE(result.outcome) << result.outcome.error().message;
        EXPECT_FALSE(result.outcome->stopped);
        EXPECT_EQ(badRanges(map), c.bad);
        std::uint64_t badBytes = 0;
        for (const auto& [first, end] : c.bad)
            badBytes += end - first;
        EXPECT_EQ(result.outcome->unreadableBytes, badBytes);
        // After a full run that was not stopped, every byte is either copied or unreadable; none
        // is left untried.
        EXPECT_EQ(result.outcome->copiedBytes + badBytes, c.size);
        EXPECT_EQ(map.currentStatus, '+');
        expectImageTrue(bytes, sink.bytes, map);
        // A sector is read in a large read and at most once more on its own.
        EXPECT_LE(counting.mostReadsOfASector(), 2);
        // The last map written out must agree with the final map, so a saved map is never behind
        // the result.
        ASSERT_FALSE(result.saved.empty());
        EXPECT_EQ(badRanges(result.saved.back()), c.bad);
    }
}

TEST(CopyToImage, ABadRunIsSkippedSoTheGoodAreasAfterItComeFirst) {
    const std::size_t size = 8 << 20;
    const auto bytes = randomBytes(size);
    auto faulty = std::make_shared<FaultyMedium>(std::make_shared<MemoryMedium>(bytes));
    // The bad run is 2 MiB long, from 1 MiB to 3 MiB, inside an 8 MiB medium.
    faulty->failBytes(1 << 20, 3 << 20);
    MemorySink sink(size);
    RescueMap map(size);
    StopFlag stop{false};
    std::vector<RescueMap> saved;
    auto source = faulty->open();
    NullProgress progress;
    // An interval of an hour keeps timed saves out of the test, so the first saved map marks a
    // pass boundary and not the clock.
    auto outcome = CopyToImage({*source, sink, map,
                                [&](const RescueMap& current) {
                                    saved.push_back(current);
                                    return Result<bool>(true);
                                },
                                progress, stop},
                               {.chunkBytes = 64 * 1024, .mapIntervalMs = 3600000});
    ASSERT_TRUE(outcome);
    // The first map written is at the end of the skipping pass: everything after the run (but the last
    // step skipped) is copied while most of the run is not tried yet.
    ASSERT_FALSE(saved.empty());
    const RescueMap& first = saved.front();
    // The whole area from 4 MiB to the end, 4 MiB long, is already copied in that first map.
    EXPECT_TRUE(first.isCopied(4 << 20, size - (4 << 20)));
    // More than 1 MiB of the 2 MiB run is still untried at that point.
    EXPECT_GT(first.bytesWith(MapStatus::NonTried), std::uint64_t{1} << 20);
    EXPECT_EQ(badRanges(map), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1 << 20, 3 << 20}}));
}

TEST(CopyToImage, AStoppedCopyGoesOnFromItsMapAndRetriesOnlyTheBadSectors) {
    const std::size_t size = 2 << 20;
    const auto bytes = randomBytes(size);
    auto faulty = std::make_shared<FaultyMedium>(std::make_shared<MemoryMedium>(bytes));
    faulty->failBytes(300000, 304096);
    CountingMedium counting(faulty);
    MemorySink sink(size);
    RescueMap map(size);

    StopFlag stop{false};
    // The copy stops once setPosition reports 2000 or more.
    StopAfter stopHalfWay(stop, 2000);
    auto stopped = copy(counting, sink, map, stopHalfWay, stop);
    ASSERT_TRUE(stopped.outcome);
    EXPECT_TRUE(stopped.outcome->stopped);
    EXPECT_GT(stopped.outcome->untriedBytes, 0u);
    // What was saved on the stop is the map as it stood, and it reads back.
    ASSERT_FALSE(stopped.saved.empty());
    // The last saved map is turned into text and parsed back. The image is then checked against
    // what was read back.
    auto reread = parseRescueMap(formatRescueMap(stopped.saved.back(), "test"));
    ASSERT_TRUE(reread);
    expectImageTrue(bytes, sink.bytes, *reread);

    // Going on: nothing copied before is read again.
    counting.forget();
    // Without the reset, the resumed copy would find the flag already set.
    stop = false;
    NullProgress progress;
    // The same sink and map are used again, so the copy goes on from where it stopped.
    auto resumed = copy(counting, sink, map, progress, stop);
    ASSERT_TRUE(resumed.outcome);
    EXPECT_FALSE(resumed.outcome->stopped);
    // Every byte untried at the stop is now either copied or unreadable. So the bytes copied this
    // run equal the untried bytes minus the bad ones.
    EXPECT_EQ(resumed.outcome->copiedThisRun,
              stopped.outcome->untriedBytes - resumed.outcome->unreadableBytes);
    // Only sectors left untried are read. The +1 allows for a sector that is only partly untried.
    EXPECT_LE(counting.sectorsRead(), stopped.outcome->untriedBytes / 512 + 1);
    const auto bad = badRanges(map);
    // The failing bytes 300000 to 304096 widen to sector edges: sector 585 starts at 299520 and
    // sector 593 ends at 304128.
    EXPECT_EQ(bad, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{299520, 304128}}));

    // The card reads again: a third run reads the bad sectors once each, and nothing else.
    faulty->clearFailures();
    counting.forget();
    auto retried = copy(counting, sink, map, progress, stop);
    ASSERT_TRUE(retried.outcome);
    EXPECT_EQ(retried.outcome->unreadableBytes, 0u);
    // That is (304128 - 299520) / 512 = 9 sectors, each read exactly once and nothing else, so
    // copied areas are never read again.
    EXPECT_EQ(counting.sectorsRead(), (304128u - 299520u) / 512);
    EXPECT_EQ(counting.mostReadsOfASector(), 1);
    // With the bad sectors now read, the image equals the medium byte for byte.
    EXPECT_TRUE(sink.bytes == bytes);
}

TEST(CopyToImage, AFullDestinationEndsTheCopyWithTheLastMapStillTrue) {
    const std::size_t size = 1 << 20;
    const auto bytes = randomBytes(size);
    MemoryMedium medium(bytes);
    MemorySink sink(size);
    // Any write that would end past byte 600000 fails.
    sink.failFrom = 600000;
    RescueMap map(size);
    NullProgress progress;
    StopFlag stop{false};
    auto result = copy(medium, sink, map, progress, stop);
    // The failed write ends the whole copy with an error, not with an outcome.
    ASSERT_FALSE(result.outcome);
    EXPECT_EQ(result.outcome.error().kind, ErrorKind::DestinationFull);
    ASSERT_FALSE(result.saved.empty());
    const RescueMap& last = result.saved.back();
    // Fewer than 600000 bytes are marked Finished, because no write past the limit ever landed.
    EXPECT_LT(last.bytesWith(MapStatus::Finished), 600000u);
    for (const MapBlock& block : last.blocks()) {
        // Each Finished block matches the medium in the sink, so the saved map never claims data
        // the image lacks.
        if (block.status == MapStatus::Finished) {
            EXPECT_TRUE(std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(block.pos),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(block.end()),
                                   sink.bytes.begin() + static_cast<std::ptrdiff_t>(block.pos)));
        }
    }
}

} // namespace
} // namespace salvora
