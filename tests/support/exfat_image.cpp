// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/exfat_image.h"

#include "support/fixtures.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace salvora::test {
namespace {

constexpr std::uint32_t kSector = 512;
constexpr std::size_t kEntry = 32;
// Number of UTF-16 name units that one name entry holds.
constexpr std::size_t kNameUnitsPerEntry = 15;

// Uses vector::at, so a write past the end throws std::out_of_range. The wider put helpers build
// on it, low part first, giving little-endian fields.
void put8(std::vector<std::byte>& b, std::size_t at, std::uint8_t v) {
    b.at(at) = std::byte{v};
}
void put16(std::vector<std::byte>& b, std::size_t at, std::uint16_t v) {
    put8(b, at, static_cast<std::uint8_t>(v));
    put8(b, at + 1, static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::byte>& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
void put64(std::vector<std::byte>& b, std::size_t at, std::uint64_t v) {
    put32(b, at, static_cast<std::uint32_t>(v));
    put32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}

// Rounds up, for example ceilDiv(20, 15) = 2. b must be nonzero.
std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) {
    return (a + b - 1) / b;
}

// Shifts a to z and 0xE0 to 0xFE (except 0xF7) down by 0x20, and maps 0xFF to 0x178. Both the name
// hash and the written up-case table come from this function, so they stay consistent with each
// other.
char16_t upcaseOf(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    return c;
}

// Rotate-right-by-one and add, over the low byte and then the high byte of each up-cased unit.
// Names that differ only in the case this table covers get the same hash.
std::uint16_t nameHashOf(const std::u16string& name) {
    std::uint16_t hash = 0;
    for (char16_t c : name) {
        const char16_t up = upcaseOf(c);
        for (std::uint8_t byte : {static_cast<std::uint8_t>(up & 0xFF), static_cast<std::uint8_t>(up >> 8)})
            hash = static_cast<std::uint16_t>(((hash & 1u) ? 0x8000u : 0u) + (hash >> 1) + byte);
    }
    return hash;
}

// The same rotate-and-add over every byte of the set except bytes 2 and 3, which hold the checksum
// itself. It must therefore run after every other byte of the set is written.
std::uint16_t setChecksum(const std::vector<std::byte>& set) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < set.size(); ++i)
        if (i != 2 && i != 3)
            sum = static_cast<std::uint16_t>(((sum & 1u) ? 0x8000u : 0u) + (sum >> 1) +
                                             std::to_integer<std::uint8_t>(set[i]));
    return sum;
}

// 32-bit rotate-and-add over the first 11 sectors starting at start. Bytes 0x6A, 0x6B and 0x70 are
// left out of the sum, so changing them later leaves the stored checksum valid.
std::uint32_t bootChecksum(const std::vector<std::byte>& image, std::size_t start) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 11 * kSector; ++i) {
        if (i == 0x6A || i == 0x6B || i == 0x70)
            continue;
        sum = ((sum & 1u) ? 0x80000000u : 0u) + (sum >> 1) + std::to_integer<std::uint8_t>(image[start + i]);
    }
    return sum;
}

// Two leading entries plus one name entry per 15 units. A 20-unit name takes 2 + 2 = 4 slots (128
// bytes); an empty name takes 2.
std::size_t slotsOf(const std::u16string& name) {
    return 2 + ceilDiv(name.size(), kNameUnitsPerEntry);
}

} // namespace

// A 0xFFFF unit followed by a count stands for that many units that map to themselves. The runs
// cover 0x61 + 26 + 0x65 + 32 + 0xFF00 = 0x10000 units, which is every UTF-16 unit. The table is
// 64 units long, 128 bytes.
std::vector<std::byte> BuilderUpcaseTable() {
    std::vector<std::byte> table;
    auto unit = [&](std::uint16_t v) {
        table.push_back(std::byte{static_cast<std::uint8_t>(v)});
        table.push_back(std::byte{static_cast<std::uint8_t>(v >> 8)});
    };
    auto identity = [&](std::uint16_t count) {
        unit(0xFFFF);
        unit(count);
    };
    identity(0x61);
    for (char16_t c = 0x61; c <= 0x7A; ++c)
        unit(upcaseOf(c));
    identity(0xE0 - 0x7B);
    for (char16_t c = 0xE0; c <= 0xFF; ++c)
        unit(upcaseOf(c));
    identity(0xFF00);
    return table;
}

