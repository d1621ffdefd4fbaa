// SPDX-License-Identifier: GPL-3.0-or-later
// exFAT directory entries. A directory is a run of 32-byte slots; byte 0 of a slot is its type: bit 7 in
// use, bit 6 secondary, bit 5 benign, bits 0-4 the code. 00 marks the end of the directory; a deleted entry
// keeps its type with bit 7 cleared (85 becomes 05). A file or folder is an entry set: a file entry (85)
// whose secondary count names the slots after it, a stream extension (C0) and the name entries (C1).
//
// File entry (85):
//   0x01  u8  secondary count, at least 2
//   0x02  u16 set checksum over every byte of the set but these two, rotate right and add
//   0x04  u16 attributes: 01 read-only, 02 hidden, 04 system, 10 directory, 20 archive
//   0x08  u32 created, 0x0C u32 last modified, 0x10 u32 last accessed: a FAT date and time in one word
//   0x14  u8  created 10 ms increment (0-199), 0x15 u8 last modified 10 ms increment
//   0x16  u8  created, 0x17 last modified, 0x18 last accessed UTC offset: bit 7 valid, bits 0-6 signed
//             quarter hours (local time = UTC + offset)
// Stream extension (C0):
//   0x01  u8  flags: bit 0 allocation possible, bit 1 no FAT chain (the data are one run of clusters)
//   0x03  u8  name length in characters
//   0x04  u16 name hash over the up-cased name
//   0x08  u64 valid data length: bytes past it read as zeros
//   0x14  u32 first cluster (0: no clusters)
//   0x18  u64 data length
// File name (C1): 0x02, 15 UTF-16 code units of the name.
// Allocation bitmap (81) and up-case table (82): 0x14 u32 first cluster, 0x18 u64 data length; the up-case
// table's checksum at 0x04. Volume label (83): 0x01 u8 character count, 0x02 up to 11 UTF-16 code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "fsrecovery/exfat/upcase_table.h"

namespace salvora::exfat {

inline constexpr std::size_t kEntrySize = 32;
// A directory is at most 256 MiB long.
inline constexpr std::uint64_t kMaxDirectoryBytes = 256ull * 1024 * 1024;

namespace entry_type {
inline constexpr std::uint8_t EndOfDirectory = 0x00;
inline constexpr std::uint8_t InUse = 0x80;
inline constexpr std::uint8_t Secondary = 0x40;
inline constexpr std::uint8_t AllocationBitmap = 0x81;
inline constexpr std::uint8_t UpcaseTable = 0x82;
inline constexpr std::uint8_t VolumeLabel = 0x83;
inline constexpr std::uint8_t File = 0x85;
inline constexpr std::uint8_t StreamExtension = 0xC0;
inline constexpr std::uint8_t FileName = 0xC1;
} // namespace entry_type

inline constexpr std::uint16_t kDirectoryAttribute = 0x10;

// A time as the entries keep it.
struct Timestamp {
    std::uint32_t dateTime = 0; // bits 0-4 seconds / 2, 5-10 minute, 11-15 hour, 16-20 day, 21-24 month,
                                // 25-31 year - 1980
    std::uint8_t tenMs = 0;     // 0-199: added to the seconds
    std::uint8_t utcOffset = 0; // bit 7: the offset is known

    // The three fields in one number, as a folder node and a recovery log keep them.
    std::uint64_t packed() const {
        return dateTime | std::uint64_t{tenMs} << 32 | std::uint64_t{utcOffset} << 40;
    }
    static Timestamp unpack(std::uint64_t packed);
};

// "DD-MON-YYYY" and "HH:MM:SS" of the time, in UTC when its offset is known and the date is a real one,
// else as recorded (a month out of range reads "ERR", as a FAT date does).
std::pair<std::string, std::string> TimestampTexts(const Timestamp& time);

// A file or folder as its entry set describes it.
struct FileEntrySet {
    std::size_t slot = 0;      // the file entry's slot in the directory
    std::size_t slotCount = 0; // the file entry and its secondaries
    bool deleted = false;
    bool checksumValid = false;
    std::uint16_t attributes = 0;
    Timestamp created;
    Timestamp modified;
    bool noFatChain = false;
    std::uint64_t validDataLength = 0;
    std::uint64_t dataLength = 0;
    std::uint32_t firstCluster = 0;
    std::uint16_t nameHash = 0;
    std::u16string name;

    bool directory() const { return (attributes & kDirectoryAttribute) != 0; }
};

// A root directory entry that places a table in the cluster heap (allocation bitmap, up-case table).
struct TableEntry {
    std::uint8_t flags = 0; // bitmap: bit 0 says which of two bitmaps (transaction-safe volumes)
    std::uint32_t checksum = 0;
    std::uint32_t firstCluster = 0;
    std::uint64_t dataLength = 0;
};

struct DirectoryEntries {
    std::vector<FileEntrySet> sets;   // in slot order, live and deleted
    std::vector<TableEntry> bitmaps;  // live allocation bitmap entries (root only)
    std::optional<TableEntry> upcase; // the live up-case table entry (root only)
    std::optional<std::u16string> volumeLabel;
    bool endSeen = false; // an end-of-directory slot was met
};

// The set checksum of the bytes of a set (its file entry first). A deleted set is checked with bit 7 of
// every type byte set again, since deleting clears it and leaves the checksum as it was.
std::uint16_t entrySetChecksum(ByteSpan set, bool restoreInUse);

// The hash a stream extension keeps of the up-cased name.
std::uint16_t nameHash(std::u16string_view upcasedName);

// The set whose file entry is at slot, or nullopt when the slots there do not form one: a file entry (live
// or deleted) with a secondary count of at least two, followed by secondaries all live for a live entry and
// all deleted for a deleted one (a deleted count never reaches over live slots), the stream extension first
// and at least one name entry. checksumValid says whether the set checksum matches. A live set is returned
// whatever its checksum says: the volume still holds it. A deleted set whose checksum fails, and a set
// whose count reaches past its last secondary (into the next set, or past the directory), are returned only
// when the name matches the stream's name hash (up-cased with upcase): the entry and the name then still
// belong together.
std::optional<FileEntrySet> parseEntrySet(ByteSpan directory, std::size_t slot, const UpcaseTable& upcase);

// Every entry of a directory's bytes (its clusters in order): each slot is tried as the start of a set, and a
// set that parses is skipped whole. The end-of-directory slot does not end the search: the slots after it
// are zero on a sound volume, and sets some writers leave there are still the directory's.
DirectoryEntries parseDirectoryEntries(ByteSpan directory, const UpcaseTable& upcase);

} // namespace salvora::exfat
