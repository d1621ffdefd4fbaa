// SPDX-License-Identifier: GPL-3.0-or-later
// LZNT1, the compression of NTFS compressed files: one compression unit (16 clusters as a rule) is kept as a
// stream of chunks, each of which stands for 4096 bytes of the unit.
//
// Chunk header, u16:
//   bits 0-11  the chunk's size after the header, less one
//   bits 12-14 a signature (3), not checked
//   bit 15     set: compressed tokens follow; clear: the bytes are stored as they are
// A header of 0, or the end of the stored bytes, ends the stream; a chunk that gives fewer than 4096 bytes
// leaves the rest of its 4096 zero.
//
// Compressed chunk: a flag byte, then eight tokens, lowest bit first; a clear bit is one literal byte, a set
// bit a u16 back-reference into the bytes the chunk has given so far. The reference's top bits are the
// distance back less one, its low bits the length less three; the split moves with the position p in the
// chunk: as many distance bits as p - 1 needs, at least 4, and the remaining 12 or fewer for the length.
#pragma once

#include <cstddef>
#include <span>

#include "base/bytes.h"

namespace salvora {

// One chunk stands for this many bytes of the unit.
inline constexpr std::size_t kLznt1ChunkBytes = 4096;

// Decompresses the LZNT1 stream in compressed into unit, the whole unit's bytes: what no chunk gives is
// zero. False when the stream is damaged: a chunk that runs past the stored bytes or past the unit, a
// back-reference before the start of its chunk. unit is then left in an unspecified state. Pure; never
// reads past compressed or writes past unit.
bool DecompressLznt1(ByteSpan compressed, std::span<std::byte> unit);

} // namespace salvora
