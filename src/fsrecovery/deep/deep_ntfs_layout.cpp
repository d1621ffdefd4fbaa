// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/deep/deep_ntfs_layout.h"

#include <algorithm>

#include "fsrecovery/ntfs/data_runs.h"
#include "fsrecovery/ntfs/file_name.h"
#include "fsrecovery/ntfs/mft_record.h"
#include "storage/sector_reader.h"
#include "volumes/boot_sector.h"

namespace salvora {
namespace {

// Record header: 0x2C u32 the record's own number. Non-resident attribute header: 0x10 u64 first VCN,
// 0x18 u64 last VCN, 0x28 u64 allocated size (a whole number of clusters).
constexpr std::size_t kRecordNumberOffset = 0x2C;
// The only record numbers addRecord keeps: the $MFT's own record and the record of $MFTMirr.
constexpr std::uint32_t kMftRecord = 0;
constexpr std::uint32_t kMftMirrorRecord = 1;
// Cluster sizes NTFS formats with: 512 bytes to 2 MiB.
constexpr std::uint64_t kLargestClusterBytes = 2 * 1024 * 1024;
// The run limit handed to DecodeRunList; only the first decoded run is used below.
constexpr std::size_t kMaxRuns = 512;

// Where a record's unnamed $DATA begins, in clusters, and how many sectors make one of its
// clusters.
struct DataStart {
    std::uint64_t firstCluster = 0;
    std::uint32_t sectorsPerCluster = 0;
};

// The first cluster and the cluster size of the record's unnamed $DATA, when it is non-resident, starts at
// VCN 0 and has a cluster size NTFS can have.
std::optional<DataStart> dataStartOf(ByteSpan record) {
    AttributeView data;
    if (!findAttribute(record, ntfs_attribute::Data, true, data) || !data.nonResident)
        return std::nullopt;
    const std::uint64_t firstVcn = le64(data.bytes, 0x10);
    const std::uint64_t lastVcn = le64(data.bytes, 0x18);
    const std::uint64_t allocated = le64(data.bytes, 0x28);
    // A last VCN of UINT64_MAX would wrap lastVcn + 1 to zero and divide by it below.
    if (firstVcn != 0 || lastVcn == UINT64_MAX || allocated == 0)
        return std::nullopt;
    // The cluster count is lastVcn + 1: an allocated size of 65536 bytes with last VCN 15 gives 16
    // clusters of 4096 bytes.
    const std::uint64_t clusterBytes = allocated / (lastVcn + 1);
    // Zero passes this test, but the kSectorSize bound below turns it away.
    const bool powerOfTwo = (clusterBytes & (clusterBytes - 1)) == 0;
    // The product check rejects sizes that are not whole clusters: 8193 bytes over 2 clusters
    // gives 4096, and 4096 * 2 is not 8193.
    if (clusterBytes * (lastVcn + 1) != allocated || clusterBytes < kSectorSize ||
        clusterBytes > kLargestClusterBytes || !powerOfTwo)
        return std::nullopt;
    const RunList runs = DecodeRunList(data.runList(), kMaxRuns);
    // A sparse first run has no cluster on the medium, so it places nothing.
    if (runs.runs.empty() || runs.runs.front().sparse)
        return std::nullopt;
    return DataStart{runs.runs.front().firstCluster, static_cast<std::uint32_t>(clusterBytes / kSectorSize)};
}

// Only the first namespace in kFileNameNamespaceOrder that yields a $FILE_NAME is compared; once
// one is found, later namespaces are not tried.
bool namedAs(ByteSpan record, const char* name) {
    for (const std::uint8_t nameSpace : kFileNameNamespaceOrder) {
        const FileNameHit hit = FindFileName(record, nameSpace, true);
        if (hit.found)
            return hit.name == name;
    }
    return false;
}

} // namespace

// A copy is kept only when its number, its non-directory header, its name and its $DATA all agree;
// copies are appended in the order met, which the fallback in layout() depends on.
void NtfsLayoutClues::addRecord(ByteSpan record, std::uint64_t sector) {
    const std::uint32_t number = le32(record, kRecordNumberOffset);
    if (number != kMftRecord && number != kMftMirrorRecord)
        return;
    if (parseMftRecordHeader(record).isDirectory() ||
        !namedAs(record, number == kMftRecord ? "$MFT" : "$MFTMirr"))
        return;
    const std::optional<DataStart> start = dataStartOf(record);
    if (!start)
        return;
    // A mirror clue keeps no sector: only its cluster is tested, against the sectors of the copies
    // of record 0.
    if (number == kMftRecord)
        m_mftCopies.push_back({sector, start->firstCluster, start->sectorsPerCluster});
    else
        m_mirrors.push_back({start->firstCluster, start->sectorsPerCluster});
}

bool NtfsLayoutClues::looksLikeBootSector(ByteSpan sector) {
    // Only the signature and the end marker are checked; the fields are judged in addBootSector.
    return bytesEqual(sector, 3, "NTFS    ") && le8(sector, 0x1FE) == 0x55 && le8(sector, 0x1FF) == 0xAA;
}

void NtfsLayoutClues::addBootSector(ByteSpan sector, std::uint64_t at) {
    if (!looksLikeBootSector(sector))
        return;
    const NtfsBootFields fields = parseNtfsBootFields(sector);
    // A zero cluster size is refused because volumeStart divides by it.
    if (fields.sectorsPerCluster == 0 || fields.sectorsPerCluster * kSectorSize > kLargestClusterBytes)
        return;
    // The u64 at 0x28 is kept so that layout() can also read this sector as the backup at the
    // volume's end.
    m_boots.push_back({at, le64(sector, 0x28), fields.mftCluster, fields.sectorsPerCluster});
}

// An exact match on the sector where a copy of record 0 was met.
bool NtfsLayoutClues::hasCopyAt(std::uint64_t sector) const {
    return std::any_of(m_mftCopies.begin(), m_mftCopies.end(),
                       [&](const MftCopy& copy) { return copy.sector == sector; });
}

std::optional<NtfsVolumeLayout> NtfsLayoutClues::layout() const {
    // Sector arithmetic that would leave 64 bits belongs to no volume on the medium.
    const auto volumeStart = [](std::uint64_t sector, std::uint64_t cluster,
                                std::uint32_t spc) -> std::optional<std::uint64_t> {
        // Comparing with sector / spc keeps cluster * spc from overflowing: sector 100, cluster
        // 20, spc 8 gives 12 < 20, so no start.
        if (cluster > sector / spc)
            return std::nullopt;
        return sector - cluster * spc;
    };
    // A volume at 2048 with 8 sectors per cluster and the $MFT at cluster 786432 has its copy at
    // 6293504; a mirror cluster of 2 must then find a copy at 2064.
    for (const MftCopy& copy : m_mftCopies) {
        const auto first = volumeStart(copy.sector, copy.firstCluster, copy.sectorsPerCluster);
        if (!first)
            continue;
        // The bound on the mirror cluster keeps its product with the cluster size inside 64 bits;
        // a mirror cluster equal to the copy's own would let a copy confirm itself.
        for (const MirrorClue& mirror : m_mirrors)
            if (mirror.sectorsPerCluster == copy.sectorsPerCluster &&
                mirror.firstCluster < UINT64_MAX / 4096 &&
                hasCopyAt(*first + mirror.firstCluster * copy.sectorsPerCluster) &&
                mirror.firstCluster != copy.firstCluster)
                return NtfsVolumeLayout{*first, copy.sectorsPerCluster};
    }
    // The second reading subtracts totalSectors from the boot sector's position: a backup at
    // 1002048 with 1000000 total sectors puts the volume at 2048.
    for (const BootClue& boot : m_boots) {
        // The volume's first sector, or its last one where the backup lies.
        for (const std::optional<std::uint64_t> first :
             {std::optional<std::uint64_t>(boot.sector), volumeStart(boot.sector, boot.totalSectors, 1)})
            if (first && boot.mftCluster < UINT64_MAX / 4096 &&
                hasCopyAt(*first + boot.mftCluster * boot.sectorsPerCluster))
                return NtfsVolumeLayout{*first, boot.sectorsPerCluster};
    }
    // The unconfirmed fallback tries only the first copy met; if its arithmetic fails, later
    // copies are not tried.
    if (!m_mftCopies.empty()) {
        const MftCopy& copy = m_mftCopies.front();
        if (const auto first = volumeStart(copy.sector, copy.firstCluster, copy.sectorsPerCluster))
            return NtfsVolumeLayout{*first, copy.sectorsPerCluster};
    }
    // Boot sectors alone, with no copy of record 0 met, give no layout.
    return std::nullopt;
}

} // namespace salvora
