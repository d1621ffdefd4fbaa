// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzed bytes decompressed as the LZNT1 stream of a whole compression unit and of a unit that ends inside a
// chunk, and read as a run list split into compression units.
#include <cstdint>
#include <vector>

#include "fsrecovery/ntfs/compression_units.h"
#include "fsrecovery/ntfs/lznt1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvora;
    const ByteSpan bytes(reinterpret_cast<const std::byte*>(data), size);
    std::vector<std::byte> unit(16 * 4096);
    (void)DecompressLznt1(bytes, unit);
    (void)DecompressLznt1(bytes, std::span(unit).first(kLznt1ChunkBytes + 100));

    const RunList runs = DecodeRunList(bytes, 512);
    CompressionUnits units(runs.runs, 16);
    CompressionUnit next;
    // A run may claim 2^64 clusters: the units are taken as a save would, a bounded number of them.
    for (int i = 0; i < 4096 && units.next(next); ++i) {
    }
    return 0;
}