// The cluster count and the FAT length depend on each other. The FAT needs 4 bytes per cluster
// plus two more entries, and the heap starts after the FAT, rounded up to the alignment. With the
// defaults, pass one gives 2032 clusters, a 16-sector FAT, heap sector 256 and 2016 clusters; pass
// two reproduces these, so the values are stable.
ExfatImageBuilder::ExfatImageBuilder(Options options) : m_options(std::move(options)) {
    m_sectorsPerCluster = m_options.clusterBytes / kSector;
    const std::uint64_t totalSectors = m_options.volumeBytes / kSector;
    std::uint64_t count = (totalSectors - m_options.fatOffsetSectors) / m_sectorsPerCluster;
    for (int pass = 0; pass < 3; ++pass) {
        m_fatLengthSectors = static_cast<std::uint32_t>(ceilDiv((count + 2) * 4, kSector));
        const std::uint64_t align = m_options.heapAlignmentSectors;
        m_heapSector = static_cast<std::uint32_t>(
            ceilDiv(m_options.fatOffsetSectors + m_fatLengthSectors, align) * align);
        count = (totalSectors - m_heapSector) / m_sectorsPerCluster;
    }
    m_clusterCount = static_cast<std::uint32_t>(count);
    m_upcase = BuilderUpcaseTable();
    // The root is always m_items[0] (kRoot) and always gets a FAT chain.
    Item root;
    root.directory = true;
    root.options.noFatChain = false;
    m_items.push_back(std::move(root));
}

// An ItemId is an index into m_items. Items are only appended, never erased, so ids stay valid.
// at(parent) throws if the parent does not exist.
ExfatImageBuilder::ItemId ExfatImageBuilder::addDirectory(ItemId parent, std::u16string name,
                                                          FileOptions options) {
    Item item;
    item.parent = parent;
    item.name = std::move(name);
    item.directory = true;
    item.options = std::move(options);
    // Directories always carry the 0x10 attribute, whatever the caller passed.
    item.options.extraAttributes = 0x10;
    m_items.push_back(std::move(item));
    m_items.at(parent).children.push_back(m_items.size() - 1);
    return m_items.size() - 1;
}

ExfatImageBuilder::ItemId ExfatImageBuilder::addFile(ItemId parent, std::u16string name, std::string content,
                                                     FileOptions options) {
    Item item;
    item.parent = parent;
    item.name = std::move(name);
    item.content = std::move(content);
    item.options = std::move(options);
    m_items.push_back(std::move(item));
    m_items.at(parent).children.push_back(m_items.size() - 1);
    return m_items.size() - 1;
}

// Only marks the item. build applies the deletion, and deletedWithAncestors extends it to
// everything beneath a removed folder.
void ExfatImageBuilder::remove(ItemId item, Deletion style) {
    m_items.at(item).deleted = true;
    m_items.at(item).deletion = style;
}

void ExfatImageBuilder::claim(std::vector<std::uint32_t> clusters) {
    // Duplicates are kept. The range is checked only when layOut runs.
    m_claimed.insert(m_claimed.end(), clusters.begin(), clusters.end());
}

std::uint64_t ExfatImageBuilder::clusterOffset(std::uint32_t cluster) const {
    // Cluster numbers start at 2. With the defaults, cluster 2 is at byte 256 * 512 = 131072 and
    // cluster 3 is at (256 + 8) * 512 = 135168.
    return (std::uint64_t{m_heapSector} + std::uint64_t{cluster - 2} * m_sectorsPerCluster) * kSector;
}

// First fit: each call scans from index 0 and takes free slots even when they are not adjacent,
// recording cluster number index + 2. Returns out's first element, which may predate this call, or
// 0 if out is empty. Throws when no free cluster is left.
std::uint32_t ExfatImageBuilder::allocate(std::uint32_t count, std::vector<std::uint32_t>& out) {
    std::uint32_t index = 0;
    for (std::uint32_t taken = 0; taken < count; ++taken) {
        while (index < m_used.size() && m_used[index])
            ++index;
        if (index >= m_used.size())
            throw std::runtime_error("exFAT test image: out of clusters");
        m_used[index] = true;
        out.push_back(index + 2);
    }
    return out.empty() ? 0 : out.front();
}

bool ExfatImageBuilder::deletedWithAncestors(ItemId item) const {
    // Walks parent links up to the root without testing the root itself, so the root never counts
    // as deleted.
    for (ItemId at = item; at != kRoot; at = m_items.at(at).parent)
        if (m_items.at(at).deleted)
            return true;
    return false;
}

