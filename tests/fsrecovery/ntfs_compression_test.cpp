// SPDX-License-Identifier: GPL-3.0-or-later
// LZNT1 and compression units: a unit that ntfs-3g compressed decompresses to what was written; small
// streams show each token and chunk rule; damaged streams are refused, never read or written past; the runs
// of an attribute split into stored, compressed and sparse units.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fsrecovery/ntfs/compression_units.h"
#include "fsrecovery/ntfs/lznt1.h"
#include "ntfs_image.h"
#include "support/fixtures.h"

namespace salvora {
namespace {

// Each char becomes one byte unchanged, so test text and stream bytes compare one to one.
std::vector<std::byte> bytesOfText(const std::string& text) {
    std::vector<std::byte> bytes;
    for (char c : text)
        bytes.push_back(static_cast<std::byte>(c));
    return bytes;
}

// Inverse of bytesOfText, used to compare a decompressed unit with the expected string.
std::string textOf(std::span<const std::byte> bytes) {
    std::string text;
    for (std::byte b : bytes)
        text.push_back(static_cast<char>(b));
    return text;
}

// A stream built chunk by chunk: compressed() takes the chunk's flag bytes and tokens as they are stored.
struct Stream {
    // The stream's bytes in stored order, two header bytes before each chunk's data.
    std::vector<std::byte> bytes;

