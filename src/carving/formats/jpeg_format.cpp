// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG: a start-of-image marker FF D8, marker segments (FF, the marker code, a big-endian length that counts
// itself), and after each start-of-scan segment entropy-coded data in which a data byte FF is followed by a
// stuffed 00, restart markers FF D0..D7 may stand, and any other marker ends the scan. The picture ends at
// the end-of-image marker FF D9 that follows its last scan. A thumbnail in the Exif segment carries its own
// FF D8 ... FF D9 and is passed over whole with the segment it lies in. Several pictures written back to back
// (a multi-picture file's second image right after the first one's end) stay one file. FF bytes may pad
// before any marker.
#include <algorithm>
#include <cstring>

#include "carving/formats/carved_format.h"

namespace salvora {
namespace {

constexpr std::uint8_t kMarkerSOI = 0xD8;
constexpr std::uint8_t kMarkerEOI = 0xD9;
constexpr std::uint8_t kMarkerSOS = 0xDA;
constexpr std::uint8_t kMarkerDQT = 0xDB;
constexpr std::uint8_t kMarkerDHT = 0xC4;
constexpr std::uint8_t kMarkerTEM = 0x01;
constexpr std::uint8_t kMarkerCOM = 0xFE;

bool isRestart(std::uint8_t code) {
    return code >= 0xD0 && code <= 0xD7;
}
bool isApplication(std::uint8_t code) {
    return code >= 0xE0 && code <= 0xEF;
}
// Start-of-frame markers C0..CF, except DHT (C4), JPG (C8) and DAC (CC).
bool isStartOfFrame(std::uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != kMarkerDHT && code != 0xC8 && code != 0xCC;
}
// Marker codes that carry a length.
bool hasSegment(std::uint8_t code) {
    return code >= 0xC0 && code != kMarkerSOI && code != kMarkerEOI && !isRestart(code) && code != 0xFF;
}

// An application segment opens with an identifier: printable text ended by a NUL ("JFIF", "Exif",
// "ICC_PROFILE", "http://ns.adobe.com/xap/1.0/", "Adobe" followed by its version byte 0, ...).
bool hasIdentifier(ByteSpan payload) {
    std::size_t length = 0;
    while (length < payload.size() && length < 80) {
        std::uint8_t c = le8(payload, length);
        if (c == 0)
            return length >= 2;
        if (c < 0x20 || c > 0x7E)
            return false;
        ++length;
    }
    return length == payload.size() && length >= 2;
}

// Quantisation tables: each one a precision/destination byte (precision 0 or 1, destination 0..3) and 64
// values of 1 or 2 bytes; together they fill the segment exactly.
bool validQuantisationTables(ByteSpan payload) {
    std::size_t at = 0;
    while (at < payload.size()) {
        std::uint8_t spec = le8(payload, at);
        if ((spec >> 4) > 1 || (spec & 0x0F) > 3)
            return false;
        at += 1 + 64 * ((spec >> 4) + 1);
    }
    return at == payload.size() && !payload.empty();
}

// Huffman tables: class/destination byte (class 0 or 1, destination 0..3), 16 code counts and as many values.
bool validHuffmanTables(ByteSpan payload) {
    std::size_t at = 0;
    while (at < payload.size()) {
        std::uint8_t spec = le8(payload, at);
        if ((spec >> 4) > 1 || (spec & 0x0F) > 3 || !hasBytes(payload, at, 17))
            return false;
        std::size_t values = 0;
        for (std::size_t i = 1; i <= 16; ++i)
            values += le8(payload, at + i);
        if (values == 0 || values > 256)
            return false;
        at += 17 + values;
    }
    return at == payload.size() && !payload.empty();
}

// The frame header: sample precision, height, width, component count and three bytes per component.
bool validFrame(ByteSpan payload) {
    std::uint8_t precision = le8(payload, 0);
    std::uint8_t components = le8(payload, 5);
    return (precision == 8 || precision == 12 || precision == 16) && be16(payload, 3) != 0 &&
           components >= 1 && components <= 4 && payload.size() == 6 + 3 * std::size_t{components};
}

bool validScanHeader(ByteSpan payload) {
    std::uint8_t components = le8(payload, 0);
    return components >= 1 && components <= 4 && payload.size() == 4 + 2 * std::size_t{components};
}

// One segment's payload as far as the header window holds it; a check needs the whole payload, so a segment
// that runs past the window is taken on trust.
bool validSegment(std::uint8_t code, ByteSpan payload, bool whole) {
    if (isApplication(code))
        return hasIdentifier(payload.first(std::min<std::size_t>(payload.size(), 80)));
    if (!whole)
        return true;
    if (code == kMarkerDQT)
        return validQuantisationTables(payload);
    if (code == kMarkerDHT)
        return validHuffmanTables(payload);
    if (isStartOfFrame(code))
        return validFrame(payload);
    if (code == kMarkerSOS)
        return validScanHeader(payload);
    return true;
}

// Reads the segments in the window up to the first scan: each must be a known kind of marker with a length
// and contents its kind allows, and a scan needs a frame before it.
HeaderVerdict checkJpegHeader(ByteSpan head) {
    if (le8(head, 0) != 0xFF || le8(head, 1) != kMarkerSOI)
        return HeaderVerdict::Impossible;
    std::size_t at = 2;
    bool frame = false;
    while (at + 4 <= head.size()) {
        if (le8(head, at) != 0xFF)
            return HeaderVerdict::Impossible;
        std::uint8_t code = le8(head, at + 1);
        if (code == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (!hasSegment(code))
            return HeaderVerdict::Impossible;
        std::size_t length = be16(head, at + 2);
        if (length < 2)
            return HeaderVerdict::Impossible;
        std::size_t payloadStart = at + 4;
        std::size_t available = std::min(head.size() - payloadStart, length - 2);
        bool whole = available == length - 2;
        if (!validSegment(code, head.subspan(payloadStart, available), whole))
            return HeaderVerdict::Impossible;
        if (isStartOfFrame(code))
            frame = true;
        if (code == kMarkerSOS)
            return frame ? HeaderVerdict::Plausible : HeaderVerdict::Impossible;
        at = payloadStart + length - 2;
    }
    return HeaderVerdict::Plausible;
}

class JpegEndFinder final : public EndFinder {
public:
    JpegEndFinder() { next(0, 2); }

    bool covers(std::uint64_t offset) const override { return offset < m_metadataEnd; }

private:
    enum class Expect {
        StartOfImage,
        MarkerPrefix,
        MarkerCode,
        SegmentLength,
        EntropyData,
        EntropyFF,
        NextImage
    };

    void onRecord(ByteSpan record) override {
        switch (m_expect) {
        case Expect::StartOfImage:
            if (le8(record, 0) != 0xFF || le8(record, 1) != kMarkerSOI)
                return lose();
            m_expect = Expect::MarkerPrefix;
            return next(0, 0);
        case Expect::SegmentLength:
            return onSegmentLength(be16(record, 0));
        case Expect::NextImage:
            if (le8(record, 0) == 0xFF && le8(record, 1) == kMarkerSOI && le8(record, 2) == 0xFF) {
                // Another picture follows at once: it belongs to this file.
                setProvisionalEnd(std::nullopt);
                m_scanSeen = false;
                m_expect = Expect::MarkerCode;
                return next(0, 0);
            }
            return endAt(m_imageEnd);
        default:
            return lose();
        }
    }

    void onSegmentLength(std::uint16_t length) {
        if (length < 2)
            return lose();
        if (isApplication(m_marker) || m_marker == kMarkerCOM)
            m_metadataEnd = position() + length - 2;
        if (isStartOfFrame(m_marker))
            m_frameSeen = true;
        if (m_marker == kMarkerSOS) {
            if (!m_frameSeen)
                return lose();
            m_scanSeen = true;
            m_expect = Expect::EntropyData;
        } else {
            m_expect = Expect::MarkerPrefix;
        }
        next(length - 2u, 0);
    }

    std::size_t onBytes(ByteSpan bytes) override {
        switch (m_expect) {
        case Expect::MarkerPrefix:
            if (le8(bytes, 0) != 0xFF) {
                lose();
                return 0;
            }
            m_expect = Expect::MarkerCode;
            return 1;
        case Expect::MarkerCode:
            return onMarkerCode(le8(bytes, 0));
        case Expect::EntropyData: {
            const void* found = std::memchr(bytes.data(), 0xFF, bytes.size());
            if (found == nullptr)
                return bytes.size();
            m_expect = Expect::EntropyFF;
            return static_cast<std::size_t>(static_cast<const std::byte*>(found) - bytes.data()) + 1;
        }
        case Expect::EntropyFF: {
            std::uint8_t code = le8(bytes, 0);
            if (code == 0x00 || isRestart(code)) {
                m_expect = Expect::EntropyData;
                return 1;
            }
            if (code == 0xFF)
                return 1; // fill byte before a marker
            return onMarkerCode(code);
        }
        default:
            lose();
            return 0;
        }
    }

    // The byte after an FF outside entropy-coded data (or ending it).
    std::size_t onMarkerCode(std::uint8_t code) {
        if (code == 0xFF)
            return 1;
        if (code == kMarkerEOI) {
            if (!m_scanSeen) {
                lose();
                return 0;
            }
            m_imageEnd = position() + 1;
            setProvisionalEnd(m_imageEnd);
            m_expect = Expect::NextImage;
            next(0, 3);
            return 1;
        }
        if (isRestart(code) || code == kMarkerTEM) {
            m_expect = Expect::MarkerPrefix;
            return 1;
        }
        if (!hasSegment(code)) {
            lose();
            return 0;
        }
        m_marker = code;
        m_expect = Expect::SegmentLength;
        next(0, 2);
        return 1;
    }

    Expect m_expect = Expect::StartOfImage;
    std::uint8_t m_marker = 0;
    bool m_frameSeen = false;
    bool m_scanSeen = false;
    std::uint64_t m_imageEnd = 0;
    std::uint64_t m_metadataEnd = 0;
};

constexpr std::string_view kExtensions[] = {"JPG", "JPEG", "JPE", "JFIF"};

} // namespace

const CarvedFormat& jpegFormat() {
    static const CarvedFormat format{"JPEG", kExtensions, checkJpegHeader, makeEndFinder<JpegEndFinder>};
    return format;
}

} // namespace salvora