std::vector<std::byte> ExfatImageBuilder::entrySet(const Item& item) const {
    const std::size_t slots = slotsOf(item.name);
    std::vector<std::byte> set(slots * kEntry);
    const std::uint64_t clusterBytes = m_options.clusterBytes;
    // A directory's length is its whole allocation. A file's length is the dataLength override if
    // one is set, otherwise the content size.
    const std::uint64_t dataLength = item.directory ? item.clusters.size() * clusterBytes
                                                    : item.options.dataLength.value_or(item.content.size());
    const FileOptions& o = item.options;
    put8(set, 0, 0x85);
    // The count of entries that follow the first one.
    put8(set, 1, static_cast<std::uint8_t>(slots - 1));
    put16(set, 4, item.directory ? 0x10 : o.extraAttributes);
    // The same timestamp word goes into all three time fields.
    for (std::size_t at : {8u, 12u, 16u})
        put32(set, at, o.modified);
    put8(set, 0x14, o.modifiedTenMs);
    put8(set, 0x15, o.modifiedTenMs);
    for (std::size_t at : {0x16u, 0x17u, 0x18u})
        put8(set, at, o.modifiedUtcOffset);
    const std::size_t stream = kEntry;
    put8(set, stream, 0xC0);
    // An empty item always gets 0x01. Otherwise noFatChain selects 0x03, and build then writes no
    // FAT chain for it.
    put8(set, stream + 1, static_cast<std::uint8_t>(dataLength == 0 ? 0x01 : (o.noFatChain ? 0x03 : 0x01)));
    put8(set, stream + 3, static_cast<std::uint8_t>(item.name.size()));
    put16(set, stream + 4, nameHashOf(item.name));
    put64(set, stream + 8, item.directory ? dataLength : o.validDataLength.value_or(dataLength));
    put32(set, stream + 0x14, item.clusters.empty() ? 0 : item.clusters.front());
    put64(set, stream + 0x18, dataLength);
    // Unit i goes into entry 2 + i / 15 at byte 2 + 2 * (i % 15). For i = 17 that is entry 3, set
    // offset 96 + 6 = 102.
    for (std::size_t i = 0; i < item.name.size(); ++i) {
        const std::size_t entry = (2 + i / kNameUnitsPerEntry) * kEntry;
        put8(set, entry, 0xC1);
        put16(set, entry + 2 + 2 * (i % kNameUnitsPerEntry), item.name[i]);
    }
    put16(set, 2, setChecksum(set));
    return set;
}

std::vector<std::byte> ExfatImageBuilder::directoryBytes(ItemId directory) const {
    std::vector<std::byte> bytes;
    auto append = [&](const std::vector<std::byte>& entries) {
        bytes.insert(bytes.end(), entries.begin(), entries.end());
    };
    // The root starts with three 32-byte entries (label, bitmap, up-case table) before its
    // children. This needs layOut to have filled m_bitmapClusters and m_upcaseClusters.
    if (directory == kRoot) {
        std::vector<std::byte> special(3 * kEntry);
        put8(special, 0, 0x83);
        put8(special, 1, static_cast<std::uint8_t>(m_options.label.size()));
        for (std::size_t i = 0; i < m_options.label.size() && i < 11; ++i)
            put16(special, 2 + 2 * i, m_options.label[i]);
        put8(special, kEntry, 0x81);
        put32(special, kEntry + 0x14, m_bitmapClusters.front());
        put64(special, kEntry + 0x18, ceilDiv(m_clusterCount, 8));
        put8(special, 2 * kEntry, 0x82);
        // The up-case table checksum uses the same 32-bit rotate-and-add, over every byte of the
        // table.
        std::uint32_t sum = 0;
        for (std::byte b : m_upcase)
            sum = ((sum & 1u) ? 0x80000000u : 0u) + (sum >> 1) + std::to_integer<std::uint8_t>(b);
        put32(special, 2 * kEntry + 4, sum);
        put32(special, 2 * kEntry + 0x14, m_upcaseClusters.front());
        put64(special, 2 * kEntry + 0x18, m_upcase.size());
        append(special);
    }
    for (ItemId child : m_items.at(directory).children) {
        std::vector<std::byte> set = entrySet(m_items.at(child));
        // The high bit of each entry's type byte is cleared after entrySet has computed the
        // checksum, so the stored checksum still matches the live set.
        if (deletedWithAncestors(child))
            for (std::size_t at = 0; at < set.size(); at += kEntry)
                set[at] &= std::byte{0x7F};
        append(set);
    }
    return bytes;
}

