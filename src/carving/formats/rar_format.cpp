// SPDX-License-Identifier: GPL-3.0-or-later
// RAR archives, both generations, as a chain of blocks that ends with an end-of-archive block.
//   RAR 1.5-4.x: "Rar!\x1A\x07\x00" is itself the first block. A block is a u16 CRC, a type byte (0x72 marker
//   .. 0x7B end of archive), u16 flags and a u16 header size; flag 0x8000 adds a u32 data size after the
//   header (file blocks always have it, and with flag 0x100 a high u32 at offset 32).
//   RAR 5: "Rar!\x1A\x07\x01\x00", then blocks of a u32 CRC, the header size as a variable-length integer
//   (7 bits a byte, low first), and the header: type (1 main .. 5 end of archive), flags (1: an extra area
//   size follows, 2: a data size follows) and those sizes. Data follows the header.
#include <algorithm>
#include <array>
#include <optional>

#include "carving/formats/carved_format.h"

namespace salvora {
namespace {

constexpr std::string_view kRar4Signature("Rar!\x1A\x07\x00", 7);
constexpr std::string_view kRar5Signature("Rar!\x1A\x07\x01\x00", 8);
constexpr std::uint8_t kRar4MainHeader = 0x73;
constexpr std::uint8_t kRar4EndOfArchive = 0x7B;
constexpr std::uint64_t kRar5MainHeader = 1;
constexpr std::uint64_t kRar5Encryption = 4;
constexpr std::uint64_t kRar5EndOfArchive = 5;
constexpr std::size_t kRar5MaxHeaderSize = 2 * 1024 * 1024;

// A variable-length integer at `at`; nullopt when it does not end inside the bytes (or is longer than 10).
std::optional<std::uint64_t> readVint(ByteSpan bytes, std::size_t& at) {
    std::uint64_t value = 0;
    for (unsigned shift = 0; shift < 70 && at < bytes.size(); shift += 7) {
        std::uint8_t byte = le8(bytes, at++);
        value |= std::uint64_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80))
            return value;
    }
    return std::nullopt;
}

// RAR 4: the marker block, then the main archive header (type 0x73, at least 13 bytes).
// RAR 5: the main archive header (type 1) first.
HeaderVerdict checkRarHeader(ByteSpan head) {
    if (bytesEqual(head, 0, kRar4Signature)) {
        bool main = le8(head, 9) == kRar4MainHeader && le16(head, 12) >= 13;
        return main || !hasBytes(head, 0, 14) ? HeaderVerdict::Plausible : HeaderVerdict::Impossible;
    }
    if (!bytesEqual(head, 0, kRar5Signature))
        return HeaderVerdict::Impossible;
    std::size_t at = kRar5Signature.size() + 4;
    auto size = readVint(head, at);
    auto type = readVint(head, at);
    if (!size || !type)
        return HeaderVerdict::Plausible;
    return *size > 0 && *size <= kRar5MaxHeaderSize && *type == kRar5MainHeader ? HeaderVerdict::Plausible
                                                                                : HeaderVerdict::Impossible;
}

class RarEndFinder final : public EndFinder {
public:
    RarEndFinder() { next(0, 8); }

private:
    enum class Expect { Signature, Rar4Block, Rar4DataSize, Rar5BlockStart, Rar5BlockRest };

    void onRecord(ByteSpan record) override {
        switch (m_expect) {
        case Expect::Signature:
            if (bytesEqual(record, 0, kRar5Signature)) {
                m_expect = Expect::Rar5BlockStart;
                return next(0, 7);
            }
            if (!bytesEqual(record, 0, kRar4Signature))
                return lose();
            // The marker is the first 7-byte block; the 8th byte starts the next one.
            rescan(record, 7);
            m_expect = Expect::Rar4Block;
            return next(0, 7);
        case Expect::Rar4Block:
            return onRar4Block(record);
        case Expect::Rar4DataSize: {
            std::uint64_t dataSize = le32(record, 0);
            if (record.size() > 4)
                dataSize |= std::uint64_t{le32(record, record.size() - 4)} << 32;
            return nextRar4Block(dataSize);
        }
        case Expect::Rar5BlockStart:
            std::copy(record.begin(), record.end(), m_block.begin());
            m_blockLength = record.size();
            return onRar5Block();
        case Expect::Rar5BlockRest:
            std::copy(record.begin(), record.end(),
                      m_block.begin() + static_cast<std::ptrdiff_t>(m_blockLength));
            m_blockLength += record.size();
            return onRar5Block();
        }
    }

