// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/os_volumes.h"

#include <algorithm>
#include <array>
#include <set>

#include "storage/sector_reader.h"
#include "volumes/boot_sector.h"
#include "volumes/partition_entries.h"

namespace salvora {
namespace {

using Sector = std::array<std::byte, kSectorSize>;

// kMaxVolumes caps both the volumes kept and the extended boot records followed; kMaxGptEntries
// caps a header's entry count so the table loop reads a bounded number of sectors.
constexpr std::size_t kMaxVolumes = 128;
constexpr std::uint32_t kMaxGptEntries = 1024;

// The buffer is zeroed first so a failed or short read leaves no boot signature behind; true only
// when the whole sector came back.
bool readSector(OpenMedium& disk, std::uint64_t sector, Sector& out) {
    out.fill(std::byte{0});
    auto got = disk.readAt(sector * kSectorSize, out);
    return got && *got == out.size();
}

// Gathers candidate volumes: consider reads a candidate's first sector and keeps it only when
// reportedFileSystemName finds a file system there, and take moves the list out, so call it once
// at the end.
class VolumeCollector {
public:
    explicit VolumeCollector(OpenMedium& disk) : m_disk(disk) {}

    void consider(std::uint64_t start, std::uint64_t count) {
        Sector boot;
        // Candidates past the cap, empty ones and unreadable ones are dropped silently.
        if (m_volumes.size() >= kMaxVolumes || count == 0 || !readSector(m_disk, start, boot))
            return;
        std::string name = reportedFileSystemName(boot);
        if (!name.empty())
            m_volumes.push_back(OsVolume{start, count, std::move(name)});
    }
    std::vector<OsVolume> take() { return std::move(m_volumes); }

private:
    OpenMedium& m_disk;
    std::vector<OsVolume> m_volumes;
};

// The GUID table as its header describes it (sector 1): entry array position, count and entry size.
void collectGpt(OpenMedium& disk, const Sector& header, VolumeCollector& collector) {
    std::uint64_t entriesLba = le64(header, 0x48);
    std::uint32_t entryCount = std::min(le32(header, 0x50), kMaxGptEntries);
    std::uint32_t entrySize = le32(header, 0x54);
    // Entries must be at least 128 bytes, fit in one sector and divide it evenly, so none
    // straddles two sectors; with 512-byte sectors and 128-byte entries that gives four per
    // sector.
    if (entrySize < kGptEntrySize || entrySize > kSectorSize || kSectorSize % entrySize != 0)
        return;
    std::uint32_t perSector = kSectorSize / entrySize;
    Sector sector;
    for (std::uint32_t i = 0; i < entryCount; ++i) {
        // A sector is read only at the first entry it holds: with four per sector, entry 5 lies in
        // sector entriesLba + 1 at byte 128. A failed read ends the table.
        if (i % perSector == 0 && !readSector(disk, entriesLba + i / perSector, sector))
            return;
        ByteSpan entry = ByteSpan(sector).subspan((i % perSector) * entrySize, kGptEntrySize);
        GptEntry parsed = parseGptEntries(entry)[0];
        // An all-zero type GUID marks an unused slot. The last sector is inclusive, so sectors
        // 2048 to 4095 give a count of 2048.
        if (parsed.typeGuid == Guid{} || parsed.lastSector < parsed.firstSector)
            continue;
        collector.consider(parsed.firstSector, parsed.lastSector - parsed.firstSector + 1);
    }
}

// Walks the chain of extended boot records from the extended partition's first sector; the visited
// set stops a link that points back into the chain, and the size check caps the records read.
void collectExtendedChain(OpenMedium& disk, ExtendedSpan extended, VolumeCollector& collector) {
    std::set<std::uint64_t> visited;
    std::uint64_t ebrSector = extended.base;
    Sector ebr;
    while (visited.insert(ebrSector).second && visited.size() <= kMaxVolumes &&
           readSector(disk, ebrSector, ebr) && hasBootSignature(ebr)) {
        const ExtendedRecord record = parseExtendedRecord(ebr, ebrSector, extended);
        for (const LogicalPartition& logical : record.logical)
            collector.consider(logical.start, logical.entry.sectorCount);
        if (!record.link)
            break;
        // Links count from the extended partition's first sector, not from the record just read.
        ebrSector = extended.base + *record.link;
    }
}

} // namespace

std::vector<OsVolume> ListOsVolumes(const Medium& medium) {
    auto disk = medium.open();
    Sector first;
    if (!disk || !readSector(*disk, 0, first) || !hasBootSignature(first))
        return {};
    VolumeCollector collector(*disk);
    // A card formatted without a partition table carries its file system in sector 0.
    if (!reportedFileSystemName(first).empty()) {
        auto size = medium.size();
        // Size in bytes divided into sectors; when the medium's size is unknown the count is 0,
        // which consider drops.
        collector.consider(0, size ? *size / kSectorSize : 0);
        return collector.take();
    }
    auto entries = parseMbrEntries(first);
    Sector header;
    // A protective entry of type 0xEE plus the "EFI PART" header in sector 1 means the GUID table
    // is used and the other MBR entries are ignored; without the header the entries are read as
    // plain MBR.
    if (entries[0].type == 0xEE && readSector(*disk, 1, header) && bytesEqual(header, 0, "EFI PART")) {
        collectGpt(*disk, header, collector);
        return collector.take();
    }
    for (const MbrEntry& entry : entries) {
        if (entry.type == 0)
            continue;
        // The span's end is summed in 64 bits so a start and count near the 32-bit limit cannot
        // wrap.
        if (isExtendedPartitionType(entry.type))
            collectExtendedChain(
                *disk, {entry.firstSector, std::uint64_t{entry.firstSector} + entry.sectorCount}, collector);
        else
            collector.consider(entry.firstSector, entry.sectorCount);
    }
    return collector.take();
}

} // namespace salvora