// Clusters that tests name explicitly (claimed ones and each item's options.clusters) are reserved
// first, so first-fit allocation never hands them out. Then the bitmap, the up-case table and the
// root are allocated, and after them the other items in creation order. Can be rerun because it
// clears all earlier results.
void ExfatImageBuilder::layOut() {
    m_used.assign(m_clusterCount, false);
    for (Item& item : m_items)
        item.clusters.clear();
    m_bitmapClusters.clear();
    m_upcaseClusters.clear();
    auto claimExplicit = [&](std::uint32_t c) {
        if (c < 2 || c - 2 >= m_clusterCount)
            throw std::runtime_error("exFAT test image: cluster out of range");
        m_used[c - 2] = true;
    };
    for (std::uint32_t c : m_claimed)
        claimExplicit(c);
    for (Item& item : m_items)
        for (std::uint32_t c : item.options.clusters)
            claimExplicit(c);
    // One bit per cluster. The default 2016 clusters need 252 bytes, which fits in one cluster.
    m_bitmapCluster =
        allocate(static_cast<std::uint32_t>(ceilDiv(ceilDiv(m_clusterCount, 8), m_options.clusterBytes)),
                 m_bitmapClusters);
    allocate(static_cast<std::uint32_t>(ceilDiv(m_upcase.size(), m_options.clusterBytes)), m_upcaseClusters);
    allocate(m_options.rootClusters, m_items[kRoot].clusters);
    for (ItemId id = 1; id < m_items.size(); ++id) {
        Item& item = m_items[id];
        if (!item.options.clusters.empty()) {
            // Explicit clusters are used as given, in the given order.
            item.clusters = item.options.clusters;
            continue;
        }
        std::uint64_t bytes = item.content.size();
        if (item.directory) {
            std::uint64_t slots = 0;
            for (ItemId child : item.children)
                slots += slotsOf(m_items[child].name);
            // At least one byte, so an empty folder still receives a cluster.
            bytes = std::max<std::uint64_t>(1, slots * kEntry);
        }
        allocate(static_cast<std::uint32_t>(ceilDiv(bytes, m_options.clusterBytes)), item.clusters);
    }
}

// Writes the main boot region at sector 0 and its copy at sector 12. Each copy's checksum is
// computed only after all other fields of that copy are written, and it fills sector 11 of that
// copy.
void ExfatImageBuilder::writeBootRegion(std::vector<std::byte>& image) const {
    for (std::size_t copy : {std::size_t{0}, std::size_t{12}}) {
        const std::size_t base = copy * kSector;
        put8(image, base, 0xEB);
        put8(image, base + 1, 0x76);
        put8(image, base + 2, 0x90);
        for (std::size_t i = 0; i < 8; ++i)
            put8(image, base + 3 + i, static_cast<std::uint8_t>("EXFAT   "[i]));
        put64(image, base + 0x40, m_options.partitionOffset);
        put64(image, base + 0x48, m_options.volumeBytes / kSector);
        put32(image, base + 0x50, m_options.fatOffsetSectors);
        put32(image, base + 0x54, m_fatLengthSectors);
        put32(image, base + 0x58, m_heapSector);
        put32(image, base + 0x5C, m_clusterCount);
        put32(image, base + 0x60, m_items.at(kRoot).clusters.front());
        put32(image, base + 0x64, 0x1234ABCD);
        put16(image, base + 0x68, 0x0100);
        put8(image, base + 0x6C, 9);
        std::uint8_t shift = 0;
        // The smallest shift with 2^shift >= sectors per cluster; 8 sectors gives 3.
        while ((1u << shift) < m_sectorsPerCluster)
            ++shift;
        put8(image, base + 0x6D, shift);
        put8(image, base + 0x6E, 1);
        put8(image, base + 0x6F, 0x80);
        for (std::size_t i = 120; i < 510; ++i)
            put8(image, base + i, 0xF4);
        put16(image, base + 510, 0xAA55);
        for (std::size_t s = 1; s <= 8; ++s)
            put32(image, base + s * kSector + 508, 0xAA550000);
        const std::uint32_t sum = bootChecksum(image, base);
        for (std::size_t i = 0; i < kSector; i += 4)
            put32(image, base + 11 * kSector + i, sum);
    }
}

// Each cluster's FAT entry, at fatOffset + cluster * 4, names the next cluster, and the last one
// gets 0xFFFFFFFF. The chain {5, 9} sets entry 5 to 9 and entry 9 to 0xFFFFFFFF. An empty list
// writes nothing.
void ExfatImageBuilder::writeChain(std::vector<std::byte>& image,
                                   const std::vector<std::uint32_t>& clusters) const {
    for (std::size_t i = 0; i < clusters.size(); ++i)
        put32(image, fatOffsetBytes() + std::size_t{clusters[i]} * 4,
              i + 1 < clusters.size() ? clusters[i + 1] : 0xFFFFFFFFu);
}

