// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>

#include "fsrecovery/exfat/cluster_map.h"
#include "fsrecovery/exfat/directory_entries.h"
#include "fsrecovery/exfat/upcase_table.h"
#include "support/exfat_image.h"

namespace salvora::exfat {
namespace {

using test::ExfatImageBuilder;

// A root directory with one file (or folder) set after the label, bitmap and up-case entries, cut out of a
// built image: the set's file entry is at slot 3.
struct OneSet {
    // Bytes 0 to 4095 from the root cluster's offset in the built image; every test below reads
    // and changes entries only through this copy.
    std::vector<std::byte> directory;
    static constexpr std::size_t kSlot = 3;

    // Builds an image whose only file holds 5000 'x' bytes, removes it when deleted is true, then
    // copies 4096 bytes from the root cluster's offset. The offset is cast to ptrdiff_t because it
    // is added to vector iterators.
    explicit OneSet(std::u16string name, bool deleted = false, ExfatImageBuilder::FileOptions options = {}) {
        ExfatImageBuilder builder;
        auto item =
            builder.addFile(ExfatImageBuilder::kRoot, std::move(name), std::string(5000, 'x'), options);
        if (deleted)
            builder.remove(item);
        const std::vector<std::byte> image = builder.build();
        const auto root = static_cast<std::ptrdiff_t>(builder.clusterOffset(builder.rootCluster()));
        directory.assign(image.begin() + root, image.begin() + root + 4096);
    }
    // Writes one byte at slot times kEntrySize plus offset; at() throws std::out_of_range instead
    // of writing past the 4096 copied bytes.
    void set(std::size_t slot, std::size_t offset, std::uint8_t value) {
        directory.at(slot * kEntrySize + offset) = std::byte{value};
    }
    // Parses the set starting at kSlot with a default UpcaseTable, which upper-cases only ASCII
    // letters, as the up-case test below shows.
    std::optional<FileEntrySet> parse() const { return parseEntrySet(directory, kSlot, UpcaseTable{}); }
};

TEST(ExfatEntrySet, ALiveAndADeletedSet) {
    ExfatImageBuilder::FileOptions options;
    // The FAT chain is turned on so that the parsed noFatChain flag must come back false, and a
    // valid data length of 4000 differs from the 5000-byte data length so that the two fields
    // cannot be mixed up.
    options.noFatChain = false;
    options.validDataLength = 4000;
    // The deleted pass expects exactly the same fields as the live one, so removal must leave
    // every field below readable.
    for (bool deleted : {false, true}) {
        auto set = OneSet(u"Holiday picture number 0042.jpg", deleted, options).parse();
        ASSERT_TRUE(set);
        EXPECT_EQ(set->deleted, deleted);
        EXPECT_TRUE(set->checksumValid);
        EXPECT_EQ(set->name, u"Holiday picture number 0042.jpg"); // 31 characters: three name entries
        // 5 is the file entry, the stream entry and three name entries, since each name entry
        // holds 15 characters and 31 needs three.
        EXPECT_EQ(set->slotCount, 5u);
        EXPECT_EQ(set->dataLength, 5000u);
        EXPECT_EQ(set->validDataLength, 4000u);
        EXPECT_FALSE(set->noFatChain);
        EXPECT_FALSE(set->directory());
        // Cluster numbers start at 2; the chain test below returns nothing for cluster 1.
        EXPECT_GE(set->firstCluster, 2u);
    }
}

TEST(ExfatEntrySet, DamagedSets) {
    struct Case {
        const char* what;
        bool deleted;
        std::size_t slot;   // relative to the file entry
        std::size_t offset; // within that entry
        std::uint8_t value;
        bool parses;
        bool checksumValid;
    };
    // Each case changes one byte of a fresh "report.txt" set. Its 10-character name fits one name
    // entry, so the file, stream and name entries sit at relative slots 0, 1 and 2. Offset 1 of
    // the file entry is the secondary count, normally 2: 1 drops the name entry, and 255 reaches
    // past the set.
    const Case cases[] = {
        {"one secondary only", false, 0, 1, 1, false, false},
        {"count reaching past its secondaries, the name intact", false, 0, 1, 255, true, false},
        {"count reaching past its secondaries, the name changed", false, 2, 6, 'Q', true, false},
        {"stream replaced by a name entry", false, 1, 0, 0xC1, false, false},
        {"first name entry not a name", false, 2, 0, 0xE0, false, false},
        {"a live slot inside a deleted set", true, 2, 0, 0xC1, false, false},
        {"a deleted slot inside a live set", false, 2, 0, 0x41, false, false},
        {"a primary entry inside the set", false, 2, 0, 0x85, false, false},
        {"live set with a wrong checksum", false, 0, 8, 0x12, true, false},
        {"deleted set with a wrong checksum, name hash intact", true, 0, 8, 0x12, true, false},
        {"deleted set whose name and checksum both changed", true, 2, 4, 'Z', false, false},
    };
    for (const Case& c : cases) {
        OneSet set(u"report.txt", c.deleted);
        // c.slot is relative to the file entry, so kSlot is added to reach the slot in the copied
        // directory.
        set.set(OneSet::kSlot + c.slot, c.offset, c.value);
        auto parsed = set.parse();
        EXPECT_EQ(parsed.has_value(), c.parses) << c.what;
        // checksumValid is checked only when the set parsed at all.
        if (parsed) {
            EXPECT_EQ(parsed->checksumValid, c.checksumValid) << c.what;
        }
    }
}

TEST(ExfatEntrySet, NameLengthThatDisagreesWithTheNameEntries) {
    // Linux has been seen writing a name length of 0; a length beyond the entries cannot be trusted either.
    for (std::uint8_t length : {0, 200}) {
        OneSet set(u"notes.txt");
        // Offset 3 of the stream entry holds the name length. The name still comes out whole from
        // the name entries, while the changed byte makes the checksum fail.
        set.set(OneSet::kSlot + 1, 3, length);
        auto parsed = set.parse();
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->name, u"notes.txt");
        EXPECT_FALSE(parsed->checksumValid);
    }
}

TEST(ExfatDirectoryEntries, RootTablesLabelAndTheEnd) {
    ExfatImageBuilder builder;
    builder.addFile(ExfatImageBuilder::kRoot, u"a.txt", "a");
    auto gone = builder.addFile(ExfatImageBuilder::kRoot, u"b.txt", "b");
    builder.addDirectory(ExfatImageBuilder::kRoot, u"DCIM");
    builder.remove(gone);
    const std::vector<std::byte> image = builder.build();
    // Only the first 4096 bytes from the root cluster's offset are parsed, as in OneSet.
    const ByteSpan root = ByteSpan(image).subspan(builder.clusterOffset(builder.rootCluster()), 4096);

    // endSeen means an end-of-directory marker was met within these bytes. The sets come back in
    // build order with the deleted b.txt still in the middle, so deleted sets are neither dropped
    // nor moved.
    DirectoryEntries entries = parseDirectoryEntries(root, UpcaseTable{});
    EXPECT_TRUE(entries.endSeen);
    EXPECT_EQ(entries.volumeLabel, u"CARD");
    ASSERT_EQ(entries.bitmaps.size(), 1u);
    EXPECT_EQ(entries.bitmaps[0].firstCluster, builder.bitmapCluster());
    ASSERT_TRUE(entries.upcase);
    // The up-case entry's checksum must match the checksum computed over the builder's own stored
    // table.
    EXPECT_EQ(entries.upcase->checksum, upcaseTableChecksum(test::BuilderUpcaseTable()));
    ASSERT_EQ(entries.sets.size(), 3u);
    EXPECT_EQ(entries.sets[1].name, u"b.txt");
    EXPECT_TRUE(entries.sets[1].deleted);
    EXPECT_TRUE(entries.sets[2].directory());
}

// A stray file entry among a deleted set's names breaks the set, and forms no set of its own.
TEST(ExfatDirectoryEntries, EverySlotIsTriedAfterASetThatFails) {
    // The 40-character name needs three name entries, so relative slot 3 is the second of them and
    // lies inside the set.
    OneSet set(u"a much longer name than the next one.jpg", true);
    set.set(OneSet::kSlot + 3, 0, 0x85); // a stray file entry among the names: the old set fails
    // The whole copy is parsed, so after the old set fails, each later slot, the stray entry
    // included, is tried as the start of a set.
    DirectoryEntries entries = parseDirectoryEntries(set.directory, UpcaseTable{});
    EXPECT_TRUE(entries.sets.empty());
}

TEST(ExfatTimestamps, UtcOffsetTenMillisecondsAndImpossibleDates) {
    struct Case {
        std::uint32_t dateTime;
        std::uint8_t tenMs;
        std::uint8_t utcOffset;
        const char* date;
        const char* time;
    };
    // 2025-03-05 15:30:30 local.
    const std::uint32_t local = (45u << 25) | (3u << 21) | (5u << 16) | (15u << 11) | (30u << 5) | 15u;
    // dateTime packs years since 1980 from bit 25, the month from bit 21, the day from bit 16, the
    // hour from bit 11, the minute from bit 5, and halved seconds in the low bits, so 45 gives
    // 2025 and 15 gives 30 s. The top bit of utcOffset marks the offset as valid, and the low
    // seven bits count quarter hours with a sign; the offset is subtracted from local time. In the
    // fifth case, 1 March 00:00 at +8 quarters becomes 28 February 22:00, since 2025 is not a leap
    // year.
    const Case cases[] = {
        {local, 0, 0x00, "05-MAR-2025", "15:30:30"},        // offset unknown: as recorded
        {local, 150, 0x00, "05-MAR-2025", "15:30:31"},      // 1.5 s more
        {local, 0, 0x80 | 4, "05-MAR-2025", "14:30:30"},    // UTC+1
        {local, 0, 0x80 | 0x7C, "05-MAR-2025", "16:30:30"}, // UTC-1 (-4 quarter hours)
        {(45u << 25) | (3u << 21) | (1u << 16) | (0u << 11), 0, 0x80 | 8, "28-FEB-2025", "22:00:00"},
        {(45u << 25) | (13u << 21) | (5u << 16), 0, 0x80 | 4, "05-ERR-2025", "00:00:00"}, // shown raw
    };
    for (const Case& c : cases) {
        // The texts show whole seconds, so 31.5 s prints as 31.
        auto [date, time] = TimestampTexts({c.dateTime, c.tenMs, c.utcOffset});
        EXPECT_EQ(date, c.date) << c.dateTime;
        EXPECT_EQ(time, c.time) << c.dateTime;
    }
    // packed() and unpack() must round-trip all three fields, here with a valid +1 h offset.
    const Timestamp t{local, 150, 0x84};
    const Timestamp back = Timestamp::unpack(t.packed());
    EXPECT_EQ(back.dateTime, t.dateTime);
    EXPECT_EQ(back.tenMs, t.tenMs);
    EXPECT_EQ(back.utcOffset, t.utcOffset);
}

TEST(ExfatUpcaseTable, ExpandsIdentityRunsAndHashesUpcasedNames) {
    // fromStored expands the identity runs of the builder's stored table. That table maps ß to
    // itself, and ÿ and é to Ÿ and É.
    const UpcaseTable table = UpcaseTable::fromStored(test::BuilderUpcaseTable());
    EXPECT_EQ(table.upcase(u"straße ÿ é"), u"STRAßE Ÿ É");
    EXPECT_EQ(UpcaseTable{}.upcase(u"abc é"), u"ABC é");
    // A table cut short leaves the rest of the characters as they are.
    const std::vector<std::byte> full = test::BuilderUpcaseTable();
    // first(4) holds only two 16-bit entries, so every character past them, 'a' included, maps to
    // itself.
    const UpcaseTable cut = UpcaseTable::fromStored(ByteSpan(full).first(4));
    EXPECT_EQ(cut.upcase(u'a'), u'a');
    // The hash starts at 0, and each byte of each UTF-16 unit, low byte first, is added after
    // rotating right by one bit: 0 + 0x41 = 0x41, rotated to 0x8020, plus the high byte 0x00
    // leaves 0x8020.
    EXPECT_EQ(nameHash(u"A"), 0x8020u); // 0x41, rotated, then 0x00
}

// Every chain the FAT can hold, followed from cluster 2 of a heap of 100 clusters.
TEST(ExfatFatChain, EndsLoopsAndValuesOutsideTheHeap) {
    // With 100 clusters the heap spans clusters 2 to 101, so 1 and 102 start no chain, and 200 and
    // 1 end one as next values.
    std::map<std::uint32_t, std::uint32_t> fat{{2, 3},    {3, 4},           {4, kEndOfChain}, // 2 3 4
                                               {10, 11},  {11, 10},                           // a loop
                                               {20, 21},  {21, 0xFFFFFFF7},                   // a bad cluster
                                               {30, 200}, // beyond the heap
                                               {40, 1}};
    // Cluster 50 models an unreadable FAT entry; any cluster missing from the map reads as 0.
    const FatLookup lookup = [&](std::uint32_t c) -> std::optional<std::uint32_t> {
        if (c == 50)
            return std::nullopt; // unreadable
        auto found = fat.find(c);
        return found == fat.end() ? 0u : found->second;
    };
    auto chain = [&](std::uint32_t first, std::uint64_t max = 1000) {
        // max caps how many clusters are collected, so chain(2, 2) stops after 2 and 3 even though
        // 4 follows.
        return FollowFatChain(first, 100, max, lookup);
    };
    EXPECT_EQ(chain(2).clusters, (std::vector<std::uint32_t>{2, 3, 4}));
    EXPECT_TRUE(chain(2).endsProperly);
    EXPECT_EQ(chain(2, 2).clusters, (std::vector<std::uint32_t>{2, 3}));
    // The walk stops when 10 comes round again, keeps each cluster once, and reports that the
    // chain did not end properly.
    EXPECT_EQ(chain(10).clusters, (std::vector<std::uint32_t>{10, 11}));
    EXPECT_FALSE(chain(10).endsProperly);
    EXPECT_EQ(chain(20).clusters, (std::vector<std::uint32_t>{20, 21}));
    // A next value outside the heap ends the chain after the cluster that holds it, and an
    // unreadable entry does the same for 50.
    EXPECT_EQ(chain(30).clusters, (std::vector<std::uint32_t>{30}));
    EXPECT_EQ(chain(40).clusters, (std::vector<std::uint32_t>{40}));
    EXPECT_EQ(chain(50).clusters, (std::vector<std::uint32_t>{50}));
    EXPECT_TRUE(chain(1).clusters.empty());
    EXPECT_TRUE(chain(102).clusters.empty());
}

TEST(ExfatFileClusters, EachWayAFileCanLie) {
    // Heap of 64 clusters of 1 KiB. A chain 10 -> 12 -> 15 -> end; clusters 11 and 13 are allocated.
    std::map<std::uint32_t, std::uint32_t> fat{{10, 12}, {12, 15}, {15, kEndOfChain}};
    const FatLookup lookup = [&](std::uint32_t c) -> std::optional<std::uint32_t> {
        auto found = fat.find(c);
        return found == fat.end() ? 0u : found->second;
    };
    std::vector<std::byte> bits(8);
    bits[1] = std::byte{0b0000'1010}; // clusters 11 and 13 (bit index 9 and 11)
    const AllocationBitmap bitmap(bits, 64);
    // The DataLayout fields are the first cluster, the data length, the no-FAT-chain flag and the
    // deleted flag. With 1024-byte clusters, 3000 bytes need 3 clusters.
    auto clusters = [&](DataLayout layout) { return FileClusters(layout, 64, 1024, lookup, bitmap); };
    using Runs = std::vector<ClusterRun>;

    EXPECT_EQ(clusters({10, 3000, true, false}), (Runs{{10, 3}})) << "no FAT chain";
    EXPECT_EQ(clusters({10, 3000, true, true}), (Runs{{10, 3}})) << "no FAT chain, deleted";
    EXPECT_EQ(clusters({10, 3000, false, false}), (Runs{{10, 1}, {12, 1}, {15, 1}})) << "chain";
    // 5000 bytes need 5 clusters but the chain gives only 3, so a contiguous run from 10 is used
    // instead.
    EXPECT_EQ(clusters({10, 5000, false, false}), (Runs{{10, 5}})) << "chain too short: contiguous";
    EXPECT_EQ(clusters({10, 3000, false, true}), (Runs{{10, 1}, {12, 1}, {15, 1}})) << "deleted, chain kept";
    fat.clear();
    // With the FAT cleared, a deleted file's clusters come from the bitmap: after 10, clusters 11
    // and 13 are skipped as allocated, which gives 10, 12 and 14.
    EXPECT_EQ(clusters({10, 3000, false, true}), (Runs{{10, 1}, {12, 1}, {14, 1}}))
        << "deleted, chain zeroed";
    // 9000 bytes need 9 clusters, but the heap ends at cluster 65, so only 60 to 65 remain.
    EXPECT_EQ(clusters({60, 9000, true, false}), (Runs{{60, 6}})) << "run cut at the heap's end";
    // The cluster count must not overflow; the run is capped at the 56 clusters from 10 to 65.
    EXPECT_EQ(clusters({10, ~0ull, true, false}), (Runs{{10, 56}})) << "length near 2^64";
    EXPECT_TRUE(clusters({1, 3000, true, false}).empty());
    EXPECT_TRUE(clusters({66, 3000, true, false}).empty());
    EXPECT_TRUE(clusters({10, 0, true, false}).empty());
}

TEST(ExfatAllocationBitmap, ShortOrMissing) {
    // One byte covers clusters 2 to 9: bit 0 is set, so cluster 2 is allocated and cluster 3 is
    // free.
    std::vector<std::byte> bits(1, std::byte{0x01});
    const AllocationBitmap shortBitmap(bits, 64);
    EXPECT_TRUE(shortBitmap.allocated(2));
    EXPECT_FALSE(shortBitmap.allocated(3));
    EXPECT_TRUE(shortBitmap.allocated(20)) << "not covered: never taken as free";
    EXPECT_TRUE(shortBitmap.allocated(66)) << "outside the heap";
    EXPECT_FALSE(AllocationBitmap{}.allocated(20)) << "no bitmap: nothing known to be allocated";
}

} // namespace
} // namespace salvora::exfat
