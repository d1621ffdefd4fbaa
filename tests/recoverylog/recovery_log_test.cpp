// SPDX-License-Identifier: GPL-3.0-or-later
// Writing and loading recovery logs from hand-filled state: the layout field by field, the outline's TAB
// depths, the Deep tails, the medium checks with their questions, the hand-over between the two windows,
// and logs that end early or lie about their counts.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>

#include "fsrecovery/deep/deep_fat_volumes.h"
#include "log_world.h"
#include "recoverylog/medium_check.h"

namespace salvora {
namespace {

using test::describeTree;
using test::LogWorld;
using Status = LogLoadOutcome::Status;

// Fields are split by "||": model, capacity, sector count and disk number, as the drive-tree
// record and the moved-disk case below show. A log matches a disk only when the first three agree;
// the number may differ, and then the user is asked.
constexpr const char* kCardIdentity = "Card Reader SD||1.88 GB||3906250||1";

// The numbers agree with one another the way a FAT32 boot sector would give them. The volume
// starts at 8192 and reserves 32 sectors, so firstFAT = 8224. Adding SPF 3809 gives secondFAT =
// 12033, and another 3809 gives Cluster0Start = 15842. RootSec is 0 because FAT32 keeps no fixed
// root area.
VolumeParameters fatParameters() {
    VolumeParameters p;
    p.SPF = 3809;
    p.SPC = 8;
    p.RootSec = 0;
    p.RootStartSec = 2;
    p.ReserveSecStart = 32;
    p.Cluster0Start = 15842;
    p.firstFAT = 8224;
    p.secondFAT = 12033;
    return p;
}

// A Basic Search of a FAT32 logical drive that was read through its disk: Root, A/B/C below it and D.
void fillBasicFat32(LogWorld& w) {
    // Aggregate order: DriveKind, VolumeOnKnownDisk, model, DiskIdentity, disk number, VolumePath,
    // VolumeSectors, search name, drive start, driveEnd. Since VolumeOnKnownDisk is true, the
    // writer names the disk ("PHY" and the identity) rather than the E: path.
    w.log.origin = ScanOrigin{"Logical",   true,    "Card Reader SD", kCardIdentity, 1,
                              "\\\\.\\E:", 3897856, "Basic Search",   8192,          3897856};
    // These start and end sectors are the first pair of u64s in the header. The drive's own 8192
    // and 3897856 from the origin are the second pair.
    w.volumes.selectedVolume = SelectedVolume{"\\\\.\\PhysicalDrive1", FileSystemKind::FAT32, 8192, 3906048};
    // The computed record and the working record are written as two separate records. Filling both
    // with the same values means either order reads back as SPC 8 and Cluster0Start 15842.
    w.volumes.computedParameters = fatParameters();
    w.volumes.volumeParameters = fatParameters();
    w.volumes.partType = FileSystemKind::FAT32;
    // add() stamps each folder with date 0x4265 and time 0x7BCF. describeTree shows these in
    // decimal as 16997 and 31695.
    const TreeItem a = w.add(kNoTreeItem, "A", 3, 0);
    // B is marked deleted, so its record carries deleted = 1. Its parent number 3 is A's self.
    const TreeItem b = w.add(a, "B", 5, 3, true);
    w.add(b, "C", 7, 5, true);
    // D hangs directly under the top item. Written out, the outline steps back from C's three TABs
    // to one.
    w.add(kNoTreeItem, "D", 9, 0);
}

// A Deep Search of FAT structures that found two volumes: the drive's FAT32 one and a small FAT16 one.
void fillDeepFat(LogWorld& w) {
    // This is the Basic FAT32 state plus two text rows for the Deep volume table, one per volume
    // found. FolderCount is written only after these rows.
    fillBasicFat32(w);
    // Columns follow the parameter order: start, SPF, SPC, RootSec, RootStartSec, reserved,
    // Cluster0Start, firstFAT, secondFAT, then two more, with the type in column 10. This row
    // repeats fatParameters() as text.
    w.tables.VolumeParamTable.appendRow(
        {"8192", "3809", "8", "0", "2", "32", "15842", "8224", "12033", "3897856", "FAT32", "3906048"});
    // A second, smaller volume. Its Cluster0Start of 20 in column 6 and type "FAT16" in column 10
    // are what the later LoadVolumeRow(2) checks.
    w.tables.VolumeParamTable.appendRow(
        {"9000", "1", "1", "32", "10", "1", "20", "2", "3", "100", "FAT16", "9100"});
}

void fillDeepNtfs(LogWorld& w) {
    // DriveKind "part" with VolumeOnKnownDisk false still gives the disk form in a Deep log
    // ("PHY"). The empty path and zero sectors are never written here.
    w.log.origin =
        ScanOrigin{"part", false, "Card Reader SD", kCardIdentity, 1, "", 0, "Deep Search", 2048, 3906250};
    w.volumes.selectedVolume = SelectedVolume{"\\\\.\\PhysicalDrive1", FileSystemKind::NTFS, 2048, 3906249};
    w.volumes.partType = FileSystemKind::NTFS;
    w.volumes.volumeParameters.SPC = 8;
    // The MFT starts 32768 sectors into a volume that begins at sector 2048. The medium check
    // refuses a start past the card's end.
    w.volumes.volumeParameters.MftStartSector = 2048 + 32768;
    // Two sectors per MFT record. A value of 3 is one the loader refuses as no boot sector could
    // give it.
    w.volumes.volumeParameters.SectorsPerMftRecord = 2;
    // Written only for FAT: an NTFS log has no parameter rows even when the table holds some.
    w.tables.VolumeParamTable.appendRow({"2048", "1", "2", "3", "4", "5", "6", "7", "8", "9", "NTFS", "10"});
    // In a Deep log, cluster0Start is written as an extra u64 after each folder record. A value of
    // 2048 ties both folders to this volume.
    const TreeItem docs = w.add(kNoTreeItem, "Docs", 64, 5, false, 2048);
    w.add(docs, "Old", 65, 64, true, 2048);
    // Each row has six text cells, written as six strings in column order after a u64 row count
    // that follows the terminator.
    w.tables.NtfsItemTable.appendRow({"35000|64", "a.txt", "5", "0", "", "FILE"});
    w.tables.NtfsItemTable.appendRow({"35002|65", "b.txt", "7", "0", "", "FILE"});
    // The drive table follows the item rows: a u32 0, then a u32 row count, then six strings for
    // each row.
    w.tables.DriveTable.appendRow({"E:", "1", "2048", "3906249", "0", "3906250"});
}

// If the bytes run out, the decoder returns "" for each remaining string and fails. A short log
// therefore shows up as a mismatched comparison and not as a crash.
std::vector<std::string> readStrings(LogDecoder& in, std::size_t count) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(in.string());
    return values;
}

// Reads the twelve parameter fields and returns SPC and Cluster0Start, enough to see the order is right.
std::pair<std::uint32_t, std::uint64_t> readParameterRecord(LogDecoder& in) {
    in.u32();
    const std::uint32_t spc = in.u32();
    in.u32();
    in.u32();
    in.u32();
    const std::uint64_t cluster0 = in.u64();
    in.u32();
    in.u32();
    in.u64();
    in.u64();
    in.u32();
    in.u32();
    return {spc, cluster0};
}

TEST(RecoveryLogWriter, BasicFat32DriveReadThroughItsDiskGivesTheDiskFormAndEndsAtTheTerminator) {
    LogWorld w;
    fillBasicFat32(w);
    const std::vector<std::byte> log = w.encode(SearchMode::Basic);
    MemoryLogInput input(log);
    LogDecoder in(input);
    // The header begins with three strings: DriveKind, the format magic and the model. A reader
    // that starts mid-field would see a different string here.
    EXPECT_EQ(readStrings(in, 3),
              (std::vector<std::string>{"Logical", "QuillwortWIN7SR2013", "Card Reader SD"}));
    // StoredMode is 1 for Basic and 2 for Deep, as the NTFS Deep log shows. The loader compares it
    // with the window's mode.
    EXPECT_EQ(in.u32(), 1u);
    EXPECT_EQ(readStrings(in, 2), (std::vector<std::string>{"PHY", kCardIdentity}));
    // These two u16s and the u32 are checked only for the values this state writes.
    EXPECT_EQ(in.u16(), 1);
    EXPECT_EQ(in.u16(), 1);
    EXPECT_EQ(in.u32(), 0u);
    EXPECT_EQ(readStrings(in, 2), (std::vector<std::string>{"FAT32", "Basic Search"}));
    // First the selected volume's start and end (8192, 3906048), then the drive's start and end
    // from the origin (8192, 3897856).
    EXPECT_EQ(in.u64(), 8192u);
    EXPECT_EQ(in.u64(), 3906048u);
    EXPECT_EQ(in.u64(), 8192u);
    EXPECT_EQ(in.u64(), 3897856u);
    EXPECT_EQ(readParameterRecord(in), std::make_pair(8u, std::uint64_t{15842}));
    EXPECT_EQ(readParameterRecord(in), std::make_pair(8u, std::uint64_t{15842}));
    // The stored partition type follows the two parameter records as a string.
    EXPECT_EQ(in.string(), "FAT32");
    // No parameter rows in a Basic log: FolderCount follows at once.
    EXPECT_EQ(in.u64(), 4u);
    struct Entry {
        std::string line;
        std::string name;
        std::uint32_t self, parent, deleted;
    };
    // The top item is always the untabbed "Root" line with name "Root_Item" and an all-zero
    // record. Each deeper item carries one TAB per level, so C under B under A has three.
    const std::vector<Entry> outline = {{"Root", "Root_Item", 0, 0, 0},
                                        {"\tA", "A", 3, 0, 0},
                                        {"\t\tB", "B", 5, 3, 1},
                                        {"\t\t\tC", "C", 7, 5, 1},
                                        {"\tD", "D", 9, 0, 0}};
    for (const Entry& entry : outline) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(in.line(), entry.line);
        EXPECT_EQ(in.string(), entry.name);
        EXPECT_EQ(in.u32(), entry.self);
        EXPECT_EQ(in.u32(), entry.parent);
        // Only real folders carry add()'s date and time. The top item's placeholder has zeros,
        // which is why the expectation depends on self.
        EXPECT_EQ(in.u64(), entry.self ? 0x4265u : 0u);
        EXPECT_EQ(in.u64(), entry.self ? 0x7BCFu : 0u);
        EXPECT_EQ(in.u32(), entry.deleted);
    }
    // The terminator is a line like the outline entries, so the loader's line reader ends the
    // outline when it sees it.
    EXPECT_EQ(in.line(), std::string(kRecoveryLogTerminator));
    EXPECT_TRUE(in.ok());
    EXPECT_TRUE(in.atEnd()) << "nothing follows the terminator in a FAT log";
}

