// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter record of the selected volume, computed from its boot sector with fall-backs to the
// backup boot sectors (FAT32: S + 6; NTFS: the last sector E).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/device_namespace.h"
#include "volumes/volume_state.h"

namespace salvora {

// Fills volumes.volumeParameters from volumes.selectedVolume; true on success. Reports nothing itself.
bool ComputeVolumeParameters(VolumeState& volumes, const DeviceNamespace& devices);

// Whether a parameter record could have been computed from a boot sector: sectors per cluster fit the byte
// they are read from, reserved sectors their 16-bit count, root sectors a 16-bit entry count / 16, and an
// MFT record has 2, 4, 6 or 8 sectors (0 everywhere: nothing computed). A record that comes from anywhere
// else (a recovery log) is checked with it before a walker sizes a buffer or a loop by its fields. An exFAT
// record has its own ranges: clusters of up to 32 MiB, a FAT offset of 32 bits.
bool FitsBootSectorRanges(const VolumeParameters& params, FileSystemKind kind);
// The same for a record whose file system is not known: whether it fits the ranges of any.
bool FitsSomeBootSectorRanges(const VolumeParameters& params);

// One field of a parameter record, by the name `salvora params` shows it under.
struct ParameterField {
    std::string_view name;
    std::uint64_t value;
};

// The fields the kind's computation fills besides SPC and Cluster0Start: the FAT layout (FAT16, FAT32 and
// exFAT, which keeps its layout in the same fields) or the MFT's; none for a kind that is not computed.
std::vector<ParameterField> FileSystemParameterFields(const VolumeParameters& params, FileSystemKind kind);

// Whether every structure the record points at (both FATs, the MFT and its mirror) starts on a medium of
// mediumSectors sectors; positions of 0 (not found) pass. A computed record always does: each of them was
// read from the medium to be accepted.
bool LiesOnMedium(const VolumeParameters& params, std::uint64_t mediumSectors);

// NTFS from 35 GiB up, FAT32 from 1 MiB up, else Unknown, from the size alone.
FileSystemKind GuessFileSystemBySize(std::uint64_t startSector, std::uint64_t endSector);

// Maps a file-system name as the system or a table row gives it to FAT16, FAT32, NTFS, exFAT or Unknown.
FileSystemKind NormaliseFileSystemName(std::string_view name);

} // namespace salvora
