// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/partition_entries.h"

namespace salvora {

// Reads the type, first sector and count of the four 16-byte entries at 0x1BE; other entry fields
// are skipped, and an unused entry comes back with type 0.
std::array<MbrEntry, 4> parseMbrEntries(ByteSpan sector) {
    std::array<MbrEntry, 4> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::size_t at = kMbrEntryOffset + i * kMbrEntrySize;
        entries[i].type = le8(sector, at + 4);
        entries[i].firstSector = le32(sector, at + 8);
        entries[i].sectorCount = le32(sector, at + 12);
    }
    return entries;
}

bool isExtendedPartitionType(std::uint8_t type) {
    return type == 0x05 || type == 0x0F || type == 0x85;
}

ExtendedRecord parseExtendedRecord(ByteSpan ebr, std::uint64_t ebrSector, ExtendedSpan extended) {
    ExtendedRecord record;
    const std::array<MbrEntry, 4> entries = parseMbrEntries(ebr);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MbrEntry& entry = entries[i];
        if (entry.type == 0)
            continue;
        if (isExtendedPartitionType(entry.type)) {
            // Only the first link entry counts; later link entries are skipped.
            if (!record.link)
                record.link = entry.firstSector;
            continue;
        }
        // A logical partition counts from this record's own sector: a record at 10000 whose entry
        // gives 63 starts at 10063.
        const std::uint64_t start = ebrSector + entry.firstSector;
        const bool insideExtended =
            start >= extended.base && entry.sectorCount > 0 && start + entry.sectorCount <= extended.end;
        // With a span of 2048 to 20480, a third entry starting at 30000 is dropped, while the same
        // entry in slot 0 or 1 is kept.
        if (i < 2 || insideExtended)
            record.logical.push_back({entry, start});
    }
    return record;
}

// GUID bytes are copied in disk order, so they compare directly with constants built by
// guidFromText.
std::array<GptEntry, 4> parseGptEntries(ByteSpan sector) {
    std::array<GptEntry, 4> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::size_t at = i * kGptEntrySize;
        for (std::size_t b = 0; b < 16; ++b)
            entries[i].typeGuid[b] = le8(sector, at + b);
        entries[i].firstSector = le64(sector, at + 32);
        entries[i].lastSector = le64(sector, at + 40);
    }
    return entries;
}

} // namespace salvora