TEST(RecoveryLogWriter, AVolumeReadThroughItsOwnPathGivesTheVolumeForm) {
    LogWorld w;
    fillBasicFat32(w);
    // With the volume not tied to a known disk, the header names the volume: "LOG", its path, and
    // its sector count as a u64.
    w.log.origin.VolumeOnKnownDisk = false;
    const std::vector<std::byte> log = w.encode(SearchMode::Basic);
    MemoryLogInput input(log);
    LogDecoder in(input);
    readStrings(in, 3);
    in.u32();
    EXPECT_EQ(readStrings(in, 2), (std::vector<std::string>{"LOG", "\\\\.\\E:"}));
    // This is VolumeSectors from the origin (3897856), the number the volume medium check compares
    // against each attached volume.
    EXPECT_EQ(in.u64(), 3897856u);
    // Deep Search treats a volume found inside a logical drive the same way; Basic Search writes the disk
    // form for every kind but "Logical".
    w.log.origin.DriveKind = "Recognised";
    // The same origin with kind "Recognised" gives the volume form in Deep mode but the disk form
    // in Basic mode. So the form depends on both the kind and the mode.
    for (const auto& [mode, tag] :
         {std::pair{SearchMode::Deep, "LOG"}, std::pair{SearchMode::Basic, "PHY"}}) {
        const std::vector<std::byte> other = w.encode(mode);
        MemoryLogInput otherInput(other);
        LogDecoder otherIn(otherInput);
        readStrings(otherIn, 3);
        otherIn.u32();
        EXPECT_EQ(otherIn.string(), tag);
    }
}

TEST(RecoveryLogWriter, AnOutlineOfTheTopItemOnly) {
    LogWorld w;
    fillBasicFat32(w);
    // reset() empties the tree, and ensureRoot() puts back only the top item. FolderCount becomes
    // 0, which is the smallest outline the writer can produce.
    w.folders.reset();
    w.folders.tree.ensureRoot();
    const std::vector<std::byte> log = w.encode(SearchMode::Basic);

    // FolderCount 0, the top entry with its placeholder record, the terminator, and the end.
    std::vector<std::byte> tail(8, std::byte{0});
    auto append = [&](const std::vector<std::byte>& more) {
        tail.insert(tail.end(), more.begin(), more.end());
    };
    append(encodeLogLine("Root"));
    append(encodeLogString("Root_Item"));
    append(std::vector<std::byte>(4 + 4 + 8 + 8 + 4, std::byte{0}));
    append(encodeLogLine(kRecoveryLogTerminator));
    ASSERT_GE(log.size(), tail.size());
    // The hand-built tail is compared against the end of the log. This pins both the placeholder
    // record's size and that nothing follows the terminator.
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), log.end() - static_cast<std::ptrdiff_t>(tail.size())));

    LogWorld loaded;
    // The loaded side needs the card's identity among the attached disks. Otherwise the disk check
    // would stop the load before the outline.
    loaded.driveList.AttachedDiskIdentities = {kCardIdentity};
    EXPECT_EQ(loaded.load(SearchMode::Basic, log).status, Status::Loaded);
    EXPECT_EQ(describeTree(loaded.folders), "Root\n");
    EXPECT_EQ(loaded.prompter.informed(), std::vector<std::string>{kLogLoadedMessage});
}

