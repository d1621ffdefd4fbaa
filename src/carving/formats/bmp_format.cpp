// SPDX-License-Identifier: GPL-3.0-or-later
// BMP: a 14-byte file header ("BM", u32 file size, two reserved u16 that are 0, u32 offset of the pixels)
// followed by an info header whose first u32 is its own size. The file size field gives the end.
#include "carving/formats/carved_format.h"

namespace salvora {
namespace {

bool knownInfoHeaderSize(std::uint32_t size) {
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

bool knownBitCount(std::uint16_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32 ||
           bits == 64;
}

// BI_RGB .. BI_ALPHABITFIELDS, and the CMYK kinds 11..13.
bool knownCompression(std::uint32_t compression) {
    return compression <= 6 || (compression >= 11 && compression <= 13);
}

struct BitmapHeader {
    std::uint32_t fileSize = 0;
    std::uint32_t pixelOffset = 0;
    std::uint32_t infoSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
};

BitmapHeader readBitmapHeader(ByteSpan head) {
    BitmapHeader header;
    header.fileSize = le32(head, 2);
    header.pixelOffset = le32(head, 10);
    header.infoSize = le32(head, 14);
    if (header.infoSize == 12) { // OS/2 core header: 16-bit sizes
        header.width = le16(head, 18);
        header.height = le16(head, 20);
        header.planes = le16(head, 22);
        header.bitCount = le16(head, 24);
    } else {
        header.width = static_cast<std::int32_t>(le32(head, 18));
        header.height = static_cast<std::int32_t>(le32(head, 22));
        header.planes = le16(head, 26);
        header.bitCount = le16(head, 28);
        header.compression = le32(head, 30);
    }
    return header;
}

// Reserved bytes 0, a known info header that fits before the pixels, one plane, a known depth and
// compression, and, for uncompressed rows, a file size that holds them all. A size of 0 (written by a few
// old programs) is allowed; the end is then not known.
HeaderVerdict checkBmpHeader(ByteSpan head) {
    if (!bytesEqual(head, 0, "BM") || !hasBytes(head, 0, 34) || le32(head, 6) != 0)
        return HeaderVerdict::Impossible;
    BitmapHeader bmp = readBitmapHeader(head);
    if (!knownInfoHeaderSize(bmp.infoSize) || bmp.pixelOffset < 14 + bmp.infoSize || bmp.width <= 0 ||
        bmp.height == 0 || bmp.planes != 1 || !knownBitCount(bmp.bitCount) ||
        !knownCompression(bmp.compression))
        return HeaderVerdict::Impossible;
    if (bmp.fileSize == 0)
        return HeaderVerdict::Plausible;
    if (bmp.fileSize <= bmp.pixelOffset)
        return HeaderVerdict::Impossible;
    bool uncompressed = bmp.compression == 0 || bmp.compression == 3 || bmp.compression == 6;
    if (uncompressed) {
        std::uint64_t rowBytes = (static_cast<std::uint64_t>(bmp.width) * bmp.bitCount + 31) / 32 * 4;
        std::uint64_t rows = static_cast<std::uint64_t>(bmp.height < 0 ? -bmp.height : bmp.height);
        if (rowBytes * rows > bmp.fileSize - bmp.pixelOffset)
            return HeaderVerdict::Impossible;
    }
    return HeaderVerdict::Plausible;
}

class BmpEndFinder final : public EndFinder {
public:
    BmpEndFinder() { next(0, 6); }

private:
    void onRecord(ByteSpan header) override {
        std::uint32_t fileSize = le32(header, 2);
        if (fileSize < 14)
            return lose();
        endAt(fileSize);
    }
};

constexpr std::string_view kExtensions[] = {"BMP", "DIB"};

} // namespace

const CarvedFormat& bmpFormat() {
    static const CarvedFormat format{"BMP", kExtensions, checkBmpHeader, makeEndFinder<BmpEndFinder>};
    return format;
}

} // namespace salvora
