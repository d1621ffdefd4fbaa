// SPDX-License-Identifier: GPL-3.0-or-later
// The file systems a volume can hold, the names they go by in tables, panels, logs and on the command line,
// and the families of them that one set of code reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace salvora {

enum class FileSystemKind : std::uint8_t { FAT12, FAT16, FAT32, NTFS, exFAT, Unknown };

// "FAT12", "FAT16", "FAT32", "NTFS", "exFAT", "Unknown".
std::string_view fileSystemName(FileSystemKind kind);
inline std::string fileSystemText(FileSystemKind kind) {
    return std::string(fileSystemName(kind));
}

// The kind whose name is exactly name; nullopt for any other text.
std::optional<FileSystemKind> fileSystemKindNamed(std::string_view name);
// The same, Unknown for any other text (a table cell, a stored row).
FileSystemKind fileSystemKindOf(std::string_view name);

// Whether Basic and Deep Search read volumes of the kind: FAT16, FAT32, NTFS and exFAT. FAT12 is named
// where a boot sector or a partition type says so, but nothing reads its 12-bit FAT entries.
bool isWalkedFileSystem(FileSystemKind kind);

// The families of file systems, each read by one set of code: FAT12, FAT16 and FAT32 by the FAT walker,
// writer and lost-directory scan, NTFS by the MFT record walker, exFAT by the entry-set walker. None is the
// family of a volume whose file system is not recognised.
//
// Each engine keeps what it does for a family in one FamilyTable, a row per family in this order, and
// looks the row up by a volume's kind; a new family is a folder of its own code and a row in each table.
enum class FileSystemFamily : std::uint8_t { None, Fat, Ntfs, Exfat };
inline constexpr std::size_t kFileSystemFamilyCount = 4;

FileSystemFamily fileSystemFamily(FileSystemKind kind);

template <typename Row> using FamilyTable = std::array<Row, kFileSystemFamilyCount>;

// Whether every row of table names the family of its place and, where its type says how (a complete()
// member), has every operation filled in. Each table is checked with it in a static_assert, so a family
// added to the enum stops the build until every table has its row.
template <typename Row> constexpr bool holdsEveryFamily(const FamilyTable<Row>& table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].family) != i)
            return false;
        if constexpr (requires(const Row& row) { row.complete(); })
            if (!table[i].complete())
                return false;
    }
    return true;
}

// The row of table for the family of kind.
template <typename Row> const Row& familyRow(const FamilyTable<Row>& table, FileSystemKind kind) {
    return table[static_cast<std::size_t>(fileSystemFamily(kind))];
}

} // namespace salvora
