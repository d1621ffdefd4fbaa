// SPDX-License-Identifier: GPL-3.0-or-later
// The up-case table of an exFAT volume: how the volume compares names without regard to case, and what
// the name hash of a stream extension entry is computed over. On the medium it is a list of UTF-16 code
// units, the up-case form of character 0, 1, 2, ... in turn, where the pair FFFF n stands for n characters
// that map to themselves. Its checksum is a 32-bit rotate-right-and-add over its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace salvora::exfat {

// The table every formatter writes: 5,836 bytes with this checksum.
inline constexpr std::uint32_t kRecommendedUpcaseChecksum = 0xE619D30D;
inline constexpr std::uint64_t kRecommendedUpcaseBytes = 5836;
// Larger tables are not read: a full uncompressed table is 128 KiB.
inline constexpr std::uint64_t kMaxUpcaseBytes = 131072;

std::uint32_t upcaseTableChecksum(ByteSpan table);

class UpcaseTable {
public:
    // Only the fixed mappings of the first 128 characters (a to z); every other character maps to itself.
    UpcaseTable() = default;
    // Expands a table as stored; characters it does not reach map to themselves.
    static UpcaseTable fromStored(ByteSpan stored);

    char16_t upcase(char16_t c) const;
    std::u16string upcase(std::u16string_view text) const;

private:
    std::vector<char16_t> m_map; // index: character; empty for the default table
};

} // namespace salvora::exfat
