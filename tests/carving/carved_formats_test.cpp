// SPDX-License-Identifier: GPL-3.0-or-later
// The formats carving follows, on real files made by the tools people use
// (tests/fixtures/make-format-fixtures): every one is found whole whatever pieces it streams past in and
// whatever follows it, a truncated one is never cut shorter than what it has, and a header with one
// impossible field is refused.
#include <cstring>
#include <fstream>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "carving/formats/carved_format.h"
#include "support/fixtures.h"

namespace salvora {
namespace {

// One line of the fixture list: a file name and the type whose format should carve it.
struct FormatFile {
    std::string name;
    std::string type; // the data files' extension
};

// Reads pairs until extraction fails. The first test asserts at least 20, so an empty list cannot
// pass silently.
std::vector<FormatFile> formatFiles() {
    std::vector<FormatFile> files;
    std::ifstream in(test::fixturePath("formats/files.txt"));
    FormatFile file;
    while (in >> file.name >> file.type)
        files.push_back(file);
    return files;
}

std::vector<std::byte> fileBytes(const std::string& name) {
    std::string text = test::readWholeFile(test::fixturePath("formats/" + name));
    auto first = reinterpret_cast<const std::byte*>(text.data());
    return std::vector<std::byte>(first, first + text.size());
}

// A given seed always yields the same bytes, so any failure can be reproduced.
std::vector<std::byte> noise(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<std::byte> bytes(size);
    for (std::byte& byte : bytes)
        byte = static_cast<std::byte>(generator() & 0xFF);
    return bytes;
}

// Feeds bytes to a fresh finder of the format in pieces of `piece` bytes; the length the finder gives the
// file when it is cut after all of them.
struct Followed {
    // The defaults describe a finder that has seen nothing yet: still following, nothing kept.
    FinderState state = FinderState::Following;
    std::uint64_t length = 0;
};

// Feeding stops as soon as the finder leaves Following. The last piece may be shorter: 10 bytes in
// pieces of 4 are fed as 4, 4 and 2. The kept length is asked for a cut at the very end of the
// stream.
Followed follow(const CarvedFormat& format, const std::vector<std::byte>& bytes, std::size_t piece) {
    auto finder = format.newEndFinder();
    for (std::size_t at = 0; at < bytes.size() && finder->state() == FinderState::Following; at += piece)
        finder->feed(ByteSpan(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    return {finder->state(), finder->keepWhenCut(bytes.size())};
}

ByteSpan headOf(const std::vector<std::byte>& bytes) {
    // Gives checkHeader at most kHeaderWindow bytes; a shorter file is passed whole.
    return ByteSpan(bytes).first(std::min(bytes.size(), kHeaderWindow));
}

std::string describe(const FormatFile& file, std::size_t piece, const char* after) {
    return file.name + " in pieces of " + std::to_string(piece) + " followed by " + after;
}

// Each fixture is followed by 70000 bytes of noise, then of zeros, and fed in pieces from one byte
// up to the whole stream. The finder must never be Lost and must keep exactly the original length.
TEST(CarvedFormats, EveryRealFileEndsWhereItEndsWhateverPiecesItComesInAndWhateverFollows) {
    auto files = formatFiles();
    ASSERT_GE(files.size(), 20u);
    for (const FormatFile& file : files) {
        // A type with no format gives nullptr; the assertion stops the test before that pointer is
        // used.
        const CarvedFormat* format = carvedFormatFor(file.type);
        ASSERT_NE(format, nullptr) << file.type;
        std::vector<std::byte> original = fileBytes(file.name);
        ASSERT_FALSE(original.empty()) << file.name;
        EXPECT_EQ(format->checkHeader(headOf(original)), HeaderVerdict::Plausible) << file.name;
        for (auto [after, tail] :
             {std::pair{"noise", noise(70000, 5)}, std::pair{"zeros", std::vector<std::byte>(70000)}}) {
            std::vector<std::byte> stream = original;
            stream.insert(stream.end(), tail.begin(), tail.end());
            for (std::size_t piece :
                 {std::size_t{1}, std::size_t{7}, std::size_t{512}, std::size_t{65536}, stream.size()}) {
                Followed followed = follow(*format, stream, piece);
                EXPECT_NE(followed.state, FinderState::Lost) << describe(file, piece, after);
                EXPECT_EQ(followed.length, original.size()) << describe(file, piece, after);
            }
        }
    }
}

// Half of each file followed by noise. Whatever the finder decides, it may keep more than the half
// but never less.
TEST(CarvedFormats, ATruncatedFileKeepsEveryByteItHas) {
    for (const FormatFile& file : formatFiles()) {
        const CarvedFormat* format = carvedFormatFor(file.type);
        std::vector<std::byte> stream = fileBytes(file.name);
        std::size_t kept = stream.size() / 2;
        stream.resize(kept);
        auto tail = noise(70000, 9);
        stream.insert(stream.end(), tail.begin(), tail.end());
        EXPECT_GE(follow(*format, stream, 4096).length, kept) << file.name;
    }
}

// A real header with one field made impossible: (file, what, byte offset, new bytes).
struct Corruption {
    const char* file;
    const char* what;
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
};

// Each entry overwrites bytes at an offset in an otherwise good fixture. checkHeader must call the
// result Impossible, not merely doubtful.
TEST(CarvedFormats, AHeaderWithAFieldNoFileOfItsTypeCanHaveIsRefused) {
    const Corruption corruptions[] = {
        {"truecolour.bmp", "reserved bytes", 6, {1}},
        {"truecolour.bmp", "info header size", 14, {41}},
        {"truecolour.bmp", "pixels past the file size", 10, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"truecolour.bmp", "file size too small for the rows", 2, {0x00, 0x10, 0x00, 0x00}},
        {"truecolour.bmp", "planes", 26, {2}},
        {"picture.png", "no IHDR first", 12, {'t', 'E', 'X', 't'}},
        {"picture.png", "IHDR CRC", 29, {0, 0, 0, 0}},
        {"picture.png", "colour type", 25, {5}},
        {"archive.zip", "version needed", 4, {99}},
        {"archive.zip", "name length", 26, {0, 0}},
        {"archive.zip", "method", 8, {77}},
        {"exif_thumbnail.jpg", "APP0 identifier", 6, {0x01, 0x02}},
        {"exif_thumbnail.jpg", "segment length", 4, {0, 1}},
        {"progressive_restart.jpg", "a byte that is no marker after the first segment", 20, {0x12}},
        {"animated.gif", "version", 3, {'9', '0'}},
        {"animated.gif", "empty screen", 6, {0, 0}},
        {"archive.7z", "start header CRC", 8, {0, 0, 0, 0}},
        {"numbers.txt.gz", "method", 2, {7}},
        {"numbers.txt.gz", "reserved flags", 3, {0xE8}},
        {"strips.tif", "magic", 2, {43}},
        {"picture.webp", "first chunk", 12, {'A', 'B', 'C', 'D'}},
        {"tone.wav", "size", 4, {0, 0, 0, 0}},
        {"song.mp3", "undefined flags", 5, {0x01}},
        {"song.mp3", "size not in 7-bit bytes", 6, {0x80}},
        {"clip.mp4", "ftyp size", 3, {0x21}},
        {"clip.mp4", "first box type", 4, {'f', 'r', 'o', 'g'}},
        {"archive5.rar", "first header is no main header", 13, {3}},
        {"archive4.rar", "first block is no main header", 9, {0x7A}},
        {"updated.pdf", "version", 5, {'x'}},
    };
    auto files = formatFiles();
    for (const Corruption& corruption : corruptions) {
        auto file = std::find_if(files.begin(), files.end(),
                                 [&](const FormatFile& f) { return f.name == corruption.file; });
        ASSERT_NE(file, files.end()) << corruption.file;
        std::vector<std::byte> bytes = fileBytes(file->name);
        // Writes the listed bytes in place, in the order given, starting at the offset.
        for (std::size_t i = 0; i < corruption.bytes.size(); ++i)
            bytes[corruption.offset + i] = static_cast<std::byte>(corruption.bytes[i]);
        EXPECT_EQ(carvedFormatFor(file->type)->checkHeader(headOf(bytes)), HeaderVerdict::Impossible)
            << corruption.file << ": " << corruption.what;
    }
}

// Looks for the first 0xFF 0xD8 pair on a 512-byte boundary after the start, feeds up to it, and
// requires the finder to cover that offset. After the rest, the whole file is kept and the offset
// 512 bytes before the end is not covered.
TEST(CarvedFormats, AJpegThumbnailOnASectorBoundaryLiesInsideThePicture) {
    std::vector<std::byte> bytes = fileBytes("thumbnail_on_sector.jpg");
    std::size_t thumbnail = 512;
    while (!(std::to_integer<int>(bytes[thumbnail]) == 0xFF &&
             std::to_integer<int>(bytes[thumbnail + 1]) == 0xD8))
        thumbnail += 512;
    auto finder = jpegFormat().newEndFinder();
    finder->feed(ByteSpan(bytes).first(thumbnail));
    EXPECT_TRUE(finder->covers(thumbnail));
    finder->feed(ByteSpan(bytes).subspan(thumbnail));
    EXPECT_EQ(finder->keepWhenCut(bytes.size()), bytes.size());
    EXPECT_FALSE(finder->covers(bytes.size() - 512));
}

// The document has an end marker, then an update with another. Cut 100 bytes past the first and
// fed one byte at a time, it must keep through the first marker's line feed: a marker at 1000
// gives 1006.
TEST(CarvedFormats, APdfKeepsItsIncrementalUpdateAndEndsAtTheLastEndMarkerBeforeTheCut) {
    std::vector<std::byte> bytes = fileBytes("updated.pdf");
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t first = text.find("%%EOF");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(text.find("%%EOF", first + 5), std::string::npos) << "the update has its own end marker";
    // Cut between the two: the original document is what is whole.
    std::size_t cut = first + 100;
    Followed followed =
        follow(pdfFormat(),
               std::vector<std::byte>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)), 1);
    EXPECT_EQ(followed.length, first + 6); // "%%EOF" and its line feed
}

// Lookup is by extension, ignoring case, and several extensions share one format; an unknown
// extension gives nullptr. The loop checks that each listed extension maps back to its own format.
TEST(CarvedFormats, TypesAreTiedToFormatsByExtensionIgnoringCase) {
    EXPECT_EQ(carvedFormatFor("jpg"), &jpegFormat());
    EXPECT_EQ(carvedFormatFor("DOCX"), &zipFormat());
    EXPECT_EQ(carvedFormatFor("Cr2"), &tiffFormat());
    EXPECT_EQ(carvedFormatFor("MKV"), nullptr);
    for (const CarvedFormat* format : carvedFormats())
        for (std::string_view extension : format->extensions)
            EXPECT_EQ(carvedFormatFor(extension), format) << extension << " belongs to two formats";
}

} // namespace
} // namespace salvora
