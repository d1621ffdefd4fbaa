// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/exfat/upcase_table.h"

#include <algorithm>

namespace salvora::exfat {
namespace {

constexpr char16_t kIdentityRunMark = 0xFFFF;
constexpr std::size_t kCharacters = 0x10000;

} // namespace

std::uint32_t upcaseTableChecksum(ByteSpan table) {
    std::uint32_t sum = 0;
    for (std::byte b : table)
        sum = ((sum & 1u) ? 0x80000000u : 0u) + (sum >> 1) + std::to_integer<std::uint8_t>(b);
    return sum;
}

UpcaseTable UpcaseTable::fromStored(ByteSpan stored) {
    UpcaseTable table;
    // Every character maps to itself first, so skipped runs and characters past the stored list
    // keep that mapping.
    table.m_map.resize(kCharacters);
    for (std::size_t c = 0; c < kCharacters; ++c)
        table.m_map[c] = static_cast<char16_t>(c);
    std::size_t next = 0;
    for (std::size_t offset = 0; offset + 1 < stored.size() && next < kCharacters; offset += 2) {
        const char16_t unit = le16(stored, offset);
        // An FFFF with no count after it, as the last unit, is stored as a plain mapping. A count
        // can push next past 0xFFFF, which ends the loop. An odd trailing byte is ignored.
        if (unit == kIdentityRunMark && offset + 3 < stored.size()) {
            next += le16(stored, offset + 2); // these keep the identity mapping set above
            offset += 2;
            continue;
        }
        table.m_map[next++] = unit;
    }
    return table;
}

char16_t UpcaseTable::upcase(char16_t c) const {
    if (!m_map.empty())
        return m_map[c];
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

std::u16string UpcaseTable::upcase(std::u16string_view text) const {
    std::u16string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [this](char16_t c) { return upcase(c); });
    return result;
}

} // namespace salvora::exfat
