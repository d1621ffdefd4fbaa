// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF and the camera raw formats built on it (CR2, NEF, ARW, DNG, ORF, ...): an 8-byte header (byte order
// "II" or "MM", the magic 42, or "RO"/"RS" for Olympus, and the offset of the first image file directory),
// and directories of 12-byte entries (tag, type, count, and the value itself when it fits in 4 bytes, else
// its offset) chained by a next-directory offset. Everything a file holds is reached from its directories:
// the image strips or tiles (offsets and byte counts), the values stored outside the entries, the Exif, GPS
// and interoperability directories, sub-directories, and the JPEG preview of old-style files. The file ends
// at the furthest byte any of them reaches.
//
// Directories and arrays may stand anywhere, before or after the data, so the finder keeps the first bytes of
// the file and a window of the latest ones, and reads each structure when the stream has passed its end. A
// structure that lies behind both, or data of unknown length, cannot be followed.
#include <algorithm>
#include <vector>

#include "carving/formats/carved_format.h"

namespace salvora {
namespace {

constexpr std::size_t kHeadBytes = 64 * 1024;
constexpr std::size_t kWindowBytes = 512 * 1024;
constexpr std::size_t kMaxStep = kWindowBytes / 2;
constexpr std::uint16_t kMaxEntries = 1024;
constexpr std::size_t kMaxDirectories = 512;
constexpr std::uint32_t kMaxArrayCount = 65536;
constexpr std::uint64_t kMaxExtent = std::uint64_t{1} << 40;

constexpr std::uint16_t kTagStripOffsets = 273;
constexpr std::uint16_t kTagStripByteCounts = 279;
constexpr std::uint16_t kTagTileOffsets = 324;
constexpr std::uint16_t kTagTileByteCounts = 325;
constexpr std::uint16_t kTagSubDirectories = 330;
constexpr std::uint16_t kTagJpegOffset = 513;
constexpr std::uint16_t kTagJpegLength = 514;
constexpr std::uint16_t kTagExifDirectory = 34665;
constexpr std::uint16_t kTagGpsDirectory = 34853;
constexpr std::uint16_t kTagInteropDirectory = 40965;

// Bytes per value of each field type; 0 for types TIFF does not define.
std::uint32_t typeSize(std::uint16_t type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 0;
    }
}

struct ByteOrder {
    bool little = true;
    std::uint16_t u16(ByteSpan bytes, std::size_t at) const {
        return little ? le16(bytes, at) : be16(bytes, at);
    }
    std::uint32_t u32(ByteSpan bytes, std::size_t at) const {
        return little ? le32(bytes, at) : be32(bytes, at);
    }
};

// The byte order, or nullopt when the header is no TIFF header this finder reads.
std::optional<ByteOrder> readHeader(ByteSpan head) {
    ByteOrder order;
    if (bytesEqual(head, 0, "II"))
        order.little = true;
    else if (bytesEqual(head, 0, "MM"))
        order.little = false;
    else
        return std::nullopt;
    std::uint16_t magic = order.u16(head, 2);
    bool known = magic == 42 || magic == 0x4F52 || magic == 0x5352; // TIFF, Olympus "RO" and "RS"
    if (!known || order.u32(head, 4) < 8 || !hasBytes(head, 0, 8))
        return std::nullopt;
    return order;
}

// A known header, and the first directory, when the window holds it: 1 to 1024 entries of defined types.
HeaderVerdict checkTiffHeader(ByteSpan head) {
    auto order = readHeader(head);
    if (!order)
        return HeaderVerdict::Impossible;
    std::uint32_t first = order->u32(head, 4);
    if (!hasBytes(head, first, 2))
        return HeaderVerdict::Plausible;
    std::uint16_t entries = order->u16(head, first);
    if (entries == 0 || entries > kMaxEntries)
        return HeaderVerdict::Impossible;
    for (std::size_t i = 0; i < entries && hasBytes(head, first + 2 + 12 * i, 12); ++i)
        if (typeSize(order->u16(head, first + 2 + 12 * i + 2)) == 0)
            return HeaderVerdict::Impossible;
    return HeaderVerdict::Plausible;
}

class TiffEndFinder final : public EndFinder {
public:
    TiffEndFinder() {
        m_head.reserve(kHeadBytes);
        m_window.resize(kWindowBytes);
        want({0, 8, Kind::Header});
        next(0, 0);
    }

private:
    enum class Kind { Header, DirectoryCount, DirectoryEntries, OffsetArray, SizeArray, DirectoryArray };

    // A structure to read once the stream has passed its end.
    struct Request {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        Kind kind = Kind::Header;
        std::size_t pairs = 0;   // OffsetArray, SizeArray: the strip or tile list it fills
        std::uint32_t count = 0; // DirectoryEntries: the number of entries; arrays: the number of values
        std::uint16_t type = 0;  // arrays: the field type of the values
    };

