// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/exfat/directory_entries.h"

#include "fsrecovery/date_texts.h"

namespace salvora::exfat {
namespace {

constexpr std::uint8_t kNoFatChainFlag = 0x02;
constexpr std::size_t kNameUnitsPerEntry = 15;
constexpr std::uint8_t kUtcOffsetValid = 0x80;
constexpr long long kSecondsFrom1601To1970 = 11644473600LL;

// Byte 0 of the slot's 32 bytes; the callers keep slot below the directory's slot count.
std::uint8_t typeAt(ByteSpan directory, std::size_t slot) {
    return le8(directory, slot * kEntrySize);
}

bool isInUse(std::uint8_t type) {
    return (type & entry_type::InUse) != 0;
}
bool isSecondary(std::uint8_t type) {
    return (type & entry_type::Secondary) != 0;
}
// The type with bit 7 set, which is how a deleted entry was typed while it was live.
std::uint8_t liveType(std::uint8_t type) {
    return type | entry_type::InUse;
}

Timestamp timestampAt(ByteSpan entry, std::size_t timeOffset, std::size_t tenMsOffset,
                      std::size_t utcOffset) {
    Timestamp t;
    t.dateTime = le32(entry, timeOffset);
    // A tenMsOffset of 0 gives tenMs 0 instead of reading byte 0, the type byte.
    t.tenMs = tenMsOffset ? le8(entry, tenMsOffset) : 0;
    t.utcOffset = le8(entry, utcOffset);
    return t;
}

// The name from the name entries: NameLength characters when the entries hold that many, else (a length of
// 0 or one longer than the entries) the characters up to the first 0000.
std::u16string nameOf(ByteSpan directory, std::size_t firstNameSlot, std::size_t nameEntries,
                      std::size_t nameLength) {
    std::u16string units;
    units.reserve(nameEntries * kNameUnitsPerEntry);
    for (std::size_t e = 0; e < nameEntries; ++e) {
        // Each name entry's units start after its type and flags bytes: with the first name entry
        // in slot 2, at byte 66.
        const std::size_t base = (firstNameSlot + e) * kEntrySize + 2;
        for (std::size_t i = 0; i < kNameUnitsPerEntry; ++i)
            units.push_back(static_cast<char16_t>(le16(directory, base + 2 * i)));
    }
    // Two name entries give 30 units: a NameLength of 20 keeps 20; a length of 0 or 40 keeps the
    // units before the first 0000, or all 30 when there is none.
    if (nameLength >= 1 && nameLength <= units.size())
        return units.substr(0, nameLength);
    const std::size_t end = units.find(u'\0');
    return end == std::u16string::npos ? units : units.substr(0, end);
}

// The time in seconds since 1970-01-01 UTC; false when its offset is unknown or a field is out of range.
bool utcSeconds(const Timestamp& t, long long& unixSeconds) {
    // The two-second field plus whole seconds from tenMs: field 29 with tenMs 150 or 199 gives 59,
    // while field 30 gives 60 and fails the check below.
    const unsigned seconds = 2 * (t.dateTime & 0x1Fu) + t.tenMs / 100;
    const unsigned minute = (t.dateTime >> 5) & 0x3Fu;
    const unsigned hour = (t.dateTime >> 11) & 0x1Fu;
    const unsigned day = (t.dateTime >> 16) & 0x1Fu;
    const unsigned month = (t.dateTime >> 21) & 0x0Fu;
    const long long year = 1980 + (t.dateTime >> 25);
    if ((t.utcOffset & kUtcOffsetValid) == 0 || month < 1 || month > 12 || day < 1 || hour > 23 ||
        minute > 59 || seconds > 59 || t.tenMs > 199)
        return false;
    // Bits 0-6 are a signed count of quarter hours east of UTC.
    int quarters = t.utcOffset & 0x7F;
    // Sign-extends the 7-bit field: 0x7C, 124, becomes -4, one hour west.
    if (quarters & 0x40)
        quarters -= 128;
    // Subtracting the offset turns local time into UTC: 12:00 with offset +8 quarters (two hours
    // east) is 10:00 UTC.
    unixSeconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + seconds -
                  static_cast<long long>(quarters) * 15 * 60;
    return true;
}

} // namespace

// Reverses packed(): bits 0-31 are dateTime, 32-39 tenMs, 40-47 utcOffset.
Timestamp Timestamp::unpack(std::uint64_t packed) {
    Timestamp t;
    t.dateTime = static_cast<std::uint32_t>(packed);
    t.tenMs = static_cast<std::uint8_t>(packed >> 32);
    t.utcOffset = static_cast<std::uint8_t>(packed >> 40);
    return t;
}

std::pair<std::string, std::string> TimestampTexts(const Timestamp& time) {
    long long unixSeconds = 0;
    if (utcSeconds(time, unixSeconds))
        return FileTimeTexts(static_cast<std::uint64_t>(unixSeconds + kSecondsFrom1601To1970) * 10000000ULL);
    const std::uint32_t d = time.dateTime;
    return {CalendarDateText((d >> 16) & 0x1Fu, (d >> 21) & 0x0Fu, 1980 + (d >> 25)),
            ClockTimeText((d >> 11) & 0x1Fu, (d >> 5) & 0x3Fu, 2 * (d & 0x1Fu) + time.tenMs / 100)};
}

// Skips bytes 2 and 3 of the whole span, the file entry's own checksum field, and rotates the
// 16-bit sum right by one before adding each byte; the span must begin at the file entry.
std::uint16_t entrySetChecksum(ByteSpan set, bool restoreInUse) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (i == 2 || i == 3)
            continue;
        std::uint8_t byte = std::to_integer<std::uint8_t>(set[i]);
        // Only byte 0 of each 32-byte slot, the type, gets bit 7 back, so 05 counts as 85 and 40
        // as C0.
        if (restoreInUse && i % kEntrySize == 0)
            byte = liveType(byte);
        // Rotate right, then add: sum 0x0003 with byte 0x10 becomes 0x8000 + 0x0001 + 0x10 =
        // 0x8011.
        sum = static_cast<std::uint16_t>(((sum & 1u) ? 0x8000u : 0u) + (sum >> 1) + byte);
    }
    return sum;
}

