// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/file_system_kind.h"

#include <array>

namespace salvora {

namespace {
constexpr std::array kAllKinds{FileSystemKind::FAT12, FileSystemKind::FAT16, FileSystemKind::FAT32,
                               FileSystemKind::NTFS,  FileSystemKind::exFAT, FileSystemKind::Unknown};
} // namespace

std::string_view fileSystemName(FileSystemKind kind) {
    switch (kind) {
    case FileSystemKind::FAT12:
        return "FAT12";
    case FileSystemKind::FAT16:
        return "FAT16";
    case FileSystemKind::FAT32:
        return "FAT32";
    case FileSystemKind::NTFS:
        return "NTFS";
    case FileSystemKind::exFAT:
        return "exFAT";
    case FileSystemKind::Unknown:
        return "Unknown";
    }
    return "Unknown";
}

std::optional<FileSystemKind> fileSystemKindNamed(std::string_view name) {
    for (FileSystemKind kind : kAllKinds)
        if (fileSystemName(kind) == name)
            return kind;
    return std::nullopt;
}

FileSystemKind fileSystemKindOf(std::string_view name) {
    return fileSystemKindNamed(name).value_or(FileSystemKind::Unknown);
}

bool isFatFamily(FileSystemKind kind) {
    switch (kind) {
    case FileSystemKind::FAT12:
    case FileSystemKind::FAT16:
    case FileSystemKind::FAT32:
        return true;
    case FileSystemKind::NTFS:
    case FileSystemKind::exFAT:
    case FileSystemKind::Unknown:
        return false;
    }
    return false;
}

} // namespace salvora
