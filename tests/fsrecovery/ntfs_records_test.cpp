// SPDX-License-Identifier: GPL-3.0-or-later
// The pure NTFS parsers: update sequences, run lists, records and attributes, attribute lists, names, the
// $MFT run table. Real records cut from an image mkntfs made, then one-field corruptions of them.
#include <gtest/gtest.h>

#include <fstream>

#include "fsrecovery/ntfs/data_runs.h"
#include "fsrecovery/ntfs/file_name.h"
#include "fsrecovery/ntfs/fixups.h"
#include "fsrecovery/ntfs/mft_record.h"
#include "fsrecovery/ntfs/mft_runs.h"
#include "fsrecovery/ntfs/ntfs_item_table.h"
#include "fsrecovery/ntfs/parent_references.h"
#include "support/bytes.h"
#include "support/fixtures.h"
#include "volumes/volume_parameters.h"

namespace salvora::test {
namespace {

// Reads up to count bytes from offset. The vector is cut down to what was actually read (gcount),
// so a short file gives a shorter result and a failed open or seek gives an empty one.
std::vector<std::byte> readFile(const std::string& path, std::uint64_t offset, std::size_t count) {
    std::vector<std::byte> out(count);
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
    out.resize(static_cast<std::size_t>(file.gcount()));
    return out;
}

// Writes value little-endian at offset and offset + 1. There is no bounds check, so the caller
// keeps both bytes inside the record.
void put16(std::vector<std::byte>& record, std::size_t offset, std::uint16_t value) {
    record[offset] = static_cast<std::byte>(value);
    record[offset + 1] = static_cast<std::byte>(value >> 8);
}

// Record n of the ntfscp fixture, as stored (no fix-ups applied), and the volume's parameters.
struct PlainVolume {
    // Filled once by the constructor. raw() and record() locate records from its MftStartSector.
    VolumeParameters params;
    std::string path = fixturePath("ntfs/plain.img");
    PlainVolume() {
        VolumeState volumes;
        DeviceNamespace devices;
        devices.setPhysicalDisk(0, std::make_shared<FileMedium>(path));
        // Disk 0 is selected as an NTFS volume with the same 0 and 32768 that the scan tests pass
        // to NtfsSearch as start and end.
        volumes.selectedVolume = {physicalDrivePath(0), FileSystemKind::NTFS, 0, 32768};
        // gtest allows no fatal assertion in a constructor. A failure is reported here and
        // construction goes on with whatever parameters were computed.
        EXPECT_TRUE(ComputeVolumeParameters(volumes, devices));
        params = volumes.volumeParameters;
    }
    std::vector<std::byte> raw(std::uint32_t n) const {
        // Records are taken as two 512-byte sectors each, laid end to end from MftStartSector. For
        // example, record 5 is read at (MftStartSector + 10) * 512. This holds only while record n
        // lies in the $MFT's first run.
        return readFile(path, (params.MftStartSector + 2 * n) * 512, kMftRecordBytes);
    }
    std::vector<std::byte> record(std::uint32_t n) const {
        auto r = raw(n);
        ApplyFixups(r, r.size());
        return r;
    }
};

// Record 0 is taken as stored. The word at offset 4 locates the update sequence array and the word
// at 6 counts its entries.
TEST(NtfsFixups, SectorEndsTakeTheValuesKeptInTheArray) {
    PlainVolume volume;
    std::vector<std::byte> record = volume.raw(0);
    ASSERT_TRUE(hasFileSignature(record));
    const std::size_t array = le16(record, 4);
    ASSERT_EQ(le16(record, 6), 3) << "check value plus two sectors";
    const std::uint16_t check = le16(record, array);
    // Before fix-ups, the last word of each 512-byte sector (bytes 510 and 1022) holds the check
    // value. After fix-ups, those words take array entries 1 and 2 in sector order.
    EXPECT_EQ(le16(record, 510), check);
    EXPECT_EQ(le16(record, 1022), check);
    ApplyFixups(record, record.size());
    EXPECT_EQ(le16(record, 510), le16(record, array + 2));
    EXPECT_EQ(le16(record, 1022), le16(record, array + 4));
}

TEST(NtfsFixups, ArraysOutOfRangeChangeNothingOutsideTheRecord) {
    struct Case {
        const char* what;
        std::uint16_t offset;
        std::uint16_t count;
        bool sectorEndsChange;
    };
    // Only a fully fitting array changes the sector ends. Offset 1018 with 3 entries ends at 1018
    // + 3 * 2 = 1024, inside the record. Offset 1022 would end at 1028, and counts of 0 or 1 give
    // no sector to restore. In the 1018 case the ends (510, 1022) do not hold the check value
    // (1018), yet they are still replaced.
    const Case cases[] = {
        {"no entries", 48, 0, false},
        {"only the check value", 48, 1, false},
        {"array offset past the record", 0xFFF0, 3, false},
        {"array at the record's very end", 1022, 3, false},
        {"more entries than sectors", 48, 0xFFFF, false},
        {"array whose last entry lies past the record", 1018, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every 16-bit word holds its own position, so any copy shows.
        std::vector<std::byte> record(1024);
        for (std::size_t i = 0; i < record.size(); i += 2)
            put16(record, i, static_cast<std::uint16_t>(i));
        put16(record, 4, c.offset);
        put16(record, 6, c.count);
        ApplyFixups(record, record.size());
        // True when either sector end lost the value equal to its own position, that is, when any
        // fix-up was copied.
        EXPECT_EQ(le16(record, 510) != 510 || le16(record, 1022) != 1022, c.sectorEndsChange);
    }
    // A byte count below the span only touches the sectors it covers.
    std::vector<std::byte> record(1024, std::byte{0x22});
    put16(record, 4, 48);
    put16(record, 6, 3);
    put16(record, 50, 0xAAAA);
    put16(record, 52, 0xBBBB);
    // A count of 512 covers only the first sector. Byte 510 takes entry 1 (0xAAAA), while 1022
    // keeps the fill, even though the fill equals the check value at 48.
    ApplyFixups(record, 512);
    EXPECT_EQ(le16(record, 510), 0xAAAA);
    EXPECT_EQ(le16(record, 1022), 0x2222);
}

TEST(NtfsDataRuns, DecodesEachRunAlone) {
    struct Case {
        const char* what;
        std::vector<std::byte> encoded;
        RunStatus status;
        std::uint64_t count;
        std::int64_t offset;
        bool sparse;
        std::size_t consumed;
    };
    // Low nibble of the header byte gives the number of length bytes, high nibble the number of
    // offset bytes. For example, 0x11 0x30 0x40 reads 0x30 clusters at 0x40 and consumes 3 bytes.
    // Offsets are sign-extended from their top byte: F0 gives -16, 00 80 gives -32768, and FF 00
    // stays 255. A high nibble of 0 means a sparse run with no offset. Damage always reports 0
    // bytes consumed.
    const Case cases[] = {
        {"end marker", bytesOf({0x00}), RunStatus::End, 0, 0, false, 1},
        {"one-byte length and offset", bytesOf({0x11, 0x30, 0x40}), RunStatus::Run, 0x30, 0x40, false, 3},
        {"negative one-byte offset", bytesOf({0x11, 0x08, 0xF0}), RunStatus::Run, 8, -16, false, 3},
        {"negative two-byte offset", bytesOf({0x21, 0x01, 0x00, 0x80}), RunStatus::Run, 1, -32768, false, 4},
        {"positive with a leading zero byte", bytesOf({0x21, 0x01, 0xFF, 0x00}), RunStatus::Run, 1, 255,
         false, 4},
        {"sparse run", bytesOf({0x01, 0x10}), RunStatus::Run, 16, 0, true, 2},
        {"eight-byte fields",
         bytesOf({0x88, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         RunStatus::Run, 1, -1, false, 17},
        {"nine-byte length", bytesOf({0x19, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), RunStatus::Damaged, 0, 0, false,
         0},
        {"no length bytes", bytesOf({0x10, 0x05}), RunStatus::Damaged, 0, 0, false, 0},
        {"fields past the end", bytesOf({0x33, 0x01, 0x02}), RunStatus::Damaged, 0, 0, false, 0},
        {"nothing at all", bytesOf({}), RunStatus::Damaged, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedRun decoded = DecodeDataRun(c.encoded);
        EXPECT_EQ(decoded.status, c.status);
        EXPECT_EQ(decoded.consumed, c.consumed);
        // Run fields are checked only for a decoded run. An End or Damaged result says nothing
        // about them.
        if (c.status == RunStatus::Run) {
            EXPECT_EQ(decoded.run.clusterCount, c.count);
            EXPECT_EQ(decoded.run.clusterOffset, c.offset);
            EXPECT_EQ(decoded.run.sparse, c.sparse);
        }
    }
}

TEST(NtfsDataRuns, OffsetsAreRelativeAndSparseRunsDoNotMoveThem) {
    // 4 clusters at 64; a sparse gap of 2; 8 clusters 16 before the first run's start; 1 cluster 0x100 later.
    const RunList list = DecodeRunList(
        bytesOf({0x11, 0x04, 0x40, 0x01, 0x02, 0x11, 0x08, 0xF0, 0x21, 0x01, 0x00, 0x01, 0x00}), 100);
    EXPECT_FALSE(list.damaged);
    ASSERT_EQ(list.runs.size(), 4u);
    EXPECT_EQ(list.runs[0].firstCluster, 64u);
    EXPECT_TRUE(list.runs[1].sparse);
    // 48 = 64 - 16. The base is still run 0's start, because the sparse run in between carries no
    // offset.
    EXPECT_EQ(list.runs[2].firstCluster, 48u);
    EXPECT_EQ(list.runs[2].clusterCount, 8u);
    EXPECT_EQ(list.runs[3].firstCluster, 48u + 0x100);
}

TEST(NtfsDataRuns, DamageEndsTheListAndKeepsWhatCameBefore) {
    struct Case {
        const char* what;
        std::vector<std::byte> encoded;
        std::size_t runs;
    };
    // Cases: 5 then -16 would give cluster -11; the bytes stop without the 0x00 marker; and 0x44
    // asks for 8 more bytes where only 1 remains. Each keeps the first run.
    const Case cases[] = {
        {"a run before cluster 0", bytesOf({0x11, 0x01, 0x05, 0x11, 0x01, 0xF0, 0x00}), 1},
        {"no end marker", bytesOf({0x11, 0x01, 0x05}), 1},
        {"truncated second run", bytesOf({0x11, 0x01, 0x05, 0x44, 0x01}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunList list = DecodeRunList(c.encoded, 100);
        EXPECT_TRUE(list.damaged);
        EXPECT_EQ(list.runs.size(), c.runs);
    }
    // The run count is bounded whatever the bytes say.
    std::vector<std::byte> many;
    // 300 one-cluster runs with no end marker. The second argument of DecodeRunList (100) caps the
    // list, and only the count is checked.
    for (int i = 0; i < 300; ++i)
        for (std::byte b : bytesOf({0x11, 0x01, 0x01}))
            many.push_back(b);
    EXPECT_EQ(DecodeRunList(many, 100).runs.size(), 100u);
}

// Records take two sectors each across runs of 8, 4 (sparse) and 6 sectors, so record n starts at
// sector offset 2n. Record 3 maps to offset 6, giving 1006. Record 4 maps to offset 8, inside the
// sparse run, giving 0. Record 6 maps to offset 12, the first sector of the third run (500).
// Record 9 maps to offset 18, past the 18 sectors, giving 0. recordNumberAt inverts this and
// accepts only a record's first sector.
TEST(NtfsMftRuns, RecordSectorWalksTheRunsInFileOrder) {
    MftRunTable table;
    table.append({1000, 8, false});
    table.append({0, 4, true});
    table.append({500, 6, false});
    EXPECT_EQ(table.totalSectors(), 18u);
    EXPECT_EQ(table.RecordSector(0), 1000u);
    EXPECT_EQ(table.RecordSector(3), 1006u);
    EXPECT_EQ(table.RecordSector(4), 0u) << "inside the sparse run";
    EXPECT_EQ(table.RecordSector(6), 500u);
    EXPECT_EQ(table.RecordSector(8), 504u);
    EXPECT_EQ(table.RecordSector(9), 0u) << "beyond the runs";
    EXPECT_EQ(table.RecordSector(~std::uint64_t{0}), 0u);
    EXPECT_EQ(table.recordNumberAt(504), 8u);
    EXPECT_FALSE(table.recordNumberAt(505).has_value());
    EXPECT_FALSE(table.recordNumberAt(999).has_value());
}

// The raw copy is patched. The fixed copy only locates the $DATA attribute, whose run list offset
// is the word at 0x20 of the attribute.
TEST(NtfsMftRuns, SecondRunWithANegativeOneByteOffset) {
    PlainVolume volume;
    std::vector<std::byte> record0 = volume.raw(0);
    AttributeView data;
    const std::vector<std::byte> fixed = volume.record(0);
    ASSERT_TRUE(findAttribute(fixed, ntfs_attribute::Data, true, data));
    // The $MFT's run list, rewritten: 19 clusters at 64, then 8 clusters 16 clusters before that.
    std::size_t at = data.offset + le16(data.bytes, 0x20);
    for (std::byte b : bytesOf({0x11, 0x13, 0x40, 0x11, 0x08, 0xF0, 0x00}))
        record0[at++] = b;
    // The rewritten bytes must stay inside the attribute, or the patch would spill into whatever
    // follows it.
    ASSERT_LE(at, data.offset + data.length);
    const MftRunTable table = buildMftRunTable(record0, volume.params, {});
    ASSERT_EQ(table.runs().size(), 2u);
    const std::uint64_t spc = volume.params.SPC;
    EXPECT_EQ(table.runs()[0].startSector, volume.params.Cluster0Start + 64 * spc);
    EXPECT_EQ(table.runs()[0].sectorCount, 19 * spc);
    EXPECT_EQ(table.runs()[1].startSector, volume.params.Cluster0Start + 48 * spc);
    EXPECT_EQ(table.runs()[1].sectorCount, 8 * spc);
    // 19 * spc / 2 is the first record past run 0's sectors. With 8 sectors per cluster that is
    // 152 / 2 = record 76, which lands on the second run's first sector.
    EXPECT_EQ(table.RecordSector(19 * spc / 2), volume.params.Cluster0Start + 48 * spc);
    // Without the signature nothing is decoded.
    record0[0] = std::byte{'X'};
    EXPECT_TRUE(buildMftRunTable(record0, volume.params, {}).empty());
}

TEST(NtfsRecords, AttributeWalkStopsAtDamage) {
    PlainVolume volume;
    const std::vector<std::byte> good = volume.record(5);
    std::vector<std::uint32_t> types;
    // Returning true keeps the walk going. In the root record the first two attributes are
    // $STANDARD_INFORMATION (0x10) and $FILE_NAME (0x30).
    forEachAttribute(good, [&](const AttributeView& a) {
        types.push_back(a.type);
        return true;
    });
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[0], 0x10u);
    EXPECT_EQ(types[1], 0x30u);

    // The word at 0x14 of the record header holds the first attribute's offset.
    const std::size_t first = le16(good, 0x14);
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
        std::size_t width;
        int attributes; // -1: any number, as long as the walk ends
    };
    // width 2 patches the header word, and width 4 patches an attribute's type or length. An
    // offset of 1020 or 1023 leaves no room for an attribute header. A type of 0, a length of 0,
    // or a length past 1024 yields no attribute. A 4-byte length may yield some, but the walk must
    // end.
    const Case cases[] = {
        {"first attribute offset past the walk limit", 0x14, 1023, 2, 0},
        {"first attribute offset at the record's end", 0x14, 1020, 2, 0},
        {"type 0", first, 0, 4, 0},
        {"length 0", first + 4, 0, 4, 0},
        {"length past the record", first + 4, 1024, 4, 0},
        {"length of a few bytes", first + 4, 4, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::byte> record = good;
        for (std::size_t i = 0; i < c.width; ++i)
            record[c.offset + i] = static_cast<std::byte>(c.value >> (8 * i));
        std::size_t seen = 0;
        forEachAttribute(record, [&](const AttributeView&) {
            ++seen;
            return true;
        });
        if (c.attributes >= 0) {
            EXPECT_EQ(seen, static_cast<std::size_t>(c.attributes));
        }
        // Any attribute is at least a few bytes, so more than 1024 callbacks would mean the walk
        // never ended.
        EXPECT_LE(seen, 1024u);
    }
    // A record cut short never reads past its end.
    for (std::size_t size : {0u, 8u, 0x16u, 100u, 700u})
        forEachAttribute(ByteSpan(good).first(size),
                         [](const AttributeView& a) { return a.bytes.size() > 0; });
}

TEST(NtfsRecords, RootAndFileNamesDatesAndSizes) {
    PlainVolume volume;
    const std::vector<std::byte> root = volume.record(5);
    EXPECT_TRUE(parseMftRecordHeader(root).isDirectory());
    EXPECT_TRUE(parseMftRecordHeader(root).inUse());
    // The third argument asks for file names to be built. Directories get theirs either way, which
    // is why the root gets "." with itself (5) as parent.
    const FileNameHit dot = chooseRecordName(root, 5, false, {});
    ASSERT_TRUE(dot.found);
    EXPECT_EQ(dot.name, ".") << "directories always get their names";
    EXPECT_EQ(dot.parent, 5u);

    const std::vector<std::byte> mft = volume.record(0);
    const FileNameHit unnamed = chooseRecordName(mft, 0, false, {});
    ASSERT_TRUE(unnamed.found);
    EXPECT_EQ(unnamed.name, "") << "file names are built only when asked for";
    EXPECT_EQ(chooseRecordName(mft, 0, true, {}).name, "$MFT");
    // The creation time is in 100 ns units since 1601. 116444736000000000 is 1970-01-01 in those
    // units.
    EXPECT_GT(unnamed.created, 116444736000000000ull) << "after 1970";
    EXPECT_TRUE(findDataSize(mft).found);
    EXPECT_GT(DataSize(mft), 0u);
    EXPECT_EQ(DataSize(mft) % kMftRecordBytes, 0u) << "the $MFT holds whole records";
    EXPECT_FALSE(findDataSize(root).found) << "directories have no unnamed $DATA";
    EXPECT_EQ(DataSize(root), 0u);
}

TEST(NtfsRecords, NamespacesAreTriedWin32ThenBothThenDosThenPosix) {
    PlainVolume volume;
    const std::vector<std::byte> record = volume.record(0);
    AttributeView name;
    ASSERT_TRUE(findAttribute(record, ntfs_attribute::FileName, true, name));
    // Attribute offset, plus the value offset (word 0x14 of a resident attribute), plus 0x41 gives
    // the namespace byte of the $FILE_NAME value.
    const std::size_t namespaceByte = name.offset + le16(name.bytes, 0x14) + 0x41;
    // Namespaces 0 to 3 are POSIX, Win32, DOS, and Win32 plus DOS. Whichever one the only name
    // carries, chooseRecordName still returns it. FindFileName matches only the exact namespace it
    // is given.
    for (int nameSpace : {0, 1, 2, 3}) {
        SCOPED_TRACE(nameSpace);
        std::vector<std::byte> patched = record;
        patched[namespaceByte] = static_cast<std::byte>(nameSpace);
        EXPECT_EQ(chooseRecordName(patched, 0, true, {}).name, "$MFT");
        for (int other : {0, 1, 2, 3})
            EXPECT_EQ(FindFileName(patched, static_cast<std::uint8_t>(other), true).found,
                      other == nameSpace);
    }
    std::vector<std::byte> unknown = record;
    unknown[namespaceByte] = std::byte{7};
    EXPECT_FALSE(chooseRecordName(unknown, 0, true, {}).found);
    // A name longer than its value is not used.
    std::vector<std::byte> tooLong = record;
    // Byte 0x40 of the value is the name length in characters. 0xFF of them would run past the
    // value.
    tooLong[namespaceByte - 1] = std::byte{0xFF};
    EXPECT_FALSE(chooseRecordName(tooLong, 0, true, {}).found);
}

// Entries are 0x20 bytes long: type at 0, length at 4, and the file reference at 0x10, whose low
// 48 bits are the record number and whose top 16 bits are the sequence number.
TEST(NtfsRecords, AttributeListEntriesEndAtZeroTypeOrLength) {
    std::vector<std::byte> value(3 * 0x20, std::byte{0});
    const auto entry = [&](std::size_t at, std::uint32_t type, std::uint16_t length,
                           std::uint64_t reference) {
        for (std::size_t i = 0; i < 4; ++i)
            value[at + i] = static_cast<std::byte>(type >> (8 * i));
        put16(value, at + 4, length);
        for (std::size_t i = 0; i < 8; ++i)
            value[at + 0x10 + i] = static_cast<std::byte>(reference >> (8 * i));
    };
    entry(0, 0x30, 0x20, 0x0001000000000040ull);
    entry(0x20, 0x80, 0x20, 41);
    // This length of 0 ends the list, so the third entry is never returned.
    entry(0x40, 0x80, 0, 42);
    const auto entries = parseAttributeList(value);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].recordNumber(), 0x40u) << "the sequence number is not part of the record number";
    EXPECT_EQ(entries[1].recordNumber(), 41u);
    // Entry 2 now claims 0x400 bytes out of a 0x60-byte value. The list ends before it and keeps
    // only entry 1.
    entry(0x20, 0x80, 0x400, 41); // runs past the value
    EXPECT_EQ(parseAttributeList(value).size(), 1u);
}

// The arguments are the sequence number in the reference, the folder record's current sequence
// number, and whether that record is in use. An in-use folder names only an equal reference. A
// freed folder names only the reference exactly one behind it, with the wrap from 0xFFFF going to
// 1. A zero on either side skips the check.
TEST(ParentReference, NamesItsFolderWhileTheFolderRecordWasNotTakenAgain) {
    struct Case {
        std::uint16_t reference;
        std::uint16_t folder;
        bool inUse;
        bool names;
    } cases[] = {
        {5, 5, true, true},       // the folder as it was
        {1, 2, false, true},      // deleted after the name was written: its record freed once
        {0xFFFF, 1, false, true}, // the same across the wrap, which skips 0
        {1, 2, true, false},      // freed and taken by a new folder
        {1, 3, false, false},     // freed, taken, freed again
        {2, 1, true, false},      // a reference newer than the record
        {0, 7, true, true},       // nothing to check
        {3, 0, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReferenceNamesFolder(c.reference, c.folder, c.inUse), c.names)
            << c.reference << " " << c.folder << " " << c.inUse;

    // Only a folder the scan met holds references, and of several copies of one record any will do; the
    // root is the tree's Root whether or not its record was met.
    ParentReferences references;
    // Record 40 is met twice: once in use with sequence 3, once freed with sequence 2. holds(40,
    // 3) is satisfied by the first copy and holds(40, 1) by the second, since 2 is one past 1.
    references.addFolderRecord(40, 3, true);
    references.addFolderRecord(40, 2, false);
    EXPECT_TRUE(references.holds(40, 3));
    EXPECT_TRUE(references.holds(40, 1));
    EXPECT_FALSE(references.holds(40, 7));
    EXPECT_FALSE(references.holds(41, 1));
    EXPECT_TRUE(references.holds(kNtfsRootRecord, 5));
}

// Keys are "parent|sector|stream". The largest 32-bit parent and the largest 64-bit sector both
// round-trip.
TEST(NtfsItemKey, ParentAndSectorRoundTrip) {
    EXPECT_EQ(makeNtfsItemKey(5, 12345678901ull), "5|12345678901|");
    const auto key = parseNtfsItemKey("4294967295|18446744073709551615|");
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->parent, 4294967295u);
    EXPECT_EQ(key->sector, 18446744073709551615ull);
    EXPECT_EQ(key->stream, "");
    // A named data stream's row carries the stream after the second "|", whatever characters it holds.
    EXPECT_EQ(makeNtfsItemKey(5, 77, "Zone.Identifier"), "5|77|Zone.Identifier");
    const auto stream = parseNtfsItemKey("5|77|odd|name");
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream->sector, 77u);
    EXPECT_EQ(stream->stream, "odd|name");
    // These are rejected: missing fields, an empty parent, non-digit characters, a missing
    // trailing "|", and a parent one past the 32-bit range.
    for (const char* bad : {"", "5", "5|", "|7|", "5|7", "x|7|", "5|7x|", "4294967296|1|"})
        EXPECT_FALSE(parseNtfsItemKey(bad).has_value()) << bad;
}

// The raw $MFT extracts of the public test data: every record that carries "FILE" parses, every run list of
// a non-resident attribute covers exactly the clusters between its first and last VCN.
TEST(NtfsRecords, PublicMftExtractsParseConsistently) {
    for (const char* name : {"dfir_ntfs/deleted.mft", "dfir_ntfs/mapping_pairs_1.mft"}) {
        SCOPED_TRACE(name);
        auto path = sharedTestdata(name);
        if (!path)
            GTEST_SKIP() << "shared test data absent";
        // Only the first MiB is read. readFile shortens the buffer for a smaller extract, and the
        // loop stops at the last whole 1024-byte record.
        const std::vector<std::byte> mft = readFile(*path, 0, 1 << 20);
        std::size_t records = 0;
        std::size_t named = 0;
        std::size_t deletedNamed = 0;
        std::size_t runLists = 0;
        for (std::size_t at = 0; at + kMftRecordBytes <= mft.size(); at += kMftRecordBytes) {
            std::vector<std::byte> record(mft.begin() + at, mft.begin() + at + kMftRecordBytes);
            if (!hasFileSignature(record))
                continue;
            ++records;
            ApplyFixups(record, record.size());
            // The record number is the position divided by 1024, since each extract starts at
            // record 0.
            const FileNameHit hit = chooseRecordName(record, static_cast<std::uint32_t>(at / 1024), true, {});
            named += hit.found;
            deletedNamed += hit.found && !parseMftRecordHeader(record).inUse();
            forEachAttribute(record, [&](const AttributeView& a) {
                if (!a.nonResident)
                    return true;
                // 10000 is the run cap for DecodeRunList. Bytes 0x10 and 0x18 of a non-resident
                // attribute header hold its first and last VCN, read just below.
                const RunList list = DecodeRunList(a.runList(), 10000);
                EXPECT_FALSE(list.damaged) << "record " << at / 1024 << " type " << a.type;
                std::uint64_t clusters = 0;
                for (const ClusterRun& run : list.runs)
                    clusters += run.clusterCount;
                const std::uint64_t firstVcn = le64(a.bytes, 0x10);
                const std::uint64_t lastVcn = le64(a.bytes, 0x18);
                // The cluster total is compared only for attributes with a non-zero real size.
                if (a.realSize() > 0) {
                    EXPECT_EQ(clusters, lastVcn - firstVcn + 1) << "record " << at / 1024;
                }
                ++runLists;
                return true;
            });
        }
        EXPECT_GT(records, 30u);
        EXPECT_GT(named, 30u);
        EXPECT_GT(runLists, 10u);
        // Only the extract named "deleted" must yield a freed record that still has a name.
        if (std::string(name).find("deleted") != std::string::npos) {
            EXPECT_GT(deletedNamed, 0u);
        }
    }
}

} // namespace
} // namespace salvora::test