TEST(RecoveryLogWriter, DeepNtfsLogCarriesWideRecordsAndTheFileRecordTail) {
    LogWorld w;
    fillDeepNtfs(w);
    const std::vector<std::byte> log = w.encode(SearchMode::Deep);
    MemoryLogInput input(log);
    LogDecoder in(input);
    // Only the first header string is checked here. The Deep log's StoredMode comes next as 2.
    EXPECT_EQ(readStrings(in, 3)[0], "part");
    EXPECT_EQ(in.u32(), 2u);
    EXPECT_EQ(in.string(), "PHY");
    in.string();
    in.u16();
    in.u16();
    in.u32();
    EXPECT_EQ(readStrings(in, 2), (std::vector<std::string>{"NTFS", "Deep Search"}));
    for (int i = 0; i < 4; ++i)
        in.u64();
    readParameterRecord(in);
    readParameterRecord(in);
    EXPECT_EQ(in.string(), "NTFS");
    // The NTFS table row added by fillDeepNtfs is not written, so FolderCount comes straight after
    // the type string.
    EXPECT_EQ(in.u64(), 2u) << "FolderCount right after the type: no parameter rows for NTFS";
    EXPECT_EQ(in.line(), "Root");
    in.string();
    for (int i = 0; i < 2; ++i)
        in.u32();
    in.u64();
    in.u64();
    in.u32();
    // In a Deep log even the top item's placeholder carries the extra cluster0Start u64, as zero.
    // This keeps every record the same width.
    EXPECT_EQ(in.u64(), 0u) << "the placeholder's extra field";
    for (const auto& [line, c0] : {std::pair{"\tDocs", 2048u}, std::pair{"\t\tOld", 2048u}}) {
        EXPECT_EQ(in.line(), line);
        in.string();
        in.u32();
        in.u32();
        in.u64();
        in.u64();
        in.u32();
        EXPECT_EQ(in.u64(), c0);
    }
    EXPECT_EQ(in.line(), std::string(kRecoveryLogTerminator));
    // After the terminator comes the NTFS item count (2), then each row's six strings. A Basic or
    // FAT log ends at the terminator instead.
    EXPECT_EQ(in.u64(), 2u);
    EXPECT_EQ(readStrings(in, 6), (std::vector<std::string>{"35000|64", "a.txt", "5", "0", "", "FILE"}));
    readStrings(in, 6);
    // This u32 0 sits between the item rows and the drive-table count of 1.
    EXPECT_EQ(in.u32(), 0u);
    EXPECT_EQ(in.u32(), 1u);
    EXPECT_EQ(readStrings(in, 6), (std::vector<std::string>{"E:", "1", "2048", "3906249", "0", "3906250"}));
    EXPECT_TRUE(in.ok());
    EXPECT_TRUE(in.atEnd());
}

TEST(RecoveryLogWriter, ItemTextsCannotBreakTheOutline) {
    // A damaged entry's name may hold TAB, CR or LF; the line must not change depth or end early, and the
    // name comes back unchanged from the record.
    LogWorld w;
    fillBasicFat32(w);
    w.folders.reset();
    // The name holds a TAB, a CR and an LF. If any of these reached the outline line, the item
    // would be read at the wrong depth or split in two. Z under it shows that the depth still
    // holds.
    const TreeItem odd = w.add(kNoTreeItem, "\tX\r\nY", 11, 0);
    w.add(odd, "Z", 12, 11);
    LogWorld loaded;
    loaded.driveList.AttachedDiskIdentities = {kCardIdentity};
    EXPECT_EQ(loaded.load(SearchMode::Basic, w.encode(SearchMode::Basic)).status, Status::Loaded);
    // Comparing descriptions shows that the name came back from the record unchanged and that Z
    // stayed a child of the odd item.
    EXPECT_EQ(describeTree(loaded.folders), describeTree(w.folders));
}

TEST(RecoveryLogRoundTrip, BasicLogRebuildsTheSameState) {
    LogWorld w;
    fillBasicFat32(w);
    LogWorld loaded;
    loaded.log.origin.DriveKind = "kept";
    // The card's identity is listed second, so a match must come from comparing identities and not
    // from list position.
    loaded.driveList.AttachedDiskIdentities = {"Other||1 GB||2000||0", kCardIdentity};
    const LogLoadOutcome outcome = loaded.load(SearchMode::Basic, w.encode(SearchMode::Basic));
    EXPECT_EQ(outcome.status, Status::Loaded);
    EXPECT_EQ(describeTree(loaded.folders), describeTree(w.folders));
    EXPECT_EQ(loaded.folders.FolderCount, 4u);
    // The log used the disk form for disk 1, so the loader opens the physical drive and not the E:
    // volume.
    EXPECT_EQ(loaded.CurrentDevicePath, "\\\\.\\PhysicalDrive1");
    EXPECT_EQ(loaded.volumes.CurrentDisk, 1);
    EXPECT_EQ(loaded.volumes.selectedVolume.fileSystem, FileSystemKind::FAT32);
    EXPECT_EQ(loaded.volumes.selectedVolume.start, 8192u);
    EXPECT_EQ(loaded.volumes.selectedVolume.end, 3906048u);
    EXPECT_EQ(loaded.volumes.volumeParameters.Cluster0Start, 15842u);
    EXPECT_EQ(loaded.volumes.computedParameters.secondFAT, 12033u);
    EXPECT_EQ(loaded.volumes.partType, FileSystemKind::FAT32);
    EXPECT_EQ(loaded.log.origin.DriveKind, "Logical");
    EXPECT_EQ(loaded.log.origin.driveEnd, 3897856u);
    // driveSizeBytes is driveEnd times 512: 3897856 × 512 = 1,995,702,272.
    EXPECT_EQ(loaded.log.driveSizeBytes, 3897856ull * 512);
    EXPECT_TRUE(loaded.log.logLoaded);
    EXPECT_TRUE(loaded.prompter.questions().empty());
    EXPECT_EQ(loaded.prompter.informed(), std::vector<std::string>{kLogLoadedMessage});
    // Written again from the loaded state, the log is the same bytes.
    EXPECT_EQ(loaded.encode(SearchMode::Basic), w.encode(SearchMode::Basic));
}