    void onRar4Block(ByteSpan block) {
        m_blockStart = position() - 7;
        m_rar4Type = le8(block, 2);
        std::uint16_t flags = le16(block, 3);
        m_headerSize = le16(block, 5);
        if (m_rar4Type < 0x72 || m_rar4Type > kRar4EndOfArchive || m_headerSize < 7)
            return lose();
        if (m_rar4Type == kRar4EndOfArchive)
            return endAt(m_blockStart + m_headerSize);
        if (!(flags & 0x8000))
            return nextRar4Block(0);
        bool file = m_rar4Type == 0x74 || m_rar4Type == 0x7A;
        std::size_t wanted = file && (flags & 0x100) ? 29 : 4; // up to the high size at offset 32
        if (m_headerSize < 7 + wanted)
            return lose();
        m_expect = Expect::Rar4DataSize;
        next(0, wanted);
    }

    void nextRar4Block(std::uint64_t dataSize) {
        std::uint64_t blockEnd = m_blockStart + m_headerSize + dataSize;
        if (blockEnd < position())
            return lose();
        m_expect = Expect::Rar4Block;
        next(blockEnd - position(), 7);
    }

    // The block's first bytes are in m_block: the CRC, the header size, and as much of the header as the
    // type, flags and sizes need.
    void onRar5Block() {
        ByteSpan block(m_block.data(), m_blockLength);
        m_blockStart = position() - m_blockLength;
        std::size_t at = 4;
        auto headerSize = readVint(block, at);
        if (!headerSize || *headerSize == 0 || *headerSize > kRar5MaxHeaderSize)
            return lose();
        std::uint64_t headerEnd = at + *headerSize;
        std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(headerEnd, m_block.size()));
        if (m_blockLength < wanted) {
            m_expect = Expect::Rar5BlockRest;
            return next(0, wanted - m_blockLength);
        }
        // Type, flags and sizes must lie inside the header.
        ByteSpan header =
            block.first(static_cast<std::size_t>(std::min<std::uint64_t>(headerEnd, m_blockLength)));
        auto type = readVint(header, at);
        auto flags = readVint(header, at);
        if (!type || !flags || *type < kRar5MainHeader || *type > kRar5EndOfArchive ||
            *type == kRar5Encryption)
            return lose();
        if (*flags & 1 && !readVint(header, at))
            return lose();
        std::uint64_t dataSize = 0;
        if (*flags & 2) {
            auto size = readVint(header, at);
            if (!size || *size > (std::uint64_t{1} << 50))
                return lose();
            dataSize = *size;
        }
        std::uint64_t blockEnd = m_blockStart + headerEnd + dataSize;
        if (blockEnd < position())
            return lose();
        if (*type == kRar5EndOfArchive)
            return endAt(blockEnd);
        m_expect = Expect::Rar5BlockStart;
        next(blockEnd - position(), 7);
    }

    Expect m_expect = Expect::Signature;
    std::uint64_t m_blockStart = 0;
    std::uint16_t m_headerSize = 0;
    std::uint8_t m_rar4Type = 0;
    std::array<std::byte, 32> m_block{};
    std::size_t m_blockLength = 0;
};

constexpr std::string_view kExtensions[] = {"RAR"};

} // namespace

const CarvedFormat& rarFormat() {
    static const CarvedFormat format{"RAR", kExtensions, checkRarHeader, makeEndFinder<RarEndFinder>};
    return format;
}

} // namespace salvora
