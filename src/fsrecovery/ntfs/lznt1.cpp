// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/ntfs/lznt1.h"

#include <algorithm>
#include <cstdint>

namespace salvora {
namespace {

constexpr std::uint16_t kChunkSizeMask = 0x0FFF;
constexpr std::uint16_t kChunkCompressed = 0x8000;

// The length bits of a back-reference met at position p (at least 1) of its chunk: 12, less one for every
// bit p - 1 needs beyond four.
unsigned lengthBits(std::size_t position) {
    unsigned bits = 12;
    for (std::size_t rest = position - 1; rest >= 0x10; rest >>= 1)
        --bits;
    return bits;
}

// The tokens of one compressed chunk into out (the chunk's share of the unit). False on damage.
bool decompressChunk(ByteSpan data, std::span<std::byte> out) {
    std::size_t in = 0;
    std::size_t position = 0;
    while (in < data.size()) {
        const std::uint8_t flags = le8(data, in++);
        for (unsigned bit = 0; bit < 8 && in < data.size(); ++bit) {
            if ((flags & (1u << bit)) == 0) {
                if (position >= out.size())
                    return false;
                out[position++] = data[in++];
                continue;
            }
            if (!hasBytes(data, in, 2) || position == 0)
                return false;
            const std::uint16_t token = le16(data, in);
            in += 2;
            const unsigned bits = lengthBits(position);
            const std::size_t distance = (std::size_t{token} >> bits) + 1;
            const std::size_t length = (std::size_t{token} & ((1u << bits) - 1)) + 3;
            if (distance > position || length > out.size() - position)
                return false;
            // Byte by byte: a reference may overlap the bytes it gives (a run of one repeated pattern).
            for (std::size_t i = 0; i < length; ++i, ++position)
                out[position] = out[position - distance];
        }
    }
    return true;
}

} // namespace

bool DecompressLznt1(ByteSpan compressed, std::span<std::byte> unit) {
    std::fill(unit.begin(), unit.end(), std::byte{0});
    std::size_t in = 0;
    for (std::size_t chunkStart = 0; chunkStart < unit.size(); chunkStart += kLznt1ChunkBytes) {
        const std::uint16_t header = le16(compressed, in);
        if (!hasBytes(compressed, in, 2) || header == 0)
            break;
        in += 2;
        const std::size_t size = static_cast<std::size_t>(header & kChunkSizeMask) + 1;
        if (!hasBytes(compressed, in, size))
            return false;
        const ByteSpan data = compressed.subspan(in, size);
        in += size;
        const std::span<std::byte> out =
            unit.subspan(chunkStart, std::min(kLznt1ChunkBytes, unit.size() - chunkStart));
        if ((header & kChunkCompressed) != 0) {
            if (!decompressChunk(data, out))
                return false;
        } else {
            if (data.size() > out.size())
                return false;
            std::copy(data.begin(), data.end(), out.begin());
        }
    }
    return true;
}

} // namespace salvora
