// SPDX-License-Identifier: GPL-3.0-or-later
// PNG: an 8-byte signature, then chunks of a big-endian data length, a four-letter type, the data and a CRC
// over type and data. IHDR comes first; the picture ends with the IEND chunk's CRC.
#include <zlib.h>

#include "carving/formats/carved_format.h"

namespace salvora {
namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;

bool isChunkType(ByteSpan type) {
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint8_t c = le8(type, i);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// Bit depths each colour type allows.
bool validDepth(std::uint8_t colourType, std::uint8_t depth) {
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

// The signature, then IHDR (offset 8): length 13, "IHDR", width and height (1..2^31-1), bit depth, colour
// type, compression 0, filter 0, interlace 0 or 1, and a CRC that matches.
HeaderVerdict checkPngHeader(ByteSpan head) {
    if (!bytesEqual(head, 0, kSignature) || be32(head, 8) != 13 || !bytesEqual(head, 12, "IHDR") ||
        !hasBytes(head, 8, 25))
        return HeaderVerdict::Impossible;
    std::uint32_t width = be32(head, 16);
    std::uint32_t height = be32(head, 20);
    if (width == 0 || height == 0 || width > kMaxChunkLength || height > kMaxChunkLength ||
        !validDepth(le8(head, 25), le8(head, 24)) || le8(head, 26) != 0 || le8(head, 27) != 0 ||
        le8(head, 28) > 1)
        return HeaderVerdict::Impossible;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head.data() + 12), 17);
    return crc == be32(head, 29) ? HeaderVerdict::Plausible : HeaderVerdict::Impossible;
}

class PngEndFinder final : public EndFinder {
public:
    PngEndFinder() { next(kSignature.size(), 8); }

private:
    // A chunk's length and type; its data and CRC follow.
    void onRecord(ByteSpan header) override {
        std::uint32_t length = be32(header, 0);
        if (length > kMaxChunkLength || !isChunkType(header.subspan(4)))
            return lose();
        if (bytesEqual(header, 4, "IEND"))
            return endAt(position() + length + 4);
        next(std::uint64_t{length} + 4, 8);
    }
};

constexpr std::string_view kExtensions[] = {"PNG", "APNG"};

} // namespace

const CarvedFormat& pngFormat() {
    static const CarvedFormat format{"PNG", kExtensions, checkPngHeader, makeEndFinder<PngEndFinder>};
    return format;
}

} // namespace salvora