TEST(RecoveryLogRoundTrip, DeepLogsRestoreTheirTables) {
    LogWorld ntfs;
    fillDeepNtfs(ntfs);
    LogWorld loaded;
    loaded.driveList.AttachedDiskIdentities = {kCardIdentity};
    EXPECT_EQ(loaded.load(SearchMode::Deep, ntfs.encode(SearchMode::Deep)).status, Status::Loaded);
    EXPECT_EQ(describeTree(loaded.folders), describeTree(ntfs.folders));
    EXPECT_EQ(loaded.tables.NtfsItemTable.rowCount(), 2u);
    EXPECT_EQ(loaded.tables.NtfsItemTable.cell(1, 0), "35002|65");
    EXPECT_EQ(loaded.tables.DriveTable.cell(0, 5), "3906250");
    // The NTFS source table held one volume row, but an NTFS log carries none. The loaded table
    // therefore stays empty.
    EXPECT_EQ(loaded.tables.VolumeParamTable.rowCount(), 0u);
    // A Deep NTFS load marks the volume as having file records, because the log carried an item
    // table.
    EXPECT_TRUE(loaded.log.volumeHasFileRecords);

    LogWorld fat;
    fillDeepFat(fat);
    LogWorld loadedFat;
    loadedFat.driveList.AttachedDiskIdentities = {kCardIdentity};
    EXPECT_EQ(loadedFat.load(SearchMode::Deep, fat.encode(SearchMode::Deep)).status, Status::Loaded);
    EXPECT_EQ(loadedFat.tables.VolumeParamTable.rowCount(), 2u);
    EXPECT_EQ(loadedFat.tables.VolumeParamTable.cell(1, 10), "FAT16");
    // VolumeCount follows the two parameter rows read from the FAT log.
    EXPECT_EQ(loadedFat.deep.VolumeCount, 2u);
    EXPECT_EQ(describeTree(loadedFat.folders), describeTree(fat.folders));
}

TEST(RecoveryLogRoundTrip, ADeepFatLogLoadedAfterAnNtfsSearchListsEachOfItsVolumes) {
    LogWorld fat;
    fillDeepFat(fat);
    LogWorld loaded;
    loaded.driveList.AttachedDiskIdentities = {kCardIdentity};
    // The window's last run searched for NTFS records; the log it then loads is of FAT volumes.
    loaded.deep.fileSystem = FileSystemKind::NTFS;
    ASSERT_EQ(loaded.load(SearchMode::Deep, fat.encode(SearchMode::Deep)).status, Status::Loaded);
    deep::DeepFatVolumes volumes(loaded.tables, loaded.volumes, loaded.deep);
    // Row 2 is the FAT16 volume appended second, so selecting it moves its type and Cluster0Start
    // (20) into the volume state.
    volumes.LoadVolumeRow(2);
    EXPECT_EQ(loaded.volumes.partType, FileSystemKind::FAT16);
    EXPECT_EQ(loaded.volumes.volumeParameters.Cluster0Start, 20u);
}

// ---- the medium checks ----------------------------------------------------------------------------------

TEST(RecoveryLogMedium, AVolumeUnderAnotherLetterIsOfferedAndFollowedAfterYes) {
    LogWorld w;
    fillBasicFat32(w);
    // Writing the volume form, with path E: and 3906250 sectors, makes the loader look among
    // attached volumes, given as "path|sectors".
    w.log.origin.VolumeOnKnownDisk = false;
    w.log.origin.VolumePath = "\\\\.\\E:";
    w.log.origin.VolumeSectors = 3906250;
    const std::vector<std::byte> log = w.encode(SearchMode::Basic);
    // D: has the wrong size. F: and G: both have the right size, and F:, listed first, is the one
    // offered in the question.
    const std::vector<std::string> entries = {"\\\\.\\D:|100", "\\\\.\\F:|3906250", "\\\\.\\G:|3906250"};

    LogWorld yes;
    yes.driveList.AttachedVolumeEntries = entries;
    EXPECT_EQ(yes.load(SearchMode::Basic, log).status, Status::Loaded);
    EXPECT_EQ(yes.prompter.questions(),
              std::vector<std::string>{"Original Media connection order on Drive letter '\\\\.\\E:' has been "
                                       "replaced with media of drive letter '\\\\.\\F:' since you saved the "
                                       "selected recovery Log.\n\nDo you want to continue?"});
    EXPECT_EQ(yes.CurrentDevicePath, "\\\\.\\F:");

    LogWorld no;
    no.driveList.AttachedVolumeEntries = entries;
    no.log.origin.DriveKind = "kept";
    no.log.pendingLogPath = "/somewhere/card.SLV";
    // Answering No returns MoveDeclined without any message. The origin, the empty tree and the
    // "kept" kind show that nothing from the log was applied. Only pendingLogPath is cleared.
    no.prompter.answer({false});
    EXPECT_EQ(no.load(SearchMode::Basic, log).status, Status::MoveDeclined);
    EXPECT_TRUE(no.prompter.informed().empty());
    EXPECT_EQ(no.log.origin.DriveKind, "kept");
    EXPECT_TRUE(no.log.pendingLogPath.empty());
    EXPECT_EQ(describeTree(no.folders), "");

    LogWorld exact;
    // The original path with the original size is found without asking, and the device path stays
    // E:.
    exact.driveList.AttachedVolumeEntries = {"\\\\.\\E:|3906250"};
    EXPECT_EQ(exact.load(SearchMode::Basic, log).status, Status::Loaded);
    EXPECT_TRUE(exact.prompter.questions().empty());
    EXPECT_EQ(exact.CurrentDevicePath, "\\\\.\\E:");

    LogWorld gone;
    // A size one sector short at the original path does not count as the medium, and nothing else
    // is listed. The load ends with the moved-media message.
    gone.driveList.AttachedVolumeEntries = {"\\\\.\\E:|3906249"};
    EXPECT_EQ(gone.load(SearchMode::Basic, log).status, Status::MediumMissing);
    EXPECT_EQ(gone.prompter.informed(), std::vector<std::string>{kOriginalMediaMoved});
}

TEST(RecoveryLogMedium, ADiskUnderAnotherNumberIsOfferedAndReadFromAfterYes) {
    LogWorld w;
    fillBasicFat32(w);
    const std::vector<std::byte> log = w.encode(SearchMode::Basic);

    LogWorld moved;
    // Model, capacity and sectors match but the disk number is 3. After the Yes answer, the device
    // path, CurrentDisk and the stored identity all move to disk 3.
    moved.driveList.AttachedDiskIdentities = {"Other||1 GB||2000||0", "Card Reader SD||1.88 GB||3906250||3"};
    EXPECT_EQ(moved.load(SearchMode::Basic, log).status, Status::Loaded);
    EXPECT_EQ(moved.prompter.questions(),
              std::vector<std::string>{"Original Media connection order on Disk number '1' has been replaced "
                                       "with media of disk number '3' since you saved the selected recovery "
                                       "Log.\n\nDo you want to continue?"});
    EXPECT_EQ(moved.CurrentDevicePath, "\\\\.\\PhysicalDrive3");
    EXPECT_EQ(moved.volumes.CurrentDisk, 3);
    EXPECT_EQ(moved.log.origin.DiskIdentity, "Card Reader SD||1.88 GB||3906250||3");

    LogWorld gone;
    // The same model and number but one sector more (3906251) is treated as another medium.
    gone.driveList.AttachedDiskIdentities = {"Card Reader SD||1.88 GB||3906251||1"};
    EXPECT_EQ(gone.load(SearchMode::Basic, log).status, Status::MediumMissing);
    EXPECT_EQ(gone.prompter.informed(), std::vector<std::string>{kOriginalMediaMoved});

    // Blanks around either identity do not matter.
    EXPECT_EQ(
        CheckDiskPresent(std::string(" ") + kCardIdentity + " ", {std::string(kCardIdentity) + "  "}).outcome,
        MediumCheck::Outcome::Present);
}