    // Header per LZNT1: the low 12 bits hold the data size minus one, 0x3 in bits 12 to 14 is the
    // signature, and bit 15 marks a compressed chunk. Example: three data bytes stored give
    // 0x3002, written little-endian as 0x02, 0x30.
    Stream& chunk(bool compressedChunk, const std::vector<std::byte>& data) {
        const unsigned header =
            (compressedChunk ? 0xB000u : 0x3000u) | static_cast<unsigned>(data.size() - 1);
        bytes.push_back(static_cast<std::byte>(header & 0xFF));
        bytes.push_back(static_cast<std::byte>(header >> 8));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    Stream& compressed(const std::vector<std::byte>& data) { return chunk(true, data); }
    Stream& stored(const std::string& text) { return chunk(false, bytesOfText(text)); }
    // Appends bytes with no header, to write end markers or deliberately broken chunk headers.
    Stream& raw(std::initializer_list<int> values) {
        for (int v : values)
            bytes.push_back(static_cast<std::byte>(v));
        return *this;
    }
};

std::vector<std::byte> tokens(std::initializer_list<int> values) {
    std::vector<std::byte> bytes;
    for (int v : values)
        bytes.push_back(static_cast<std::byte>(v));
    return bytes;
}

// A flag byte, then literals 'a' onwards and at most one back-reference token (distance, length) after them.
std::vector<std::byte> literalsThenReference(std::size_t literals, std::size_t distance, std::size_t length) {
    std::vector<std::byte> data;
    unsigned bits = 12;
    for (std::size_t rest = literals - 1; rest >= 0x10; rest >>= 1)
        --bits;
    const unsigned token = static_cast<unsigned>(((distance - 1) << bits) | (length - 3));
    // The loop runs while i <= literals so that, when the literals fill whole groups of eight, one
    // more group with no literals still carries the flag and the token. Example: 8 literals give a
    // flag 0x00 group, then a flag 0x01 group holding only the token.
    for (std::size_t i = 0; i <= literals; i += 8) {
        const std::size_t inGroup = std::min<std::size_t>(8, literals - i);
        // The flag bit at position inGroup marks the slot after the last literal as a
        // back-reference. Full groups get 0x00, all literals.
        data.push_back(static_cast<std::byte>(inGroup < 8 ? 1u << inGroup : 0u));
        for (std::size_t j = 0; j < inGroup; ++j)
            data.push_back(static_cast<std::byte>('a' + (i + j) % 26));
        // The token is stored little-endian after the group's literals.
        if (inGroup < 8) {
            data.push_back(static_cast<std::byte>(token & 0xFF));
            data.push_back(static_cast<std::byte>(token >> 8));
        }
    }
    return data;
}

TEST(Lznt1, TokensAndChunksGiveTheirBytes) {
    struct Case {
        const char* what;
        Stream stream;
        std::string start; // the unit's first bytes
    };
    // In "a back-reference repeats earlier bytes", flag 0x08 makes the fourth slot a token; 0x2003
    // at position 3 has 12 length bits, so distance 2+1=3 and length 3+3=6, giving "abc" then six
    // more. In the overlap case 0x0006 is distance 1, length 9, so one 'x' becomes ten.
    const std::vector<Case> cases{
        {"literals", Stream{}.compressed(tokens({0x00, 'a', 'b', 'c'})), "abc"},
        {"a back-reference repeats earlier bytes",
         Stream{}.compressed(tokens({0x08, 'a', 'b', 'c', 0x03, 0x20})), "abcabcabc"},
        {"a back-reference may overlap what it gives", Stream{}.compressed(tokens({0x02, 'x', 0x06, 0x00})),
         std::string(10, 'x')},
        {"past position 16 the distance takes a fifth bit",
         Stream{}.compressed(literalsThenReference(20, 20, 5)), "abcdefghijklmnopqrstabcde"},
        {"a stored chunk is copied", Stream{}.stored("plain bytes"), "plain bytes"},
        {"an end marker ends the stream", Stream{}.stored("kept").raw({0, 0}).stored("not read"), "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two chunks' worth of room, prefilled with 0x55, so the check below proves the
        // decompressor writes zeros after the stream's bytes instead of leaving the buffer as it
        // was.
        std::vector<std::byte> unit(2 * kLznt1ChunkBytes, std::byte{0x55});
        ASSERT_TRUE(DecompressLznt1(c.stream.bytes, unit));
        EXPECT_EQ(textOf(std::span(unit).first(c.start.size())), c.start);
        for (std::size_t i = c.start.size(); i < unit.size(); ++i)
            ASSERT_EQ(unit[i], std::byte{0}) << "byte " << i << " after the stream's bytes";
    }
}

TEST(Lznt1, EachChunkStandsFor4096BytesOfTheUnit) {
    // A short chunk leaves the rest of its 4096 zero; the next chunk starts at 4096.
    const Stream stream = Stream{}.compressed(tokens({0x00, 'a', 'b', 'c'})).stored("xyz");
    std::vector<std::byte> unit(3 * kLznt1ChunkBytes);
    ASSERT_TRUE(DecompressLznt1(stream.bytes, unit));
    EXPECT_EQ(textOf(std::span(unit).first(3)), "abc");
    EXPECT_EQ(textOf(std::span(unit).subspan(kLznt1ChunkBytes, 3)), "xyz");
    EXPECT_EQ(std::count(unit.begin(), unit.end(), std::byte{0}), static_cast<long>(unit.size() - 6));
}

TEST(Lznt1, DamagedStreamsAreRefused) {
    struct Case {
        const char* what;
        Stream stream;
        std::size_t unitBytes;
    };
    // In the first case header 0xB010 claims 17 data bytes where only 2 follow. The small
    // unitBytes values make otherwise well-formed chunks overrun the unit.
    const std::vector<Case> cases{
        {"a chunk longer than the stored bytes", Stream{}.raw({0x10, 0xB0, 0x00, 'a'}), 4096},
        {"a back-reference before anything was given", Stream{}.compressed(tokens({0x01, 0x00, 0x00})), 4096},
        {"a back-reference before the start of its chunk",
         Stream{}.compressed(tokens({0x02, 'a', 0x00, 0x10})), 4096},
        {"a back-reference that runs past the chunk", Stream{}.compressed(tokens({0x02, 'a', 0xFF, 0x0F})),
         4096},
        {"a back-reference that runs past the unit", Stream{}.compressed(tokens({0x02, 'a', 0x07, 0x00})), 8},
        {"literals past the unit", Stream{}.compressed(tokens({0x00, 'a', 'b', 'c'})), 2},
        {"a stored chunk larger than the unit", Stream{}.stored("sixteen bytes..."), 8},
        {"a token cut off by the chunk's end", Stream{}.compressed(tokens({0x02, 'a', 0x03})), 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::byte> unit(c.unitBytes);
        EXPECT_FALSE(DecompressLznt1(c.stream.bytes, unit));
    }
}

TEST(Lznt1, AUnitCompressedByNtfs3gComesBackAsWritten) {
    const std::string image = test::fixturePath("ntfs-compress/compressed.img");
    // The image is made with FUSE; without it the test is skipped instead of failing.
    if (!std::filesystem::exists(image))
        GTEST_SKIP() << "compressed.img needs FUSE to be built";
    test::NtfsSearch search = test::NtfsSearch::ofImage(image);
    search.run();
    const auto files = search.files();
    const auto text = files.find("Compressed/text.txt");
    ASSERT_NE(text, files.end());

    // The sector column of the listed file is the sector of its MFT record, which
    // compressionUnitsOf reads.
    const std::vector<CompressionUnit> units =
        test::compressionUnitsOf(image, std::stoull(text->second.sector));
    ASSERT_FALSE(units.empty());
    const CompressionUnit& first = units.front();
    ASSERT_EQ(first.kind, UnitKind::Compressed);
    // The decompression below reads one contiguous piece, so the first unit must lie in a single
    // run.
    ASSERT_EQ(first.onVolume.size(), 1u);

    // The code assumes this image has 4096-byte clusters, both for the stored bytes and for the
    // unit size below.
    std::vector<std::byte> stored(first.onVolume[0].clusterCount * 4096);
    std::ifstream in(image, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(first.onVolume[0].firstCluster * 4096));
    in.read(reinterpret_cast<char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
    // Sixteen clusters of 4096 bytes make one compression unit here.
    std::vector<std::byte> unit(16 * 4096);
    ASSERT_TRUE(DecompressLznt1(stored, unit));
    const std::string original =
        test::readWholeFile(test::fixturePath("ntfs-compress/files/compressed/Compressed/text.txt"));
    // substr keeps only as much of the file as one unit holds; a shorter file is compared whole,
    // the rest of the unit being zeros.
    EXPECT_EQ(textOf(unit), original.substr(0, unit.size()));

    // The same stream cut short inside a chunk is damage, not a shorter unit.
    EXPECT_FALSE(DecompressLznt1(std::span(stored).first(100), unit));
}

struct RunsCase {
    const char* what;
    std::vector<ClusterRun> runs;
    std::vector<CompressionUnit> units;
};

// Compares kind, cluster count and each piece's start and length, but not a piece's sparse flag.
bool sameUnit(const CompressionUnit& a, const CompressionUnit& b) {
    if (a.kind != b.kind || a.clusters != b.clusters || a.onVolume.size() != b.onVolume.size())
        return false;
    for (std::size_t i = 0; i < a.onVolume.size(); ++i)
        if (a.onVolume[i].firstCluster != b.onVolume[i].firstCluster ||
            a.onVolume[i].clusterCount != b.onVolume[i].clusterCount)
            return false;
    return true;
}

TEST(CompressionUnits, RunsSplitIntoStoredCompressedAndSparseUnits) {
    // A hole is a run with no volume cluster, marked sparse, that still counts toward the unit's
    // clusters.
    const auto sparse = [&](std::uint64_t count) { return ClusterRun{0, count, true}; };
    // Units here are 16 clusters: in the second case 3 stored clusters and a 13-cluster hole add
    // up to one unit, so it is compressed.
    const std::vector<RunsCase> cases{
        {"a run of whole units is stored",
         {{100, 32, false}},
         {{UnitKind::Stored, 16, {{100, 16, false}}}, {UnitKind::Stored, 16, {{116, 16, false}}}}},
        {"clusters then a hole make a compressed unit",
         {{100, 3, false}, sparse(13)},
         {{UnitKind::Compressed, 16, {{100, 3, false}}}}},
        {"a compressed unit's clusters may lie apart; next to each other they join",
         {{100, 1, false}, {200, 1, false}, {201, 1, false}, sparse(13)},
         {{UnitKind::Compressed, 16, {{100, 1, false}, {200, 2, false}}}}},
        {"a unit all hole is sparse, and one run can hold several units",
         {{100, 2, false}, sparse(30), {300, 16, false}},
         {{UnitKind::Compressed, 16, {{100, 2, false}}},
          {UnitKind::Sparse, 16, {}},
          {UnitKind::Stored, 16, {{300, 16, false}}}}},
        {"runs that end inside a unit give a shorter last unit",
         {{100, 20, false}},
         {{UnitKind::Stored, 16, {{100, 16, false}}}, {UnitKind::Stored, 4, {{116, 4, false}}}}},
        {"runs of no clusters are passed over",
         {{100, 0, false}, {100, 2, false}, sparse(0), sparse(14)},
         {{UnitKind::Compressed, 16, {{100, 2, false}}}}},
    };
    for (const RunsCase& c : cases) {
        SCOPED_TRACE(c.what);
        // 16 is the clusters per compression unit.
        CompressionUnits units(c.runs, 16);
        CompressionUnit unit;
        for (const CompressionUnit& expected : c.units) {
            ASSERT_TRUE(units.next(unit));
            EXPECT_TRUE(sameUnit(unit, expected))
                << "kind " << static_cast<int>(unit.kind) << ", " << unit.clusters << " clusters, "
                << unit.onVolume.size() << " pieces";
        }
        // Once the expected units are consumed, next must report no more.
        EXPECT_FALSE(units.next(unit));
    }
}

} // namespace
} // namespace salvora
