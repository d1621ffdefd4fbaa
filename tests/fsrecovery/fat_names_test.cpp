// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/fat/fat_names.h"

#include <array>
#include <cstring>
#include <map>

#include <gtest/gtest.h>

#include "fsrecovery/fat/directory_entry.h"

namespace salvora::fat {
namespace {

using Sector = std::array<std::byte, 512>;

// Writes the 11 name bytes (8 for the name, 3 for the extension, blank-padded) into 32-byte slot
// `entry`, plus the attribute byte at offset 11. 0x20 marks an ordinary file. No other byte is
// touched, so in a fresh `Sector{}` every other field reads as zero.
void putShort(Sector& sector, std::size_t entry, const char (&name)[12], std::uint8_t attributes = 0x20) {
    std::memcpy(sector.data() + entry * 32, name, 11);
    sector[entry * 32 + 11] = std::byte{attributes};
}

// Writes a long-name entry holding up to 13 characters of text (terminated and padded as real ones are).
void putLong(Sector& sector, std::size_t entry, std::uint8_t sequence, std::u16string_view text) {
    // Byte positions of the 13 UTF-16 units in a long-name entry: five in bytes 1–10, six in 14–25
    // and two in 28–31. Byte 11 (the 0x0F attribute), bytes 12–13 and bytes 26–27 lie between
    // them.
    static constexpr std::array<std::size_t, 13> offsets = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::byte* at = sector.data() + entry * 32;
    // Zeroing first leaves the type, checksum and cluster fields at zero, so only the sequence
    // byte, the attribute and the text differ between test entries.
    std::memset(at, 0, 32);
    at[0] = std::byte{sequence};
    at[11] = std::byte{0x0F};
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        // After the text comes one NUL, then 0xFFFF padding. For example, "txt" gives t, x, t, NUL
        // and nine 0xFFFF units. A text of exactly 13 units fills every slot and has no
        // terminator.
        char16_t unit = i < text.size() ? text[i] : (i == text.size() ? u'\0' : u'\xFFFF');
        // Each unit is stored low byte first.
        at[offsets[i]] = std::byte(unit & 0xFF);
        at[offsets[i] + 1] = std::byte(unit >> 8);
    }
}

ByteSpan span(const Sector& sector) {
    return ByteSpan(sector.data(), sector.size());
}

// The reader reports sector `number - 1` as the preceding sector and copies it out of the map. It
// returns false when the map lacks that sector, which stands for a sector that cannot be read. The
// map is referenced, not copied, so it must stay alive while the reader is in use.
PrecedingSectorReader readerOf(const std::map<std::uint64_t, Sector>& sectors) {
    return [&sectors](std::uint64_t number, std::uint64_t& preceding, Sector& out) {
        preceding = number - 1;
        auto found = sectors.find(preceding);
        if (found == sectors.end())
            return false;
        out = found->second;
        return true;
    };
}

TEST(ShortName, DropsBlanksAndMarksDeletedEntries) {
    Sector s{};
    putShort(s, 0, "README  TXT");
    putShort(s, 1,
             "\xE5"
             "AME    TXT");
    putShort(s, 2, "NOEXT      ");
    putShort(s, 3, "A B C   D E");
    putShort(s, 4, "CAF\xC9    TXT"); // Windows-1252 0xC9 is É
    EXPECT_EQ(ShortName(span(s), 0).text, "README.TXT");
    EXPECT_FALSE(ShortName(span(s), 0).deleted);
    // The second argument is a byte offset, so 32 is slot 1. Its 0xE5 first byte marks the entry
    // deleted and is shown as "_".
    EXPECT_EQ(ShortName(span(s), 32).text, "_AME.TXT");
    EXPECT_TRUE(ShortName(span(s), 32).deleted);
    EXPECT_EQ(ShortName(span(s), 64).text, "NOEXT");
    EXPECT_EQ(ShortName(span(s), 96).text, "ABC.DE");
    EXPECT_EQ(ShortName(span(s), 128).text, "CAF\u00C9.TXT");
    // 505 + 32 passes the 512-byte end of the sector.
    EXPECT_EQ(ShortName(span(s), 505).text, ""); // entry runs past the sector
}

// Bit 0x08 of byte 0x0C lowers the base name and bit 0x10 lowers the extension, so 0x18 lowers
// both.
TEST(ShortName, LowerCaseFlagsGiveTheCaseTheNameWasWrittenIn) {
    struct Case {
        const char (&stored)[12];
        std::uint8_t flags; // byte 0x0C
        const char* shown;
    };
    const Case cases[] = {
        {"README  TXT", 0x00, "README.TXT"},
        {"README  TXT", 0x18, "readme.txt"},
        {"README  TXT", 0x08, "readme.TXT"},
        {"README  TXT", 0x10, "README.txt"},
        {"NOEXT      ", 0x18, "noext"},
        {"\xE5"
         "EEP    TXT",
         0x18, "_eep.txt"},                        // a deleted entry keeps its flags
        {"CAF\xC9    TXT", 0x18, "caf\u00C9.txt"}, // only A to Z change case
        {"A_1-2   T~X", 0x18, "a_1-2.t~x"},
    };
    for (const Case& c : cases) {
        Sector s{};
        putShort(s, 1, c.stored);
        // Slot 1 starts at byte 32, so its flags byte sits at 32 + 0x0C.
        s[32 + 0x0C] = std::byte{c.flags};
        EXPECT_EQ(ShortName(span(s), 32).shown, c.shown) << c.shown;
    }
    // The entry is shown under that name; the 8.3 name proper stays as stored.
    Sector s{};
    putShort(s, 0, "README  TXT");
    s[0x0C] = std::byte{0x18};
    EXPECT_EQ(NameEntry(span(s), 0, 7, {}).name, "readme.txt");
    EXPECT_EQ(NameEntry(span(s), 0, 7, {}).shortName, "README.TXT");
}

// Of these cases, only "café.txt" separates the two checks: the short-name check refuses it while
// the long-name check accepts it. "€.TXT" and the CJK name pass both.
TEST(IsValidName, RefusesControlReservedAndLatinOneCharacters) {
    struct Case {
        const char* name;
        bool valid;
        bool validLong;
    };
    const Case cases[] = {
        {"README.TXT", true, true},
        {"NAME?.TXT", false, false},
        {"a:b", false, false},
        {"a\x01"
         "b",
         false, false},
        {"x|y", false, false},
        {"q\"q", false, false},
        {"caf\u00E9.txt", false, true},
        {"\u20AC.TXT", true, true},
        {"\u65E5\u672C.txt", true, true},
        {"dir/evil", false, false},
        {"dir\\evil", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidName(c.name), c.valid) << c.name;
        EXPECT_EQ(IsValidLongName(c.name), c.validLong) << c.name;
    }
}

TEST(LongName, ThirteenCharactersEndWithTheEntryFlaggedFirst) {
    Sector s{};
    // 0x41 is sequence 1 with the 0x40 last-entry flag. Walking back from the short entry, the
    // walk ends at slot 1, so slot 0 is never read.
    putLong(s, 0, 0x42, u"this is ignored"); // a stale entry before the name: never reached
    putLong(s, 1, 0x41, u"exactly13char");
    putShort(s, 2, "EXACTL~1   ");
    EXPECT_EQ(LongName(span(s), 64, 100, {}), "exactly13char");
}

TEST(LongName, UnflaggedLastEntryEndsAtTheFirstShortEntryBeforeIt) {
    Sector s{};
    putShort(s, 0, "OTHER   TXT");
    // With no flagged entry, the walk collects units back to the short entry in slot 0. Sequence 1
    // comes first: "first part, s" + "econd part".
    putLong(s, 1, 0x02, u"econd part"); // sequence without 0x40: a deleted or odd chain
    putLong(s, 2, 0x01, u"first part, s");
    putShort(s, 3, "FIRSTP~1TXT");
    EXPECT_EQ(LongName(span(s), 96, 100, {}), "first part, second part");
}

TEST(LongName, WalksBackAcrossTheSectorBoundary) {
    std::map<std::uint64_t, Sector> sectors;
    Sector& before = sectors[99];
    // Slot 15 is the last of the 16 slots in sector 99. Slot 0 of sector 100 is unflagged, so the
    // walk crosses into sector 99 and ends at this flagged entry.
    putLong(before, 15, 0x42, u"name.txt");
    Sector current{};
    putLong(current, 0, 0x01, u"A rather long");
    putShort(current, 1, "ARATHE~1TXT");
    EXPECT_EQ(LongName(span(current), 32, 100, readerOf(sectors)), "A rather longname.txt");
    // The preceding sector cannot be read: the name is what this sector holds.
    EXPECT_EQ(LongName(span(current), 32, 100, readerOf({})), "A rather long");
    // Sector 0 has no sector before it.
    EXPECT_EQ(LongName(span(current), 32, 0, readerOf(sectors)), "A rather long");
}

TEST(LongName, StopsGrowingPast255Characters) {
    // Long-name entries all the way back through many sectors, none flagged and none terminated.
    std::map<std::uint64_t, Sector> sectors;
    for (std::uint64_t n = 1; n <= 5; ++n)
        for (std::size_t e = 0; e < 16; ++e)
            putLong(sectors[n], e, 0x05, u"abcdefghijklm");
    // Current is a copy of sector 5 with slot 15 replaced by a short entry. Five sectors of 16
    // entries at 13 units each hold 1040 characters, yet the name may run past 255 by at most one
    // entry: 256 to 268.
    Sector current = sectors[5];
    putShort(current, 15, "LONG~1     ");
    const std::string name = LongName(span(current), 15 * 32, 5, readerOf(sectors));
    EXPECT_GT(name.size(), 255u);
    EXPECT_LE(name.size(), 255u + 13u);
}

TEST(EntryName, LongNameWithTheShortExtensionWhenItHasNone) {
    // The short name's extension is added only when the long name has no dot of its own.
    EXPECT_EQ(EntryName("", "README.TXT"), "README.TXT");
    EXPECT_EQ(EntryName("My letter", "MYLETT~1.DOC"), "My letter.DOC");
    EXPECT_EQ(EntryName("My letter.docx", "MYLETT~1.DOC"), "My letter.docx");
    EXPECT_EQ(EntryName("trailing.  ", "TRAILI~1.TXT"), "trailing.  "); // "." is an extension
    EXPECT_EQ(EntryName("noext", "NOEXT"), "noext");
}

TEST(NameEntry, LongNamesWithAccentsStayVisibleShortOnesDoNot) {
    Sector s{};
    putLong(s, 0, 0x42, u"txt");
    putLong(s, 1, 0x01, u"caf\u00E9 au lait.");
    putShort(s, 2,
             "CAF\xC9"
             "AU~1TXT");
    putShort(s, 3, "CAF\xC9    TXT");
    putShort(s, 4, "WHAT?   TXT");
    EXPECT_EQ(NameEntry(span(s), 64, 7, {}).name, "caf\u00E9 au lait.txt");
    // Slot 3's short name has no long entries before it, since slot 2 is itself a short entry.
    // Both it and "WHAT?" in slot 4 therefore give no name at all.
    EXPECT_EQ(NameEntry(span(s), 96, 7, {}).name, "");
    EXPECT_EQ(NameEntry(span(s), 128, 7, {}).name, "");
}

TEST(DirectoryEntry, FieldsAndDirectoryStart) {
    Sector s{};
    putShort(s, 0, ".          ", 0x10);
    putShort(s, 1, "..         ", 0x10);
    // The cluster's low word is at 0x1A and the high word at 0x14. The high word is read only when
    // the FAT32 argument is true: 0x0001 << 16 | 0x1234 = 0x11234.
    s[0x14] = std::byte{0x01}; // high word 1 (FAT32 only)
    s[0x1A] = std::byte{0x34};
    s[0x1B] = std::byte{0x12};
    s[32 + 0x1A] = std::byte{0x07};
    EXPECT_TRUE(isDirectoryStart(span(s)));
    EXPECT_EQ(selfCluster(span(s), false), 0x1234u);
    EXPECT_EQ(selfCluster(span(s), true), 0x11234u);
    EXPECT_EQ(parentCluster(span(s), true), 7u);
    EXPECT_TRUE(isDotEntry(span(s), 0));
    EXPECT_TRUE(isDotEntry(span(s), 32));
    // Byte 34 is the third name byte of the ".." entry. Changing it, or cutting the span to 34
    // bytes, leaves no valid dot pair.
    s[34] = std::byte{'x'};
    EXPECT_FALSE(isDirectoryStart(span(s)));
    EXPECT_FALSE(isDirectoryStart(ByteSpan(s.data(), 34)));
}

} // namespace
} // namespace salvora::fat