TEST(RecoveryLogMedium, ADiskWithoutPartitionsIsFoundThroughTheDriveTree) {
    // A whole-disk scan of a card whose table was wiped: the listing keeps such a disk out of
    // AttachedDiskIdentities, and only the drive tree's record of it tells it is there.
    LogWorld w;
    fillBasicFat32(w);
    // "Hard Disk" with the disk form makes the loader look for the disk by identity, which a
    // partitionless card never lists.
    w.log.origin.DriveKind = "Hard Disk";
    const std::vector<std::byte> log = w.encode(SearchMode::Deep);

    DriveTree tree;
    // Only the node's record matters: its model, capacity, sectors and number make up the same
    // identity as kCardIdentity.
    const NodeId node = tree.addNode("Removable Media (Disk1 - 1.88 GB)", 3, kNoNode);
    DiskRecord record;
    record.model = "Card Reader SD";
    record.capacity = "1.88 GB";
    record.sectors = "3906250";
    record.diskNumber = "1";
    tree.setRecord(node, record);

    for (const bool withTree : {false, true}) {
        SCOPED_TRACE(withTree);
        LogWorld loaded;
        // The partitionless entry points at the tree node. Without the tree (null driveTree) there
        // is nothing to read the identity from, so the medium is reported missing.
        loaded.driveList.PartitionlessDisks.push_back(PartitionlessDisk{0, 255, 63, node, 3906250, ""});
        RecoveryLogLoadContext context = loaded.loadContext(SearchMode::Deep);
        context.driveTree = withTree ? &tree : nullptr;
        MemoryLogInput input(log);
        EXPECT_EQ(LoadRecoveryLogFrom(context, input).status,
                  withTree ? Status::Loaded : Status::MediumMissing);
    }
}

// ---- header and hand-over ---------------------------------------------------------------------------------

