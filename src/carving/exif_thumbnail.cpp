// SPDX-License-Identifier: GPL-3.0-or-later
#include "carving/exif_thumbnail.h"

namespace salvora {
namespace {

constexpr std::uint8_t kMarkerStartOfScan = 0xDA;
constexpr std::uint8_t kMarkerEndOfImage = 0xD9;
constexpr std::uint8_t kMarkerApp1 = 0xE1;
constexpr std::uint16_t kTagThumbnailOffset = 0x0201; // JPEGInterchangeFormat
constexpr std::uint16_t kTagThumbnailLength = 0x0202; // JPEGInterchangeFormatLength
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::size_t kIfdEntrySize = 12;

// The TIFF structure of an Exif segment, in its own byte order ("II" Intel, "MM" Motorola).
class TiffReader {
public:
    explicit TiffReader(ByteSpan tiff) : m_tiff(tiff), m_bigEndian(bytesEqual(tiff, 0, "MM")) {}

    bool valid() const {
        return (bytesEqual(m_tiff, 0, "II") || bytesEqual(m_tiff, 0, "MM")) && u16(2) == 42;
    }
    std::uint16_t u16(std::size_t offset) const {
        return m_bigEndian ? be16(m_tiff, offset) : le16(m_tiff, offset);
    }
    std::uint32_t u32(std::size_t offset) const {
        return m_bigEndian ? be32(m_tiff, offset) : le32(m_tiff, offset);
    }
    // The offset of the image directory after the one at ifd (0 for none, or one outside the structure).
    std::size_t nextIfd(std::size_t ifd) const {
        const std::size_t entries = u16(ifd);
        const std::size_t link = ifd + 2 + entries * kIfdEntrySize;
        if (!hasBytes(m_tiff, link, 4))
            return 0;
        return u32(link);
    }
    // A SHORT or LONG value of one tag of the directory at ifd.
    std::optional<std::uint32_t> value(std::size_t ifd, std::uint16_t tag) const {
        const std::size_t entries = u16(ifd);
        for (std::size_t i = 0; i < entries; ++i) {
            const std::size_t entry = ifd + 2 + i * kIfdEntrySize;
            // 0 u16 tag, 2 u16 type, 4 u32 count, 8 the value itself when it fits in four bytes
            if (!hasBytes(m_tiff, entry, kIfdEntrySize))
                return std::nullopt;
            if (u16(entry) != tag || u32(entry + 4) != 1)
                continue;
            if (u16(entry + 2) == kTypeLong)
                return u32(entry + 8);
            if (u16(entry + 2) == kTypeShort)
                return u16(entry + 8);
        }
        return std::nullopt;
    }
    std::size_t size() const { return m_tiff.size(); }

private:
    ByteSpan m_tiff;
    bool m_bigEndian;
};

std::optional<ByteExtent> thumbnailInTiff(ByteSpan tiff) {
    const TiffReader reader(tiff);
    if (!reader.valid())
        return std::nullopt;
    const std::size_t ifd0 = reader.u32(4);
    if (ifd0 < 8 || !hasBytes(tiff, ifd0, 2))
        return std::nullopt;
    const std::size_t ifd1 = reader.nextIfd(ifd0);
    if (ifd1 < 8 || ifd1 == ifd0 || !hasBytes(tiff, ifd1, 2))
        return std::nullopt;
    const auto offset = reader.value(ifd1, kTagThumbnailOffset);
    const auto length = reader.value(ifd1, kTagThumbnailLength);
    if (!offset || !length || *length < 4 || !hasBytes(tiff, *offset, *length))
        return std::nullopt;
    if (le8(tiff, *offset) != 0xFF || le8(tiff, *offset + 1) != 0xD8)
        return std::nullopt;
    return ByteExtent{*offset, *length};
}

} // namespace

std::optional<ByteExtent> findExifThumbnail(ByteSpan jpeg) {
    if (le8(jpeg, 0) != 0xFF || le8(jpeg, 1) != 0xD8)
        return std::nullopt;
    std::size_t pos = 2;
    while (hasBytes(jpeg, pos, 4)) {
        if (le8(jpeg, pos) != 0xFF)
            return std::nullopt; // not at a marker: the segments are damaged
        const std::uint8_t marker = le8(jpeg, pos + 1);
        if (marker == 0xFF) {
            ++pos; // fill byte before a marker
            continue;
        }
        if (marker == kMarkerStartOfScan || marker == kMarkerEndOfImage)
            return std::nullopt; // the picture data begins: no Exif segment came before it
        // 0 u8 0xFF, 1 u8 marker, 2 u16 length (big-endian, counting itself but not the marker)
        const std::size_t length = be16(jpeg, pos + 2);
        if (length < 2)
            return std::nullopt;
        const std::size_t data = pos + 4;
        const std::size_t dataLength = length - 2;
        if (marker == kMarkerApp1 && bytesEqual(jpeg, data, std::string_view("Exif\0\0", 6))) {
            const std::size_t tiffStart = data + 6;
            const std::size_t available = jpeg.size() > tiffStart ? jpeg.size() - tiffStart : 0;
            const std::size_t tiffLength = std::min(dataLength >= 6 ? dataLength - 6 : 0, available);
            if (auto extent = thumbnailInTiff(jpeg.subspan(tiffStart, tiffLength)))
                return ByteExtent{tiffStart + extent->offset, extent->length};
            return std::nullopt;
        }
        pos = data + dataLength;
    }
    return std::nullopt;
}

} // namespace salvora