    // Where strips or tiles lie: filled from a directory's offsets and byte counts, inline or from arrays.
    struct Pieces {
        std::vector<std::uint64_t> offsets;
        std::vector<std::uint64_t> sizes;
        bool haveOffsets = false;
        bool haveSizes = false;
    };

    std::size_t onBytes(ByteSpan bytes) override {
        bytes = bytes.first(std::min(bytes.size(), kMaxStep));
        keep(bytes);
        m_streamed = position() + bytes.size();
        serveRequests();
        if (state() == FinderState::Following && m_requests.empty())
            finish();
        return bytes.size();
    }

    void onRecord(ByteSpan) override { lose(); }

    // Every structure is read: the file ends at the furthest byte reached, unless a strip or tile list lacks
    // its other half and some data has no known end.
    void finish() {
        bool halfKnown = std::any_of(m_pieces.begin(), m_pieces.end(), [](const Pieces& pieces) {
            return pieces.haveOffsets || pieces.haveSizes;
        });
        if (halfKnown)
            return lose();
        endAt(m_extent);
    }

    void keep(ByteSpan bytes) {
        std::uint64_t at = position();
        if (at < kHeadBytes) {
            std::size_t count =
                std::min<std::size_t>(bytes.size(), kHeadBytes - static_cast<std::size_t>(at));
            m_head.insert(m_head.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
        }
        for (std::size_t i = 0; i < bytes.size();) {
            std::size_t slot = static_cast<std::size_t>((at + i) % kWindowBytes);
            std::size_t count = std::min(bytes.size() - i, kWindowBytes - slot);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i), count,
                        m_window.begin() + static_cast<std::ptrdiff_t>(slot));
            i += count;
        }
    }

    // The bytes [offset, offset + length) when the head or the window still holds them all.
    bool copyOut(std::uint64_t offset, std::uint64_t length, std::vector<std::byte>& out) const {
        out.clear();
        if (offset + length <= m_head.size()) {
            auto from = m_head.begin() + static_cast<std::ptrdiff_t>(offset);
            out.assign(from, from + static_cast<std::ptrdiff_t>(length));
            return true;
        }
        if (offset + length > m_streamed || offset + kWindowBytes < m_streamed)
            return false;
        out.resize(static_cast<std::size_t>(length));
        for (std::uint64_t i = 0; i < length; ++i)
            out[static_cast<std::size_t>(i)] =
                m_window[static_cast<std::size_t>((offset + i) % kWindowBytes)];
        return true;
    }

    void want(Request request) {
        if (request.length > kMaxStep || request.offset + request.length > kMaxExtent)
            return lose();
        m_extent = std::max(m_extent, request.offset + request.length);
        m_requests.push_back(request);
        std::push_heap(m_requests.begin(), m_requests.end(), laterFirst);
    }

    static bool laterFirst(const Request& a, const Request& b) { return a.offset > b.offset; }

    void serveRequests() {
        std::vector<std::byte> bytes;
        while (state() == FinderState::Following && !m_requests.empty()) {
            const Request& earliest = m_requests.front();
            if (earliest.offset + earliest.length > m_streamed)
                return; // not streamed past yet
            std::pop_heap(m_requests.begin(), m_requests.end(), laterFirst);
            Request request = m_requests.back();
            m_requests.pop_back();
            if (!copyOut(request.offset, request.length, bytes))
                return lose(); // behind the window: it cannot be read any more
            serve(request, bytes);
        }
    }

    void serve(const Request& request, ByteSpan bytes) {
        switch (request.kind) {
        case Kind::Header: {
            auto order = readHeader(bytes);
            if (!order)
                return lose();
            m_order = *order;
            return wantDirectory(m_order.u32(bytes, 4));
        }
        case Kind::DirectoryCount: {
            std::uint16_t entries = m_order.u16(bytes, 0);
            if (entries == 0 || entries > kMaxEntries)
                return lose();
            return want({request.offset + 2, 12u * entries + 4u, Kind::DirectoryEntries, 0, entries});
        }
        case Kind::DirectoryEntries:
            return readDirectory(bytes, request.count);
        case Kind::OffsetArray:
        case Kind::SizeArray:
            return fillPieces(request.pairs, request.kind == Kind::OffsetArray, readValues(bytes, request));
        case Kind::DirectoryArray:
            for (std::uint64_t offset : readValues(bytes, request))
                wantDirectory(offset);
            return;
        }
    }

    void wantDirectory(std::uint64_t offset) {
        if (offset == 0)
            return;
        if (std::find(m_directories.begin(), m_directories.end(), offset) != m_directories.end())
            return; // a chain that loops back
        if (m_directories.size() >= kMaxDirectories)
            return lose();
        m_directories.push_back(offset);
        want({offset, 2, Kind::DirectoryCount});
    }

    std::vector<std::uint64_t> readValues(ByteSpan bytes, const Request& request) const {
        std::vector<std::uint64_t> values(request.count);
        std::uint32_t size = typeSize(request.type);
        for (std::uint32_t i = 0; i < request.count; ++i)
            values[i] = size == 2 ? m_order.u16(bytes, i * 2u) : m_order.u32(bytes, i * 4u);
        return values;
    }

