// SPDX-License-Identifier: GPL-3.0-or-later
// The file systems a volume can hold, and the names they go by in tables, panels, logs and on the command
// line.
#pragma once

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

// FAT12, FAT16 and FAT32: one FAT walker, FAT writer and FAT lost-directory scan read them.
bool isFatFamily(FileSystemKind kind);

} // namespace salvora
