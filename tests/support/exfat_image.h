// SPDX-License-Identifier: GPL-3.0-or-later
// exFAT volumes built in memory with exact ground truth: boot region and its backup with the checksum, FAT,
// allocation bitmap, up-case table, root directory with its label, folders and files with their entry sets,
// and deletion done the way each kind of writer does it (type bytes cleared with the checksum kept, the
// bitmap bits cleared, the FAT chain kept or zeroed). No tool on this machine writes files into exFAT
// without root, so the walkers' cases start here; the images made by the real driver complement them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace salvora::test {

struct ExfatImageOptions {
    std::uint64_t volumeBytes = 8 * 1024 * 1024;
    std::uint32_t clusterBytes = 4096;
    std::uint32_t fatOffsetSectors = 128;
    std::uint32_t heapAlignmentSectors = 256; // the heap starts on a multiple of this after the FAT
    std::uint64_t partitionOffset = 0;        // written into the boot sector
    std::u16string label = u"CARD";
    std::uint32_t rootClusters = 1; // clusters of the root directory (chained in a row)
};

struct ExfatFileOptions {
    bool noFatChain = true;
    // The clusters to use, in file order; empty: the next free ones in a row.
    std::vector<std::uint32_t> clusters;
    std::optional<std::uint64_t> validDataLength; // default: the data length
    std::uint32_t modified = 0x5A8C7BCF;          // FAT date and time word
    std::uint8_t modifiedTenMs = 0;
    std::uint8_t modifiedUtcOffset = 0;
    std::uint16_t extraAttributes = 0x20;
    // Data length to record instead of the content's size (for damaged entries).
    std::optional<std::uint64_t> dataLength;
};

class ExfatImageBuilder {
public:
    using ItemId = std::size_t;
    static constexpr ItemId kRoot = 0;

    using Options = ExfatImageOptions;
    using FileOptions = ExfatFileOptions;

    enum class Deletion {
        KeepChain, // type bits, bitmap bits cleared; the FAT chain stays (the Linux driver, FatFs)
        ZeroChain, // and the FAT entries of a chained file zeroed (exfat-fuse)
    };

    ExfatImageBuilder() : ExfatImageBuilder(Options{}) {}
    explicit ExfatImageBuilder(Options options);

    ItemId addDirectory(ItemId parent, std::u16string name, FileOptions options = {});
    ItemId addFile(ItemId parent, std::u16string name, std::string content, FileOptions options = {});
    // Deletes an item (a folder with everything in it) when the image is built.
    void remove(ItemId item, Deletion style = Deletion::KeepChain);
    // Marks clusters allocated without giving them to any item (data of a file that is not listed).
    void claim(std::vector<std::uint32_t> clusters);

    std::vector<std::byte> build();

    // Layout facts of the last build, for tests that damage the image.
    std::uint32_t firstCluster(ItemId item) const {
        return m_items.at(item).clusters.empty() ? 0 : m_items.at(item).clusters.front();
    }
    const std::vector<std::uint32_t>& clustersOf(ItemId item) const { return m_items.at(item).clusters; }
    std::uint64_t clusterOffset(std::uint32_t cluster) const;
    // Byte offset of the item's file entry in the image (its parent's directory).
    std::uint64_t entryOffset(ItemId item) const { return m_items.at(item).entryOffset; }
    std::uint64_t fatOffsetBytes() const { return std::uint64_t{m_options.fatOffsetSectors} * 512; }
    std::uint64_t heapOffsetBytes() const { return std::uint64_t{m_heapSector} * 512; }
    std::uint32_t clusterCount() const { return m_clusterCount; }
    std::uint32_t rootCluster() const { return m_items.at(kRoot).clusters.front(); }
    std::uint32_t bitmapCluster() const { return m_bitmapCluster; }

private:
    struct Item {
        ItemId parent = kRoot;
        std::u16string name;
        bool directory = false;
        std::string content;
        FileOptions options;
        std::vector<ItemId> children;
        std::vector<std::uint32_t> clusters;
        std::uint64_t entryOffset = 0;
        bool deleted = false;
        Deletion deletion = Deletion::KeepChain;
    };

    std::uint32_t allocate(std::uint32_t count, std::vector<std::uint32_t>& out);
    std::vector<std::byte> entrySet(const Item& item) const;
    std::vector<std::byte> directoryBytes(ItemId directory) const;
    void layOut();
    void writeBootRegion(std::vector<std::byte>& image) const;
    void writeChain(std::vector<std::byte>& image, const std::vector<std::uint32_t>& clusters) const;
    void setAllocated(std::vector<std::byte>& bitmap, std::uint32_t cluster, bool allocated) const;
    bool deletedWithAncestors(ItemId item) const;

    Options m_options;
    std::vector<Item> m_items;
    std::vector<std::uint32_t> m_claimed;
    std::vector<bool> m_used; // by cluster index - 2, during layout
    std::uint32_t m_sectorsPerCluster = 8;
    std::uint32_t m_fatLengthSectors = 0;
    std::uint32_t m_heapSector = 0;
    std::uint32_t m_clusterCount = 0;
    std::uint32_t m_bitmapCluster = 0;
    std::vector<std::uint32_t> m_bitmapClusters;
    std::vector<std::uint32_t> m_upcaseClusters;
    std::vector<std::byte> m_upcase;
};

// The up-case table the builder writes: a to z, the Latin-1 small letters, the rest as they are.
std::vector<std::byte> BuilderUpcaseTable();

// One line of the manifest the exFAT fixture script writes beside the card the real driver wrote.
struct ExfatCardFile {
    std::string path; // below the card's root, without a leading "/"
    std::string sha256;
    bool deleted = false;
};
// Every file put on fixtures/exfat/<card>.img (card, second); empty when no card could be written (no root,
// loop or FUSE).
std::vector<ExfatCardFile> ExfatCardManifest(const std::string& card = "card");

} // namespace salvora::test