    void readDirectory(ByteSpan bytes, std::uint32_t entries) {
        std::size_t pieces = m_pieces.size();
        m_pieces.emplace_back();
        std::size_t tilePieces = m_pieces.size();
        m_pieces.emplace_back();
        std::uint64_t jpegOffset = 0;
        std::uint64_t jpegLength = 0;
        for (std::uint32_t i = 0; i < entries && state() == FinderState::Following; ++i) {
            ByteSpan entry = bytes.subspan(12u * i, 12);
            std::uint16_t tag = m_order.u16(entry, 0);
            std::uint16_t type = m_order.u16(entry, 2);
            std::uint32_t count = m_order.u32(entry, 4);
            std::uint32_t size = typeSize(type);
            std::uint64_t total = std::uint64_t{count} * size;
            std::uint32_t value = size == 2 && count == 1 ? m_order.u16(entry, 8) : m_order.u32(entry, 8);
            if (size == 0)
                continue; // a private type: its data cannot be sized
            if (total > 4)
                m_extent = std::max(m_extent, std::uint64_t{value} + total);
            switch (tag) {
            case kTagStripOffsets:
            case kTagTileOffsets:
                readPieceList(tag == kTagStripOffsets ? pieces : tilePieces, true, entry, type, count);
                break;
            case kTagStripByteCounts:
            case kTagTileByteCounts:
                readPieceList(tag == kTagStripByteCounts ? pieces : tilePieces, false, entry, type, count);
                break;
            case kTagSubDirectories:
                if (count == 1)
                    wantDirectory(value);
                else if (count <= kMaxArrayCount && (size == 4))
                    want({value, total, Kind::DirectoryArray, 0, count, type});
                else
                    lose();
                break;
            case kTagExifDirectory:
            case kTagGpsDirectory:
            case kTagInteropDirectory:
                wantDirectory(value);
                break;
            case kTagJpegOffset:
                jpegOffset = value;
                break;
            case kTagJpegLength:
                jpegLength = value;
                break;
            default:
                break;
            }
        }
        if (jpegOffset != 0)
            m_extent = std::max(m_extent, jpegOffset + jpegLength);
        // The next directory of the chain.
        wantDirectory(m_order.u32(bytes, 12u * entries));
    }

    // A list of strip or tile offsets or byte counts: one value inside the entry, or an array elsewhere.
    void readPieceList(std::size_t pieces, bool offsets, ByteSpan entry, std::uint16_t type,
                       std::uint32_t count) {
        std::uint32_t size = typeSize(type);
        if ((size != 2 && size != 4) || count == 0 || count > kMaxArrayCount)
            return lose();
        if (std::uint64_t{count} * size <= 4) {
            std::vector<std::uint64_t> values;
            for (std::uint32_t i = 0; i < count; ++i)
                values.push_back(size == 2 ? m_order.u16(entry, 8 + 2 * i) : m_order.u32(entry, 8));
            return fillPieces(pieces, offsets, values);
        }
        want({m_order.u32(entry, 8), std::uint64_t{count} * size,
              offsets ? Kind::OffsetArray : Kind::SizeArray, pieces, count, type});
    }

    void fillPieces(std::size_t index, bool offsets, std::vector<std::uint64_t> values) {
        Pieces& pieces = m_pieces[index];
        (offsets ? pieces.offsets : pieces.sizes) = std::move(values);
        (offsets ? pieces.haveOffsets : pieces.haveSizes) = true;
        if (!pieces.haveOffsets || !pieces.haveSizes)
            return;
        if (pieces.offsets.size() != pieces.sizes.size())
            return lose();
        for (std::size_t i = 0; i < pieces.offsets.size(); ++i) {
            if (pieces.sizes[i] == 0)
                return lose(); // a piece of unknown length
            m_extent = std::max(m_extent, pieces.offsets[i] + pieces.sizes[i]);
        }
        pieces = Pieces{};
    }

    ByteOrder m_order;
    std::vector<std::byte> m_head;
    std::vector<std::byte> m_window;
    std::uint64_t m_streamed = 0;
    std::uint64_t m_extent = 0;
    std::vector<Request> m_requests; // a heap, earliest offset first
    std::vector<std::uint64_t> m_directories;
    std::vector<Pieces> m_pieces;
};

constexpr std::string_view kExtensions[] = {"TIF", "TIFF", "CR2", "NEF", "NRW", "ARW", "SR2",
                                            "DNG", "PEF",  "ORF", "ERF", "3FR", "MEF", "SRW"};

} // namespace

const CarvedFormat& tiffFormat() {
    static const CarvedFormat format{"TIFF", kExtensions, checkTiffHeader, makeEndFinder<TiffEndFinder>};
    return format;
}

} // namespace salvora