std::uint16_t nameHash(std::u16string_view upcasedName) {
    std::uint16_t hash = 0;
    for (char16_t c : upcasedName)
        for (std::uint8_t byte : {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>(c >> 8)})
            hash = static_cast<std::uint16_t>(((hash & 1u) ? 0x8000u : 0u) + (hash >> 1) + byte);
    return hash;
}

std::optional<FileEntrySet> parseEntrySet(ByteSpan directory, std::size_t slot, const UpcaseTable& upcase) {
    const std::size_t slots = directory.size() / kEntrySize;
    if (slot >= slots)
        return std::nullopt;
    const std::uint8_t type = typeAt(directory, slot);
    // Only a live (85) or deleted (05) file entry starts a set.
    if (liveType(type) != entry_type::File)
        return std::nullopt;
    const bool deleted = !isInUse(type);
    const std::size_t secondaries = le8(directory, slot * kEntrySize + 1);
    // Fewer than two secondaries cannot hold a stream extension and a name entry.
    if (secondaries < 2)
        return std::nullopt;
    // The secondaries present: those in the same state as the file entry (a deleted count never takes live
    // slots), up to the count.
    std::size_t present = 0;
    // A deleted set with count 3 whose third following slot is live counts 2 present; the end of
    // the directory also stops the count.
    while (present < secondaries && slot + 1 + present < slots) {
        const std::uint8_t t = typeAt(directory, slot + 1 + present);
        if (!isSecondary(t) || isInUse(t) == deleted)
            break;
        ++present;
    }
    const std::size_t stream = slot + 1;
    if (present < 2 || liveType(typeAt(directory, stream)) != entry_type::StreamExtension)
        return std::nullopt;
    std::size_t nameEntries = 0;
    // Name entries must follow the stream directly; other secondaries after them count toward
    // slotCount but are not read.
    while (nameEntries < present - 1 &&
           liveType(typeAt(directory, stream + 1 + nameEntries)) == entry_type::FileName)
        ++nameEntries;
    if (nameEntries == 0)
        return std::nullopt;

    const ByteSpan file = directory.subspan(slot * kEntrySize, kEntrySize);
    const ByteSpan streamEntry = directory.subspan(stream * kEntrySize, kEntrySize);
    FileEntrySet set;
    set.slot = slot;
    // Only present slots are counted, so the caller skips no slot this set did not check.
    set.slotCount = present + 1;
    set.deleted = deleted;
    set.attributes = le16(file, 0x04);
    set.created = timestampAt(file, 0x08, 0x14, 0x16);
    set.modified = timestampAt(file, 0x0C, 0x15, 0x17);
    set.noFatChain = (le8(streamEntry, 0x01) & kNoFatChainFlag) != 0;
    set.nameHash = le16(streamEntry, 0x04);
    set.validDataLength = le64(streamEntry, 0x08);
    set.firstCluster = le32(streamEntry, 0x14);
    set.dataLength = le64(streamEntry, 0x18);
    set.name = nameOf(directory, stream + 1, nameEntries, le8(streamEntry, 0x03));
    if (set.name.empty())
        return std::nullopt;
    // The checksum is only tried over the whole counted set: a set cut short never has a valid
    // checksum.
    set.checksumValid = present == secondaries &&
                        entrySetChecksum(directory.subspan(slot * kEntrySize, set.slotCount * kEntrySize),
                                         deleted) == le16(file, 0x02);
    // A set cut short by its count, or a deleted set whose checksum fails, still stands when its name is
    // whole and matches the stream's hash of it.
    const bool nameVouches = nameHash(upcase.upcase(set.name)) == set.nameHash;
    if (present < secondaries && !nameVouches)
        return std::nullopt;
    if (deleted && !set.checksumValid && !nameVouches)
        return std::nullopt;
    return set;
}

