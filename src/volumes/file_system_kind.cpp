// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/file_system_kind.h"

namespace salvora {

namespace {

// A row per kind: its name, the family whose code reads it, and the flag isWalkedFileSystem
// returns, which is false for FAT12 although its family is Fat.
struct KindRow {
    FileSystemKind kind;
    std::string_view name;
    FileSystemFamily family;
    bool walked;
};

// Every kind in the enum's order.
constexpr std::array kKinds{
    KindRow{FileSystemKind::FAT12, "FAT12", FileSystemFamily::Fat, false},
    KindRow{FileSystemKind::FAT16, "FAT16", FileSystemFamily::Fat, true},
    KindRow{FileSystemKind::FAT32, "FAT32", FileSystemFamily::Fat, true},
    KindRow{FileSystemKind::NTFS, "NTFS", FileSystemFamily::Ntfs, true},
    KindRow{FileSystemKind::exFAT, "exFAT", FileSystemFamily::Exfat, true},
    KindRow{FileSystemKind::Unknown, "Unknown", FileSystemFamily::None, false},
};

// Row i must hold kind i and the last row must be Unknown's, because rowOf indexes the table by
// the enum's value; a row added out of place or missing stops the build at the static_assert.
constexpr bool holdsEveryKind() {
    for (std::size_t i = 0; i < kKinds.size(); ++i)
        if (static_cast<std::size_t>(kKinds[i].kind) != i)
            return false;
    return kKinds.size() == static_cast<std::size_t>(FileSystemKind::Unknown) + 1;
}
static_assert(holdsEveryKind(), "one row per file-system kind, in the enum's order");

// A value cast from a stored number may lie outside the enum: it reads as Unknown.
const KindRow& rowOf(FileSystemKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    // For example, a stored byte 9 is past the six rows and gets the last row, Unknown's.
    return index < kKinds.size() ? kKinds[index] : kKinds.back();
}

} // namespace

std::string_view fileSystemName(FileSystemKind kind) {
    return rowOf(kind).name;
}

// A linear scan comparing names exactly and case-sensitively, so "ntfs" or "NTFS " gives nullopt,
// while "Unknown" gives the Unknown kind.
std::optional<FileSystemKind> fileSystemKindNamed(std::string_view name) {
    for (const KindRow& row : kKinds)
        if (row.name == name)
            return row.kind;
    return std::nullopt;
}

FileSystemKind fileSystemKindOf(std::string_view name) {
    return fileSystemKindNamed(name).value_or(FileSystemKind::Unknown);
}

bool isWalkedFileSystem(FileSystemKind kind) {
    return rowOf(kind).walked;
}

FileSystemFamily fileSystemFamily(FileSystemKind kind) {
    return rowOf(kind).family;
}

} // namespace salvora
