// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/deep/deep_fat_volumes.h"

#include <algorithm>
#include <array>
#include <vector>

#include "fsrecovery/deep/deep_fat_rows.h"
#include "fsrecovery/fat/directory_entry.h"
#include "fsrecovery/fat/fat_names.h"
#include "storage/sector_reader.h"

namespace salvora::deep {
namespace {

constexpr std::uint32_t kDefaultFat16RootSectors = 32; // 512 entries
constexpr std::uint32_t kDefaultFat32RootCluster = 2;
// How far before a volume's cluster 0 its FATs are sought. A search that would begin at sector 0
// begins at 63 instead. For a FAT16 cluster 0 at 400: 400 is not above 550, so the search covers
// 63 to 399.
constexpr std::uint64_t kFat16CopySearchSpan = 550;
constexpr std::uint64_t kFat32CopySearchSpan = 30000;
constexpr std::uint64_t kFirstSearchedSector = 63;
constexpr std::uint32_t kCopySearchBlock = 64; // sectors read at once; each is still tested on its own

std::uint32_t cell32(const TextTable& table, std::size_t row, std::size_t column) {
    return static_cast<std::uint32_t>(cellValue(table.cell(row, column)));
}

} // namespace

// Each cell is read as a decimal number, with an empty or malformed one read as 0. The row's type
// is written to partType first, since the defaults below depend on it.
VolumeParameters ParametersOfVolumeRow(const TextTable& table, std::size_t row, FileSystemKind& partType) {
    partType = fileSystemKindOf(table.cell(row, volume_row::PartType));
    VolumeParameters params;
    params.Cluster0Start = cellValue(table.cell(row, volume_row::Cluster0Start));
    params.SPF = cell32(table, row, volume_row::SPF);
    params.SPC = cell32(table, row, volume_row::SPC);
    params.RootSec = cell32(table, row, volume_row::RootSectors);
    if (params.RootSec == 0 && partType == FileSystemKind::FAT16)
        params.RootSec = kDefaultFat16RootSectors;
    params.RootStartSec = cell32(table, row, volume_row::RootStart);
    // An exFAT volume whose root directory is lost keeps 0: cluster 2 is its allocation bitmap.
    if (params.RootStartSec == 0 && partType != FileSystemKind::exFAT)
        params.RootStartSec = kDefaultFat32RootCluster;
    params.ReserveSecStart = cell32(table, row, volume_row::ReserveSectors);
    params.firstFAT = cell32(table, row, volume_row::FirstFat);
    params.secondFAT = cell32(table, row, volume_row::SecondFat);
    return params;
}

// No volume is loaded or selected unless volumes exist and the chosen file system is not NTFS.
bool DeepFatVolumes::active() const {
    return m_deep.VolumeCount > 0 && m_deep.fileSystem != FileSystemKind::NTFS;
}

// n is 1-based: 0 and numbers beyond the table's rows are ignored, and currentVolume records n
// only after a load.
void DeepFatVolumes::LoadVolumeRow(std::uint64_t n) {
    if (!active() || n == 0 || n > m_tables.VolumeParamTable.rowCount())
        return;
    FileSystemKind partType = FileSystemKind::Unknown;
    m_volumes.volumeParameters = ParametersOfVolumeRow(m_tables.VolumeParamTable, n - 1, partType);
    m_volumes.partType = partType;
    m_deep.currentVolume = n;
}

void DeepFatVolumes::SelectVolumeByCluster0Start(std::uint64_t z) {
    // The early return needs a volume already loaded, so the first call always searches. The loop
    // does not stop at a match: when several rows share z, each is loaded in turn and the last one
    // stays current.
    if (!active() || (m_deep.currentVolume != 0 && z == m_volumes.volumeParameters.Cluster0Start))
        return;
    const TextTable& table = m_tables.VolumeParamTable;
    for (std::size_t row = 0; row < table.rowCount(); ++row)
        if (cellValue(table.cell(row, volume_row::Cluster0Start)) == z)
            LoadVolumeRow(row + 1);
}

fat::FatVolume DeepFatVolumes::currentFatVolume(const DeviceNamespace& devices,
                                                const std::string& devicePath) const {
    return fat::FatVolume(devices, devicePath, m_volumes.volumeParameters,
                          m_volumes.partType == FileSystemKind::FAT32);
}

namespace {

// Where one inferred volume's FATs are looked for, and what was found so far.
struct CopySearch {
    std::size_t row = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0; // the volume's cluster 0, not searched
    // The sectors where FATs were seen, in order; found counts them, from 0 to 2.
    std::uint64_t copies[2] = {0, 0};
    int found = 0;
};

// Makes one search per row whose FirstFat is 0, sorted by start so CopyScanner can open them as
// the sectors rise. A row counts as FAT32 only when its type cell reads exactly "FAT32"; every
// other type gets the FAT16 span.
std::vector<CopySearch> copySearches(const TextTable& volumes) {
    std::vector<CopySearch> searches;
    for (std::size_t row = 0; row < volumes.rowCount(); ++row) {
        if (cellValue(volumes.cell(row, volume_row::FirstFat)) != 0)
            continue;
        const bool fat32 = volumes.cell(row, volume_row::PartType) == "FAT32";
        const std::uint64_t z = cellValue(volumes.cell(row, volume_row::Cluster0Start));
        const std::uint64_t span = fat32 ? kFat32CopySearchSpan : kFat16CopySearchSpan;
        // For a FAT32 cluster 0 at 40000, the search covers 10000 to 39999. At 20000 the span does
        // not fit, so the search begins at 63.
        std::uint64_t start = z > span ? z - span : 0;
        if (start == 0)
            start = kFirstSearchedSector;
        // A cluster 0 at or before sector 63 leaves nothing to search, and that row is left as it
        // is.
        if (start < z)
            searches.push_back({row, start, z});
    }
    std::sort(searches.begin(), searches.end(),
              [](const CopySearch& a, const CopySearch& b) { return a.start < b.start; });
    return searches;
}

// Hands each sector that starts a FAT, in increasing order, to the searches that cover it and still look. A
// search is open from its start until its end or its second copy, so every open search takes the sector
// or leaves: the work per sector is what it hands out, however many searches overlap.
class CopyScanner {
public:
    explicit CopyScanner(std::vector<CopySearch>& searches) : m_searches(searches) {}

