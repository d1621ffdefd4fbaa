// SPDX-License-Identifier: GPL-3.0-or-later
// The file formats whose structure carving understands. A type of the signature data files is tied to a
// format by its extension; the format then tells whether a header matched at a sector start can belong to it
// at all, and follows the file as it streams past to find where it ends. Types of other extensions are carved
// by the signature rule alone.
//
// Adding a format: one file defining its header check and end finder, and one row in format_table.cpp.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "base/bytes.h"
#include "carving/formats/end_finder.h"

namespace salvora {

// A header check sees at most this many bytes from the file's first byte (fewer at the end of the medium).
inline constexpr std::size_t kHeaderWindow = 4096;

enum class HeaderVerdict {
    Plausible,  // nothing in the header contradicts the format
    Impossible, // a field no file of the format can have: not a file, whatever the signature says
};

struct CarvedFormat {
    std::string_view name;
    std::span<const std::string_view> extensions; // bare, upper case
    HeaderVerdict (*checkHeader)(ByteSpan head);
    std::unique_ptr<EndFinder> (*newEndFinder)();
};

// True when the `count` bytes at `at` are all there and all printable ASCII (a four-character code, a brand).
inline bool isPrintableText(ByteSpan bytes, std::size_t at, std::size_t count) {
    if (!hasBytes(bytes, at, count))
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t c = le8(bytes, at + i);
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// For a format's row: makes its end finder.
template <typename Finder> std::unique_ptr<EndFinder> makeEndFinder() {
    return std::make_unique<Finder>();
}

// The format of a type by its bare extension (case ignored), or nullptr.
const CarvedFormat* carvedFormatFor(std::string_view bareExtension);

// Every format, in table order.
std::span<const CarvedFormat* const> carvedFormats();

// The formats, one per file.
const CarvedFormat& jpegFormat();
const CarvedFormat& pngFormat();
const CarvedFormat& gifFormat();
const CarvedFormat& bmpFormat();
const CarvedFormat& riffFormat();
const CarvedFormat& tiffFormat();
const CarvedFormat& pdfFormat();
const CarvedFormat& zipFormat();
const CarvedFormat& isoMediaFormat();
const CarvedFormat& mp3Format();
const CarvedFormat& sevenZipFormat();
const CarvedFormat& rarFormat();
const CarvedFormat& gzipFormat();

} // namespace salvora