DirectoryEntries parseDirectoryEntries(ByteSpan directory, const UpcaseTable& upcase) {
    DirectoryEntries entries;
    const std::size_t slots = directory.size() / kEntrySize;
    for (std::size_t slot = 0; slot < slots;) {
        // The slot advances one at a time unless a set parses, so the secondaries of a rejected
        // file entry are each tried on their own and passed over, since none is a file or table
        // type.
        const std::uint8_t type = typeAt(directory, slot);
        const ByteSpan entry = directory.subspan(slot * kEntrySize, kEntrySize);
        if (type == entry_type::EndOfDirectory)
            entries.endSeen = true; // sets written past it by a careless writer still count
        if (liveType(type) == entry_type::File) {
            if (auto set = parseEntrySet(directory, slot, upcase)) {
                slot += set->slotCount;
                entries.sets.push_back(std::move(*set));
                continue;
            }
        } else if (type == entry_type::AllocationBitmap) {
            // Every live bitmap entry is kept in order; deleted ones differ in bit 7 and never
            // match. The checksum is left 0.
            entries.bitmaps.push_back({le8(entry, 0x01), 0, le32(entry, 0x14), le64(entry, 0x18)});
        } else if (type == entry_type::UpcaseTable && !entries.upcase) {
            entries.upcase = TableEntry{0, le32(entry, 0x04), le32(entry, 0x14), le64(entry, 0x18)};
        } else if (type == entry_type::VolumeLabel && !entries.volumeLabel) {
            // At most 11 characters; some writers store up to 15, which still fit the entry.
            const std::size_t count = std::min<std::size_t>(le8(entry, 0x01), kNameUnitsPerEntry);
            std::u16string label;
            for (std::size_t i = 0; i < count; ++i)
                label.push_back(static_cast<char16_t>(le16(entry, 2 + 2 * i)));
            entries.volumeLabel = std::move(label);
        }
        ++slot;
    }
    return entries;
}

} // namespace salvora::exfat
