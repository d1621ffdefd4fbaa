// SPDX-License-Identifier: GPL-3.0-or-later
#include <functional>

#include <gtest/gtest.h>

#include "carving/exif_thumbnail.h"
#include "support/fixtures.h"

namespace salvora {
namespace {

std::string picture(const std::string& name) {
    return test::readWholeFile(test::fixturePath("thumbnails/" + name));
}

ByteSpan bytesOf(const std::string& data) {
    return asBytes(data.data(), data.size());
}

// Both byte orders exiftool writes: the preview found is the one exiftool extracts, byte for byte.
TEST(ExifThumbnail, FindsThePreviewExiftoolExtracts) {
    for (const char* order : {"intel", "motorola"}) {
        SCOPED_TRACE(order);
        const std::string jpeg = picture(std::string("exif-") + order + ".jpg");
        const std::string preview = picture(std::string("exif-") + order + ".preview.jpg");
        ASSERT_FALSE(preview.empty());
        const auto extent = findExifThumbnail(bytesOf(jpeg));
        ASSERT_TRUE(extent);
        EXPECT_EQ(jpeg.substr(extent->offset, extent->length), preview);
        // The segments before the picture data are enough.
        const auto fromHead = findExifThumbnail(bytesOf(jpeg.substr(0, extent->offset + extent->length)));
        ASSERT_TRUE(fromHead);
        EXPECT_EQ(fromHead->offset, extent->offset);
    }
}

// Damage to one field at a time: nothing is returned that the file does not hold.
TEST(ExifThumbnail, DamagedOrMissingPreviewsAreNotFound) {
    const std::string good = picture("exif-intel.jpg");
    const auto extent = findExifThumbnail(bytesOf(good));
    ASSERT_TRUE(extent);
    const std::size_t app1 = good.find("Exif");
    ASSERT_NE(app1, std::string::npos);
    const std::size_t tiff = app1 + 6;

    struct Case {
        const char* what;
        std::function<std::string(std::string)> damage;
    };
    const std::vector<Case> cases = {
        {"a picture without Exif", [](std::string) { return picture("wide.jpg"); }},
        {"cut before the preview ends",
         [&](std::string s) { return s.substr(0, extent->offset + extent->length - 1); }},
        {"no start-of-image marker", [](std::string s) { return s.replace(0, 2, "\0\0", 2); }},
        {"a segment length below 2", [&](std::string s) { return s.replace(app1 - 2, 2, "\0\1", 2); }},
        {"no TIFF byte order", [&](std::string s) { return s.replace(tiff, 2, "XX"); }},
        {"preview not starting like a JPEG",
         [&](std::string s) { return s.replace(extent->offset, 2, "\0\0", 2); }},
        {"an empty file", [](std::string) { return std::string(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string damaged = c.damage(good);
        EXPECT_FALSE(findExifThumbnail(bytesOf(damaged)));
    }
}

// Hand-made Exif segments for what no tool writes: a preview pointing outside its segment, and a second
// directory that is the first one again.
TEST(ExifThumbnail, PointersOutsideTheSegmentOrInALoopAreRefused) {
    auto segment = [](std::uint32_t ifd1, std::uint32_t offset, std::uint32_t length) {
        std::string tiff = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4);
        // IFD0 at 8: no entries, then the link to IFD1
        tiff += std::string("\0\0", 2);
        tiff += std::string(reinterpret_cast<const char*>(&ifd1), 4);
        // IFD1 at 14: offset and length of the preview
        auto entry = [](std::uint16_t tag, std::uint32_t value) {
            std::string e(reinterpret_cast<const char*>(&tag), 2);
            e += std::string("\4\0\1\0\0\0", 6);
            e += std::string(reinterpret_cast<const char*>(&value), 4);
            return e;
        };
        tiff += std::string("\2\0", 2) + entry(0x0201, offset) + entry(0x0202, length) + std::string(4, '\0');
        tiff += std::string("\xFF\xD8\xFF\xD9", 4); // a preview at 44
        std::string app1 = std::string("Exif\0\0", 6) + tiff;
        const auto size = static_cast<std::uint16_t>(app1.size() + 2);
        std::string jpeg = std::string("\xFF\xD8\xFF\xE1", 4);
        jpeg += static_cast<char>(size >> 8);
        jpeg += static_cast<char>(size & 0xFF);
        return jpeg + app1 + std::string("\xFF\xDA", 2) + std::string(64, '\xFF');
    };
    const std::string fine = segment(14, 44, 4);
    const auto found = findExifThumbnail(bytesOf(fine));
    ASSERT_TRUE(found);
    EXPECT_EQ(fine.substr(found->offset, 2), "\xFF\xD8");
    EXPECT_FALSE(findExifThumbnail(bytesOf(segment(14, 44, 5))));   // one byte past the segment
    EXPECT_FALSE(findExifThumbnail(bytesOf(segment(14, 4000, 4)))); // far outside
    EXPECT_FALSE(findExifThumbnail(bytesOf(segment(8, 44, 4))));    // IFD1 is IFD0
}

} // namespace
} // namespace salvora
