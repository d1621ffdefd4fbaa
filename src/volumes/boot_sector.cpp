// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/boot_sector.h"

namespace salvora {

bool hasBootSignature(ByteSpan sector) {
    return le8(sector, 0x1FE) == 0x55 && le8(sector, 0x1FF) == 0xAA;
}

bool isGptHeader(ByteSpan sector) {
    return bytesEqual(sector, 0, "EFI");
}

// Tests run in this order and the first match wins: exFAT and NTFS are both read from the OEM name
// at offset 3, FAT32 from 0x52 and FAT16 from 0x36. Unlike reportedFileSystemName, there is no
// boot-signature check here, and "NTFS" is matched on four bytes only.
std::optional<FileSystemKind> fileSystemLabel(ByteSpan sector) {
    if (bytesEqual(sector, 3, "EXFAT   "))
        return FileSystemKind::exFAT;
    if (bytesEqual(sector, 0x52, "FAT32"))
        return FileSystemKind::FAT32;
    if (bytesEqual(sector, 0x36, "FAT16"))
        return FileSystemKind::FAT16;
    if (bytesEqual(sector, 3, "NTFS"))
        return FileSystemKind::NTFS;
    return std::nullopt;
}

// Reads every field whatever the file system, so the caller must already have classified the
// sector; each field is widened to 32 bits, and the FAT16 and FAT32 values are both filled in.
FatBootFields parseFatBootFields(ByteSpan sector) {
    FatBootFields f;
    f.sectorsPerCluster = le8(sector, 0x0D);
    f.reservedSectors = le16(sector, 0x0E);
    f.rootEntries = le16(sector, 0x11);
    f.sectorsPerFat16 = le16(sector, 0x16);
    f.sectorsPerFat32 = le32(sector, 0x24);
    f.rootCluster = le32(sector, 0x2C);
    return f;
}

NtfsBootFields parseNtfsBootFields(ByteSpan sector) {
    NtfsBootFields f;
    f.sectorsPerCluster = le8(sector, 0x0D);
    f.mftCluster = le32(sector, 0x30);
    f.mftMirrorCluster = le32(sector, 0x38);
    f.clustersPerMftRecord = le32(sector, 0x40);
    f.clustersPerIndexRecord = le32(sector, 0x44);
    return f;
}

// Without the 0x55 0xAA signature the result is empty. FAT32 is checked at 0x52 before the
// three-byte "FAT" at 0x36, and that shorter match accepts FAT12 and FAT16 labels alike.
std::string reportedFileSystemName(ByteSpan sector) {
    if (!hasBootSignature(sector))
        return {};
    if (bytesEqual(sector, 3, "NTFS    "))
        return "NTFS";
    if (bytesEqual(sector, 3, "EXFAT   "))
        return "exFAT";
    if (bytesEqual(sector, 0x52, "FAT32"))
        return "FAT32";
    if (bytesEqual(sector, 0x36, "FAT"))
        return "FAT";
    return {};
}

} // namespace salvora