std::string writeTemp(const std::string& name, const std::vector<std::byte>& bytes) {
    // The stream closes when the function returns, so the bytes are on disk before the path is
    // used.
    const std::string path = ::testing::TempDir() + "/" + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(RecoveryLogHeader, AMagicWrongInItsLastCharacterIsRefusedBeforeAnyMediumCheck) {
    LogWorld w;
    fillBasicFat32(w);
    std::vector<std::byte> log = w.encode(SearchMode::Basic);
    // The magic's last code unit "3" sits right before the third string's mark.
    const std::vector<std::byte> magic = encodeLogString(kRecoveryLogMagic);
    // Each UTF-16LE code unit is a character followed by a zero byte. The magic's last character
    // therefore sits two bytes before the end of its encoded string.
    auto at = std::search(log.begin(), log.end(), magic.begin(), magic.end());
    ASSERT_NE(at, log.end());
    *(at + static_cast<std::ptrdiff_t>(magic.size()) - 2) = std::byte{'4'};

    // No disks are attached and the kind is "kept". A refusal at the header leaves the kind
    // unchanged and asks no question, which shows it comes before any medium check.
    LogWorld loaded;
    loaded.log.origin.DriveKind = "kept";
    EXPECT_EQ(loaded.load(SearchMode::Basic, log).status, Status::InvalidLog);
    EXPECT_EQ(loaded.prompter.informed(), std::vector<std::string>{kLogInvalidMessage});
    EXPECT_TRUE(loaded.prompter.questions().empty());
    EXPECT_EQ(loaded.log.origin.DriveKind, "kept");
}

TEST(RecoveryLogHeader, ADeepLogInTheBasicWindowIsHandedOverAfterYes) {
    LogWorld w;
    fillDeepNtfs(w);
    // The hand-over goes through a real file, because the Deep window must later reopen the same
    // path from pendingLogPath.
    const std::string path = writeTemp("deep.SLV", w.encode(SearchMode::Deep));

    LogWorld session;
    session.driveList.AttachedDiskIdentities = {kCardIdentity};
    RecoveryLogLoadContext basic = session.loadContext(SearchMode::Basic);
    // In the Basic window a Deep log asks one question. After Yes it returns OtherMode, stores the
    // path as pending, and sets modeSwitchMark for the other window.
    const LogLoadOutcome handed = LoadRecoveryLog(basic, path);
    EXPECT_EQ(handed.status, Status::OtherMode);
    EXPECT_EQ(handed.mode, SearchMode::Deep);
    EXPECT_EQ(session.prompter.questions(), std::vector<std::string>{kSwitchToDeepQuestion});
    EXPECT_EQ(session.log.pendingLogPath, path);
    EXPECT_TRUE(session.log.modeSwitchMark);

    // The Deep window opens and loads the pending log without being given a path.
    RecoveryLogLoadContext deep = session.loadContext(SearchMode::Deep);
    // An empty path makes the loader use the pending one. A successful load clears both the mark
    // and the path, so the hand-over happens only once.
    const LogLoadOutcome loaded = LoadRecoveryLog(deep, "");
    EXPECT_EQ(loaded.status, Status::Loaded);
    EXPECT_TRUE(loaded.fromPendingPath);
    EXPECT_FALSE(session.log.modeSwitchMark);
    EXPECT_TRUE(session.log.pendingLogPath.empty()); // a later Load Log asks for its file again
    EXPECT_EQ(describeTree(session.folders), describeTree(w.folders));

    // No: the Basic window stays, says nothing more, and the pending path stays.
    LogWorld stays;
    // The path is pending without a mark. Answering No to the switch question ends with
    // SwitchDeclined and leaves the path in place.
    stays.log.pendingLogPath = path;
    stays.prompter.answer({false});
    RecoveryLogLoadContext again = stays.loadContext(SearchMode::Basic);
    EXPECT_EQ(LoadRecoveryLog(again, "").status, Status::SwitchDeclined);
    EXPECT_TRUE(stays.prompter.informed().empty());
    EXPECT_EQ(stays.log.pendingLogPath, path);

    // A Basic log in the Deep window asks the other question.
    LogWorld basicLog;
    fillBasicFat32(basicLog);
    LogWorld deepWindow;
    deepWindow.prompter.answer({false});
    // A Basic log read in a Deep window triggers the opposite switch question. Answering No
    // declines it there too.
    EXPECT_EQ(deepWindow.load(SearchMode::Deep, basicLog.encode(SearchMode::Basic)).status,
              Status::SwitchDeclined);
    EXPECT_EQ(deepWindow.prompter.questions(), std::vector<std::string>{kSwitchToBasicQuestion});
}

TEST(RecoveryLogHeader, AStoredModeOtherThanBasicOrDeepIsAMovedMedium) {
    LogWorld w;
    fillBasicFat32(w);
    std::vector<std::byte> log = w.encode(SearchMode::Basic);
    // StoredMode follows the three header strings.
    std::size_t offset = encodeLogString("Logical").size() + encodeLogString(kRecoveryLogMagic).size() +
                         encodeLogString("Card Reader SD").size();
    // In little-endian order, this byte is StoredMode's lowest byte, so the mode becomes 7. The
    // loader treats a mode that is neither 1 nor 2 as a moved medium, not as a bad header.
    log[offset] = std::byte{7};
    LogWorld loaded;
    EXPECT_EQ(loaded.load(SearchMode::Basic, log).status, Status::MediumMissing);
    EXPECT_EQ(loaded.prompter.informed(), std::vector<std::string>{kOriginalMediaMoved});
}

TEST(RecoveryLogHeader, AFileThatCannotBeOpenedEndsSilently) {
    LogWorld w;
    // The pending path names a file that does not exist. The load reports NotOpened and records
    // that the pending path was used, without informing the user.
    w.log.pendingLogPath = ::testing::TempDir() + "/no-such-log.SLV";
    RecoveryLogLoadContext context = w.loadContext(SearchMode::Basic);
    const LogLoadOutcome outcome = LoadRecoveryLog(context, "");
    EXPECT_EQ(outcome.status, Status::NotOpened);
    EXPECT_TRUE(outcome.fromPendingPath);
    EXPECT_TRUE(w.prompter.informed().empty());
}

// ---- damaged and hostile logs -----------------------------------------------------------------------------

TEST(RecoveryLogDamage, ALogCutInsideTheOutlineKeepsTheFoldersReadSoFar) {
    LogWorld w;
    fillBasicFat32(w);
    const std::vector<std::byte> log = w.encode(SearchMode::Basic);
    // Cut in the middle of C's record: A and B were read.
    const std::vector<std::byte> line = encodeLogLine("\t\t\tC");
    auto at = std::search(log.begin(), log.end(), line.begin(), line.end());
    ASSERT_NE(at, log.end());
    // C's record starts with its name string: a three-byte mark, a count byte, then 'C' and a
    // zero. Keeping only five bytes past the line cuts inside that string, after A and B are
    // complete.
    const std::vector<std::byte> cut(log.begin(), at + static_cast<std::ptrdiff_t>(line.size()) + 5);

    LogWorld loaded;
    loaded.driveList.AttachedDiskIdentities = {kCardIdentity};
    EXPECT_EQ(loaded.load(SearchMode::Basic, cut).status, Status::Corrupt);
    EXPECT_EQ(loaded.prompter.informed(), std::vector<std::string>{kLogCorruptMessage});
    EXPECT_EQ(describeTree(loaded.folders), "Root\n"
                                            "  A self=3 parent=0 date=16997 time=31695 c0=0\n"
                                            "    B self=5 parent=3 date=16997 time=31695 deleted c0=0\n");
    // Header fields applied before the damage stay. Only logLoaded reports that the load did not
    // finish.
    EXPECT_EQ(loaded.volumes.partType, FileSystemKind::FAT32) << "the fields read before the damage stay";
    EXPECT_FALSE(loaded.log.logLoaded);
}

TEST(RecoveryLogDamage, EveryTruncationEndsInAMessageNeverASuccess) {
    for (SearchMode mode : {SearchMode::Basic, SearchMode::Deep}) {
        LogWorld w;
        fillDeepNtfs(w);
        const std::vector<std::byte> log = w.encode(mode);
        // Every proper prefix of both the Basic and the Deep encoding is tried, from the empty one
        // up to one byte short. Each must give exactly one message, either Corrupt or InvalidLog.
        for (std::size_t length = 0; length < log.size(); ++length) {
            SCOPED_TRACE(length);
            LogWorld loaded;
            loaded.driveList.AttachedDiskIdentities = {kCardIdentity};
            const std::vector<std::byte> cut(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(length));
            const Status status = loaded.load(mode, cut).status;
            EXPECT_TRUE(status == Status::Corrupt || status == Status::InvalidLog);
            EXPECT_EQ(loaded.prompter.informed().size(), 1u);
        }
    }
}

TEST(RecoveryLogDamage, CountsThatClaimMoreThanTheFileHoldsEndQuickly) {
    LogWorld w;
    fillDeepNtfs(w);
    // With both tables empty, the log ends in sixteen bytes: u64 0, u32 0, u32 0. The row count M
    // therefore starts sixteen bytes from the end.
    w.tables.NtfsItemTable.clear();
    w.tables.DriveTable.clear();
    std::vector<std::byte> log = w.encode(SearchMode::Deep);
    // The tail is u64 M = 0, u32 0, u32 K = 0: make M claim 2^64 - 1 rows.
    const std::size_t mAt = log.size() - 16;
    std::fill(log.begin() + static_cast<std::ptrdiff_t>(mAt),
              log.begin() + static_cast<std::ptrdiff_t>(mAt) + 8, std::byte{0xFF});
    LogWorld loaded;
    loaded.driveList.AttachedDiskIdentities = {kCardIdentity};
    // A count of 2^64 − 1 over an empty rest of the file must fail without adding rows. The
    // folders read before the tail are kept.
    EXPECT_EQ(loaded.load(SearchMode::Deep, log).status, Status::Corrupt);
    EXPECT_EQ(loaded.tables.NtfsItemTable.rowCount(), 0u);
    EXPECT_EQ(describeTree(loaded.folders), describeTree(w.folders));
}

// A Basic log's folder record: name, self, parent 0, no date or time, not deleted.
void writeFolderRecord(LogEncoder& out, const char* name, std::uint32_t self) {
    // This is a Basic record with parent, date, time and deleted all zero. A Deep entry needs the
    // extra cluster0 u64, which withOutline adds.
    out.string(name);
    out.u32(self);
    out.u32(0);
    out.u64(0);
    out.u64(0);
    out.u32(0);
}

TEST(RecoveryLogDamage, DepthJumpsAttachToTheNearestSensibleParent) {
    // Hand-made outline: a child four TABs deep under a one-TAB item, then an item with no TAB at all.
    LogWorld w;
    fillBasicFat32(w);
    w.folders.reset();
    w.folders.tree.ensureRoot();
    // The header's FolderCount is set to the four records appended below. The tree stays empty, so
    // encode writes only the top item and the terminator, which is then cut off.
    w.folders.FolderCount = 4;
    std::vector<std::byte> log = w.encode(SearchMode::Basic);
    const std::vector<std::byte> terminator = encodeLogLine(kRecoveryLogTerminator);
    log.resize(log.size() - terminator.size());
    MemoryLogSink sink;
    {
        LogEncoder out(sink);
        for (const auto& [line, name, self] :
             {std::tuple{"\tA", "A", 3u}, std::tuple{"\t\t\t\tB", "B", 4u}, std::tuple{"C", "C", 5u},
              std::tuple{"", "", 0u}, std::tuple{"\t\tD", "D", 6u}}) {
            out.line(line);
            // The empty line carries no record. D, with two TABs right after it, lands under C,
            // the last item read.
            if (std::string(line).empty())
                continue; // an empty line is skipped and carries no record
            writeFolderRecord(out, name, self);
        }
        out.line(kRecoveryLogTerminator);
        out.flush();
    }
    log.insert(log.end(), sink.bytes().begin(), sink.bytes().end());
    LogWorld loaded;
    loaded.driveList.AttachedDiskIdentities = {kCardIdentity};
    EXPECT_EQ(loaded.load(SearchMode::Basic, log).status, Status::Loaded);
    // B, four TABs deep under a one-TAB A, attaches under A. C with no TAB still goes under the
    // top item, not beside it. The parent numbers are all 0 because the records wrote 0, not
    // because of the tree.
    EXPECT_EQ(describeTree(loaded.folders), "Root\n"
                                            "  A self=3 parent=0 date=0 time=0 c0=0\n"
                                            "    B self=4 parent=0 date=0 time=0 c0=0\n"
                                            "  C self=5 parent=0 date=0 time=0 c0=0\n"
                                            "    D self=6 parent=0 date=0 time=0 c0=0\n");
}

TEST(RecoveryLogDamage, ParametersNoBootSectorOrMediumCouldGiveAreRefusedBeforeTheOutline) {
    // Each field as the walkers would size a buffer or a loop by it; the card has 3,906,250 sectors.
    struct Case {
        const char* what;
        void (*patch)(VolumeParameters&);
    };
    const Case cases[] = {
        {"sectors per cluster beyond a byte", [](VolumeParameters& p) { p.SPC = 0xFFFFFFFF; }},
        {"root sectors beyond 0xFFFF / 16", [](VolumeParameters& p) { p.RootSec = 0xFFFFFFFF; }},
        {"reserved sectors beyond 16 bits", [](VolumeParameters& p) { p.ReserveSecStart = 0x10000; }},
        {"an MFT record of 3 sectors", [](VolumeParameters& p) { p.SectorsPerMftRecord = 3; }},
        {"a FAT past the end of the card", [](VolumeParameters& p) { p.secondFAT = 3906250; }},
        {"an MFT past the end of the card", [](VolumeParameters& p) { p.MftStartSector = 1ull << 40; }},
    };
    for (const Case& c : cases) {
        for (bool working : {false, true}) {
            // Each bad value is tried in the working record and then in the computed record.
            // Either one alone makes the log Corrupt.
            SCOPED_TRACE(std::string(c.what) + (working ? " (working record)" : " (computed record)"));
            LogWorld w;
            fillBasicFat32(w);
            c.patch(working ? w.volumes.volumeParameters : w.volumes.computedParameters);
            LogWorld loaded;
            loaded.driveList.AttachedDiskIdentities = {kCardIdentity};
            EXPECT_EQ(loaded.load(SearchMode::Basic, w.encode(SearchMode::Basic)).status, Status::Corrupt);
            EXPECT_EQ(loaded.prompter.informed(), std::vector<std::string>{kLogCorruptMessage});
            // SPC is still the default 0, so the refused record never reached the volume state.
            // FolderCount 0 shows the outline was not read.
            EXPECT_EQ(loaded.volumes.volumeParameters.SPC, 0u) << "nothing goes on with the refused numbers";
            EXPECT_EQ(loaded.folders.FolderCount, 0u);
            EXPECT_FALSE(loaded.log.logLoaded);
        }
    }
}

TEST(RecoveryLogDamage, ADeepVolumeRowNoBootSectorCouldGiveIsRefused) {
    LogWorld fat;
    fillBasicFat32(fat);
    // Column 2 is SPC, set to 0xFFFFFFFF. A Deep FAT log with this row is refused, and neither the
    // table nor VolumeCount keeps any of its rows.
    fat.tables.VolumeParamTable.appendRow({"8192", "3809", "4294967295", "0", "2", "32", "15842", "8224",
                                           "12033", "3897856", "FAT32", "3906048"});
    LogWorld loaded;
    loaded.driveList.AttachedDiskIdentities = {kCardIdentity};
    EXPECT_EQ(loaded.load(SearchMode::Deep, fat.encode(SearchMode::Deep)).status, Status::Corrupt);
    EXPECT_EQ(loaded.tables.VolumeParamTable.rowCount(), 0u);
    EXPECT_EQ(loaded.deep.VolumeCount, 0u);
}

TEST(RecoveryLogDamage, ADeepLogChecksTheSelectionsRecordAsAnyBootSectorCouldGiveIt) {
    // The log names the file system searched for (exFAT); the selection's record was computed as what the
    // card held.
    struct Case {
        const char* what;
        void (*patch)(VolumeParameters&);
        Status status;
    };
    // The named type is exFAT, but records shaped like FAT16 (RootSec 32) or NTFS (two sectors per
    // MFT record) still load. Only a value no boot sector of any kind gives is refused.
    const Case cases[] = {
        {"a FAT16 record", [](VolumeParameters& p) { p.RootSec = 32; }, Status::Loaded},
        {"an NTFS record", [](VolumeParameters& p) { p.SectorsPerMftRecord = 2; }, Status::Loaded},
        {"sectors per cluster no boot sector gives", [](VolumeParameters& p) { p.SPC = 0xFFFFFFFF; },
         Status::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogWorld w;
        fillBasicFat32(w);
        w.volumes.selectedVolume.fileSystem = FileSystemKind::exFAT;
        w.volumes.partType = FileSystemKind::exFAT;
        c.patch(w.volumes.computedParameters);
        LogWorld loaded;
        loaded.driveList.AttachedDiskIdentities = {kCardIdentity};
        EXPECT_EQ(loaded.load(SearchMode::Deep, w.encode(SearchMode::Deep)).status, c.status);
    }
}

// The outline of fillBasicFat32 with the entries given instead: (line, name, self, cluster0Start).
std::vector<std::byte> withOutline(
    SearchMode mode,
    std::initializer_list<std::tuple<const char*, const char*, std::uint32_t, std::uint64_t>> entries) {
    LogWorld w;
    fillBasicFat32(w);
    std::vector<std::byte> log = w.encode(mode);
    const std::vector<std::byte> firstEntry = encodeLogLine("\tA");
    // Everything from the first outline entry "\tA" to the end is erased, including the
    // terminator. Only the header and the top item's record remain before the hand-written
    // entries.
    log.erase(std::search(log.begin(), log.end(), firstEntry.begin(), firstEntry.end()), log.end());
    MemoryLogSink sink;
    LogEncoder out(sink);
    for (const auto& [line, name, self, cluster0] : entries) {
        out.line(line);
        writeFolderRecord(out, name, self);
        // Only a Deep entry carries cluster0Start after its record, matching the writer's Deep
        // layout.
        if (mode == SearchMode::Deep)
            out.u64(cluster0);
    }
    out.line(kRecoveryLogTerminator);
    out.flush();
    log.insert(log.end(), sink.bytes().begin(), sink.bytes().end());
    return log;
}

TEST(RecoveryLogDamage, AFolderRecordMetAgainIsTheSameFolder) {
    // A log repeating one folder thousands of times would otherwise list (and save) it thousands of times.
    LogWorld basic;
    basic.driveList.AttachedDiskIdentities = {kCardIdentity};
    // The three "\tA" lines give one folder, and B after the second A stays under it. A repeated
    // (name, self) pair is matched to the folder already read.
    EXPECT_EQ(basic
                  .load(SearchMode::Basic, withOutline(SearchMode::Basic, {{"\tA", "A", 3, 0},
                                                                           {"\tA", "A", 3, 0},
                                                                           {"\t\tB", "B", 5, 0},
                                                                           {"\tA", "A", 3, 0}}))
                  .status,
              Status::Loaded);
    EXPECT_EQ(describeTree(basic.folders), "Root\n"
                                           "  A self=3 parent=0 date=0 time=0 c0=0\n"
                                           "    B self=5 parent=0 date=0 time=0 c0=0\n");

    // Two volumes of a Deep Search reuse cluster numbers: the same self on another volume is another folder.
    LogWorld deep;
    deep.driveList.AttachedDiskIdentities = {kCardIdentity};
    // In Deep, cluster0Start is part of a folder's key. self 3 at 100 and at 900 are two folders,
    // and the later 100 merges with the first.
    EXPECT_EQ(deep.load(SearchMode::Deep,
                        withOutline(SearchMode::Deep,
                                    {{"\tA", "A", 3, 100}, {"\tA", "A", 3, 900}, {"\tA", "A", 3, 100}}))
                  .status,
              Status::Loaded);
    EXPECT_EQ(describeTree(deep.folders), "Root\n"
                                          "  A self=3 parent=0 date=0 time=0 c0=100\n"
                                          "  A self=3 parent=0 date=0 time=0 c0=900\n");
}

TEST(RecoveryLogDamage, RandomCorruptionNeverCrashesOrGrowsBeyondTheFile) {
    LogWorld w;
    fillDeepNtfs(w);
    const std::vector<std::byte> log = w.encode(SearchMode::Deep);
    // A fixed seed makes every round repeatable. Each of the 3000 rounds overwrites one to four
    // random bytes with random values.
    std::mt19937 random(20130);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::byte> damaged = log;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i)
            damaged[random() % damaged.size()] = static_cast<std::byte>(random() % 256);
        LogWorld loaded;
        loaded.driveList.AttachedDiskIdentities = {kCardIdentity};
        // Two Yes answers let a damaged log get past a moved-medium or mode-switch question and
        // reach deeper code.
        loaded.prompter.answer({true, true});
        loaded.load(round % 2 ? SearchMode::Deep : SearchMode::Basic, damaged);
        // Every item and row came from bytes of the file.
        EXPECT_LE(loaded.folders.tree.itemCount(), damaged.size() / 8);
        EXPECT_LE(loaded.tables.NtfsItemTable.rowCount(), damaged.size() / 24);
    }
}