    // Sectors must come in increasing order. Every search whose start has been reached is opened
    // first. Then each open search either closes, because the sector is at or past its end, or
    // records the sector; it also closes at its second copy, so found never passes 2. Example: A
    // covers 63 to 599 and B covers 100 to 699. FAT starts at 80, 150 and 650 give A the copies 80
    // and 150, and B the copies 150 and 650.
    void fatStartsAt(std::uint64_t sector) {
        for (; m_next < m_searches.size() && m_searches[m_next].start <= sector; ++m_next)
            m_open.push_back(m_next);
        std::erase_if(m_open, [&](std::size_t i) {
            CopySearch& search = m_searches[i];
            if (search.end <= sector)
                return true;
            search.copies[search.found++] = sector;
            return search.found == 2;
        });
    }

private:
    std::vector<CopySearch>& m_searches;
    std::size_t m_next = 0;          // the first search not yet opened
    std::vector<std::size_t> m_open; // searches that cover the sectors handed so far and still look
};

// The sectors any search covers, as ordered stretches that do not overlap.
std::vector<std::pair<std::uint64_t, std::uint64_t>> stretchesOf(const std::vector<CopySearch>& searches) {
    // Searches arrive sorted by start, so a search that begins at or before the last stretch's end
    // only extends it. For example, 63 to 600 and 100 to 700 merge into 63 to 700, while 800 to
    // 900 starts a new stretch.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> stretches;
    for (const CopySearch& search : searches) {
        if (!stretches.empty() && search.start <= stretches.back().second)
            stretches.back().second = std::max(stretches.back().second, search.end);
        else
            stretches.emplace_back(search.start, search.end);
    }
    return stretches;
}

// With no copy found, the row is left alone; with one, only FirstFat is set. Two copies give SPF
// as their distance, taking the FATs to lie back to back. They also give the root start: cluster 2
// on FAT32, and on FAT16 the sector just past the second FAT. Copies at 100 and 350 give SPF 250
// and a FAT16 root at 600.
void recordCopies(TextTable& volumes, const CopySearch& search) {
    const std::size_t row = search.row;
    if (search.found >= 1)
        volumes.setCell(row, volume_row::FirstFat, std::to_string(search.copies[0]));
    if (search.found < 2)
        return;
    const bool fat32 = volumes.cell(row, volume_row::PartType) == "FAT32";
    volumes.setCell(row, volume_row::SecondFat, std::to_string(search.copies[1]));
    const std::uint64_t spf = search.copies[1] - search.copies[0];
    volumes.setCell(row, volume_row::SPF, std::to_string(spf));
    volumes.setCell(row, volume_row::RootStart,
                    std::to_string(fat32 ? kDefaultFat32RootCluster : search.copies[1] + spf));
}

} // namespace

// Reads every stretch in blocks of up to 64 sectors through one handle. Each whole sector read is
// tested on its own, and FAT starts reach the scanner in rising order, as CopyScanner requires. A
// failed read skips its block, and a device that cannot be opened leaves the table unchanged.
void FindFatCopies(const DeviceNamespace& devices, const std::string& devicePath, TextTable& volumes,
                   ProgressSink& progress) {
    std::vector<CopySearch> searches = copySearches(volumes);
    if (searches.empty())
        return;
    DeviceHandle handle;
    if (!handle.open(devices, devicePath))
        return;
    const auto stretches = stretchesOf(searches);
    progress.setRange(stretches.front().first, stretches.back().second);
    CopyScanner scanner(searches);
    std::vector<std::byte> block(std::size_t{kCopySearchBlock} * kSectorSize);
    for (const auto& [first, end] : stretches) {
        for (std::uint64_t sector = first; sector < end; sector += kCopySearchBlock) {
            progress.setPosition(sector);
            // The last block of a stretch is cut to the stretch's end: a stretch from 63 to 200 is
            // read as 64, 64 and 9 sectors.
            const std::uint64_t count = std::min<std::uint64_t>(kCopySearchBlock, end - sector);
            handle.seek(sector);
            std::size_t got = 0;
            if (!handle.read(block.data(), count * kSectorSize, got))
                continue;
            for (std::uint64_t i = 0; i < got / kSectorSize; ++i) {
                const ByteSpan bytes(block.data() + i * kSectorSize, kSectorSize);
                if (le8(bytes, 0) == 0xF8 && le8(bytes, 1) == 0xFF && le8(bytes, 2) == 0xFF)
                    scanner.fatStartsAt(sector + i);
            }
        }
    }
    for (const CopySearch& search : searches)
        recordCopies(volumes, search);
}

// Walks the root directory's sectors: FAT32 from its root cluster, FAT16 with 0 passed instead. It
// counts short entries that are not dot entries, long-name pieces or directories and whose
// resolved name is not empty, and returns 2 at the second one. Unreadable sectors are skipped, and
// the result is only ever 0 or 2.
int ValidateRootDirectory(const DeviceNamespace& devices, const std::string& devicePath,
                          const VolumeParameters& params, bool fat32) {
    fat::FatVolume volume(devices, devicePath, params, fat32);
    // A stop flag that is never raised, so the listing of the root's sectors runs to its end.
    StopFlag never{false};
    // Long names are followed back within the root directory only.
    const fat::DirectorySectors root(volume.directorySectors(fat32 ? params.RootStartSec : 0, never));
    const fat::PrecedingSectorReader readPreceding = root.reader(volume);
    int named = 0;
    std::array<std::byte, kSectorSize> buffer{};
    for (std::uint64_t sectorNumber : root.sectors()) {
        if (!volume.readSectors(sectorNumber, 1, buffer.data()))
            continue;
        const ByteSpan sector(buffer.data(), buffer.size());
        for (std::size_t i = 0; i < fat::kEntriesPerSector; ++i) {
            const std::size_t offset = i * fat::kEntrySize;
            const fat::ShortEntry entry = fat::parseShortEntry(sector, offset, fat32);
            if (entry.endOfDirectory()) {
                if (fat32)
                    return 0; // the end of the FAT32 root; a FAT16 root goes on with its next sector
                break;
            }
            if (fat::isDotEntry(sector, offset) || entry.longName() || entry.directory())
                continue;
            if (!fat::NameEntry(sector, offset, sectorNumber, readPreceding).name.empty() && ++named == 2)
                return 2;
        }
    }
    return 0;
}

} // namespace salvora::deep