// Cluster 11 is index 9, which is byte 1, bit 0x02. at() throws for a cluster beyond the bitmap.
void ExfatImageBuilder::setAllocated(std::vector<std::byte>& bitmap, std::uint32_t cluster,
                                     bool allocated) const {
    const std::uint32_t index = cluster - 2;
    const auto bit = std::byte{static_cast<std::uint8_t>(1u << (index % 8))};
    if (allocated)
        bitmap.at(index / 8) |= bit;
    else
        bitmap.at(index / 8) &= ~bit;
}

// Rebuilds from scratch on every call. The bitmap is kept in memory while items set or clear their
// bits, and is written last.
std::vector<std::byte> ExfatImageBuilder::build() {
    layOut();
    std::vector<std::byte> image(m_options.volumeBytes);
    writeBootRegion(image);
    put32(image, fatOffsetBytes(), 0xFFFFFFF8);
    put32(image, fatOffsetBytes() + 4, 0xFFFFFFFF);

    std::vector<std::byte> bitmap(ceilDiv(m_clusterCount, 8));
    for (std::uint32_t c : m_claimed)
        setAllocated(bitmap, c, true);
    for (const auto* clusters : {&m_bitmapClusters, &m_upcaseClusters}) {
        writeChain(image, *clusters);
        for (std::uint32_t c : *clusters)
            setAllocated(bitmap, c, true);
    }
    for (ItemId id = 0; id < m_items.size(); ++id) {
        Item& item = m_items[id];
        const bool deleted = deletedWithAncestors(id);
        const bool chained = id == kRoot || !item.options.noFatChain;
        // With ZeroChain the entries are not written at all, so they keep the zeros the image was
        // created with.
        if (chained && !(deleted && item.deletion == Deletion::ZeroChain))
            writeChain(image, item.clusters);
        // A deleted item's bits are cleared, but its data is still copied below, so its contents
        // stay in the image.
        for (std::uint32_t c : item.clusters)
            setAllocated(bitmap, c, !deleted);
        // The item's bytes, cluster by cluster in file order.
        const std::vector<std::byte> data =
            item.directory ? directoryBytes(id)
                           : std::vector<std::byte>(reinterpret_cast<const std::byte*>(item.content.data()),
                                                    reinterpret_cast<const std::byte*>(item.content.data()) +
                                                        item.content.size());
        if (item.directory) {
            // Where each child's file entry lands, for tests that damage one.
            std::size_t offset = id == kRoot ? 3 * kEntry : 0;
            for (ItemId child : item.children) {
                const std::size_t cluster = offset / m_options.clusterBytes;
                if (cluster < item.clusters.size())
                    m_items[child].entryOffset =
                        clusterOffset(item.clusters[cluster]) + offset % m_options.clusterBytes;
                offset += slotsOf(m_items[child].name) * kEntry;
            }
        }
        for (std::size_t i = 0; i < item.clusters.size(); ++i) {
            const std::size_t from = i * m_options.clusterBytes;
            // Stops once the data runs out. Data longer than the allocation is cut off at the last
            // cluster.
            if (from >= data.size())
                break;
            const std::size_t count = std::min<std::size_t>(m_options.clusterBytes, data.size() - from);
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from), count,
                        image.begin() + static_cast<std::ptrdiff_t>(clusterOffset(item.clusters[i])));
        }
    }
    // Assumes each list has exactly ceil(size / clusterBytes) clusters, as layOut allocates them,
    // so from never passes the end of bytes.
    auto writeTable = [&](const std::vector<std::uint32_t>& clusters, const std::vector<std::byte>& bytes) {
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            const std::size_t from = i * m_options.clusterBytes;
            const std::size_t count = std::min<std::size_t>(m_options.clusterBytes, bytes.size() - from);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), count,
                        image.begin() + static_cast<std::ptrdiff_t>(clusterOffset(clusters[i])));
        }
    };
    writeTable(m_upcaseClusters, m_upcase);
    writeTable(m_bitmapClusters, bitmap);
    return image;
}

// Each line holds a path, a size, a SHA-256 and a state, separated by tabs. The size is read and
// ignored. A missing manifest yields an empty list, and a missing field reads as empty.
std::vector<ExfatCardFile> ExfatCardManifest(const std::string& card) {
    std::vector<ExfatCardFile> files;
    std::ifstream in(fixturePath("exfat/" + card + ".manifest"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string path, size, sha256, state;
        std::getline(fields, path, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, sha256, '\t');
        std::getline(fields, state, '\t');
        files.push_back({path, sha256, state == "deleted"});
    }
    return files;
}

} // namespace salvora::test