// ---- writing to a file ------------------------------------------------------------------------------------

TEST(RecoveryLogFile, SavedLogIsSaidOnceAndLoadsFromDisk) {
    LogWorld w;
    fillBasicFat32(w);
    const std::string path = ::testing::TempDir() + "/card.SLV";
    // Saving sets logSaved and informs the user exactly once. The same file then loads back from
    // disk to the same tree.
    const LogWriteResult result = WriteRecoveryLog(w.view(SearchMode::Basic), path, w.log, w.prompter);
    EXPECT_EQ(result.status, LogWriteResult::Status::Saved);
    EXPECT_TRUE(w.log.logSaved);
    EXPECT_EQ(w.prompter.informed(), std::vector<std::string>{kLogSavedMessage});

    LogWorld loaded;
    loaded.driveList.AttachedDiskIdentities = {kCardIdentity};
    RecoveryLogLoadContext context = loaded.loadContext(SearchMode::Basic);
    EXPECT_EQ(LoadRecoveryLog(context, path).status, Status::Loaded);
    EXPECT_EQ(describeTree(loaded.folders), describeTree(w.folders));
}

TEST(RecoveryLogFile, AFailingWriteIsSaidOnceWithTheSystemsTextAndNotAsSaved) {
    LogWorld w;
    fillBasicFat32(w);
    // Enough folders that the log needs several write buffers.
    for (std::uint32_t i = 0; i < 500; ++i)
        w.add(kNoTreeItem, "Folder" + std::to_string(i), 100 + i, 0);
    const std::string path = ::testing::TempDir() + "/full.SLV";
    // A file-size limit makes the destination run out after the first buffer, as a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = LogEncoder::kBufferSize;
    // The limit is set to exactly one buffer, so the first buffer is written and the next one
    // fails.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const LogWriteResult result = WriteRecoveryLog(w.view(SearchMode::Basic), path, w.log, w.prompter);
    // The old limit is restored before any check runs, so the failure report itself is not cut
    // short.
    setrlimit(RLIMIT_FSIZE, &previous);

    EXPECT_EQ(result.status, LogWriteResult::Status::WriteFailed);
    // The error text is the system's own string for EFBIG, reported once and not reported as
    // saved.
    EXPECT_EQ(result.error, std::strerror(EFBIG));
    EXPECT_EQ(w.prompter.informed(), std::vector<std::string>{std::strerror(EFBIG)});
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The bytes that were written stay on disk, so the file is exactly one buffer long.
    EXPECT_EQ(info.st_size, static_cast<off_t>(LogEncoder::kBufferSize)) << "the part written stays";
}

TEST(RecoveryLogFile, TheLogIsNeverWrittenOverAnAttachedImageOrIntoAMissingFolder) {
    LogWorld w;
    fillBasicFat32(w);
    const std::string image = writeTemp("card.img", std::vector<std::byte>(4096, std::byte{0x5A}));
    // The last argument lists attached image paths. A destination that is one of them is refused
    // before it is opened, so the image keeps its 4096 bytes.
    const LogWriteResult onImage =
        WriteRecoveryLog(w.view(SearchMode::Basic), image, w.log, w.prompter, {image});
    EXPECT_EQ(onImage.status, LogWriteResult::Status::NotCreated);
    std::ifstream file(image, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, std::string(4096, '\x5A'));

    const LogWriteResult nowhere = WriteRecoveryLog(
        w.view(SearchMode::Basic), ::testing::TempDir() + "/no/such/folder/x.SLV", w.log, w.prompter);
    EXPECT_EQ(nowhere.status, LogWriteResult::Status::NotCreated);
    EXPECT_TRUE(w.prompter.informed().empty());
    EXPECT_FALSE(w.log.logSaved);
}

} // namespace
} // namespace salvora
