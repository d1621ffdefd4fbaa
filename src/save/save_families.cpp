// SPDX-License-Identifier: GPL-3.0-or-later
#include "save/save_families.h"

#include "save/deep_save_volumes.h"
#include "save/exfat_writer.h"
#include "save/fat_writer.h"
#include "save/listed_file_writer.h"
#include "save/ntfs_writer.h"

namespace salvora {
namespace {

std::uint64_t locationCell(const FileListRow& row) {
    return listCellNumber(row.cells[file_list::Debug1]);
}

FileSaveOutcome writeFatRow(SaveContext& context, const FileListRow& row, FileSaveRequest& request) {
    request.startCluster = static_cast<std::uint32_t>(locationCell(row));
    return SaveFatFile(context, request);
}

FileSaveOutcome writeNtfsRow(SaveContext& context, const FileListRow& row, FileSaveRequest& request) {
    request.recordSector = locationCell(row);
    request.stream = row.stream;
    return SaveNtfsFile(context, request);
}

FileSaveOutcome writeExfatRow(SaveContext& context, const FileListRow& row, FileSaveRequest& request) {
    return SaveExfatFile(context, request, exfat::exfatFileCells(row));
}

// An NTFS search rebuilds one volume from records: its parameters are those of the save context.
std::unique_ptr<SaveVolumeSelector> oneVolume(DeepSearchContext&) {
    return nullptr;
}

// A row whose volume's type is not known (a damaged log) is read as the FAT rows it was listed from.
constexpr FamilyTable<SaveFamily> kSaveFamilies{{
    {FileSystemFamily::None, writeFatRow, DeepSearchVolumeRows},
    {FileSystemFamily::Fat, writeFatRow, DeepSearchVolumeRows},
    {FileSystemFamily::Ntfs, writeNtfsRow, oneVolume},
    {FileSystemFamily::Exfat, writeExfatRow, DeepSearchVolumeRows},
}};
static_assert(holdsEveryFamily(kSaveFamilies));

} // namespace

const SaveFamily& saveFamilyOf(FileSystemKind kind) {
    return familyRow(kSaveFamilies, kind);
}

} // namespace salvora
