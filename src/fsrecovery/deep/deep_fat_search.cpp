// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/deep/deep_fat_search.h"

#include <vector>

#include "fsrecovery/deep/deep_fat_rows.h"
#include "fsrecovery/deep/deep_fat_volumes.h"
#include "fsrecovery/deep/volume_trees.h"
#include "fsrecovery/fat/fat_walker.h"
#include "storage/sector_reader.h"

namespace salvora::deep {
namespace {

// Turns DirectoryTable row `row` into a found-folder row named "DIR" followed by n, copying its
// sector, self and parent clusters, date, time and Cluster0Start. Size 0 and attribute 16 (the FAT
// directory bit) mark it as a folder. The caller's counter runs across all volumes, so the names
// stay unique: DIR0, DIR1 and so on.
void addDirectoryRow(TextTable& foundFolders, const TextTable& directories, std::size_t row,
                     std::uint64_t n) {
    const std::size_t out = foundFolders.appendRow();
    foundFolders.setCell(out, found_folder::Name, "DIR" + std::to_string(n));
    foundFolders.setCell(out, found_folder::Sector, directories.cell(row, directory_row::Sector));
    foundFolders.setCell(out, found_folder::Self, directories.cell(row, directory_row::Self));
    foundFolders.setCell(out, found_folder::Parent, directories.cell(row, directory_row::Parent));
    foundFolders.setCell(out, found_folder::Date, directories.cell(row, directory_row::Date));
    foundFolders.setCell(out, found_folder::Time, directories.cell(row, directory_row::Time));
    foundFolders.setCell(out, found_folder::Size, "0");
    foundFolders.setCell(out, found_folder::Attr, "16");
    foundFolders.setCell(out, found_folder::Type, "FOLDER");
    foundFolders.setCell(out, found_folder::Cluster0Start,
                         directories.cell(row, directory_row::Cluster0Start));
}

} // namespace

// Reads the range chunk by chunk and leaves every finding in context.tables through ExamineChunk.
// deviceOpened stays false when the device cannot be opened. stopped is set when the stop flag is
// seen before a chunk, and the rows from earlier chunks are kept.
FatScanResult ScanForFatStructures(DeepSearchContext& context) {
    FatScanResult result;
    const std::uint64_t first = context.rangeStart;
    const std::uint64_t end = context.rangeEnd;
    context.progress.setRange(first, end);
    context.progress.setTotalText(sectorsScannedText(end));

    DeviceHandle handle;
    if (!handle.open(context.devices, context.devicePath))
        return result;
    result.deviceOpened = true;
    std::vector<std::byte> chunk(std::size_t{kDeepScanChunkSectors} * kSectorSize);
    for (std::uint64_t position = first; position < end; position += kDeepScanChunkSectors) {
        context.progress.setPosition(position);
        if (context.stop) {
            result.stopped = true;
            break;
        }
        handle.seek(position);
        std::size_t bytesRead = 0;
        // A failed read drops the whole chunk: none of its sectors is examined, and the scan goes
        // on at the next chunk.
        if (!handle.read(chunk.data(), chunk.size(), bytesRead))
            continue;
        // The span is cut to bytesRead, so a short last read hands over only the bytes the device
        // returned.
        ExamineChunk(ByteSpan(chunk.data(), bytesRead), position, context.tables);
        // The medium ends inside this chunk.
        if (bytesRead < chunk.size())
            break;
    }
    // Set to the end whether the loop finished, stopped or met the end of the medium, so the bar
    // always ends full.
    context.progress.setPosition(end);
    return result;
}

// Builds one folder tree per volume into context.folders. Each volume's directory rows become
// found-folder rows in a fresh ScanTables, its parameters are loaded, and its tree is built and
// grafted onto the session's tree. DirectoryTable is read in a single pass, so each volume's rows
// must follow one another in volume order; rows of volume 0 are skipped wherever they stand.
void BuildVolumeFolders(DeepSearchContext& context) {
    FolderModel& model = context.folders;
    TextTable& directories = context.tables.DirectoryTable;
    model.reset();
    context.tables.TreeLinkTable.clear();
    model.tree.ensureRoot();
    if (context.deep.VolumeCount > 1)
        directories.sortByColumn(directory_row::Volume);

    // The FAT copies of the volumes inferred from directories are located first, all in one pass.
    FindFatCopies(context.devices, context.devicePath, context.tables.VolumeParamTable, context.progress);
    std::uint64_t n = 0;
    std::size_t position = 0;
    // Shared by all volumes through GraftVolumeTree; it starts as no item.
    TreeItem miscellaneous = kNoTreeItem;
    for (std::uint64_t v = 1; v <= context.deep.VolumeCount; ++v) {
        ScanTables volumeTables;
        TextTable& foundFolders = volumeTables.FoundFolderTable;
        if (v == 1)
            foundFolders.setCell(AppendMiscellaneousRow(foundFolders), found_folder::SysID, "0");
        // position is not reset per volume: the row that ends one volume's run, by carrying a
        // different volume, is the first row the next volume sees.
        for (; position < directories.rowCount(); ++position) {
            const std::uint64_t volume = cellValue(directories.cell(position, directory_row::Volume));
            if (volume == kNoVolume)
                continue;
            if (volume != v)
                break;
            addDirectoryRow(foundFolders, directories, position, n++);
        }

        // Must come before the FatVolume below, which reads the parameters and type this call
        // loads into context.volumes.
        DeepFatVolumes(context.tables, context.volumes, context.deep).LoadVolumeRow(v);
        FolderModel volumeModel;
        // The directory number is handed to each volume's model and read back afterwards, so the
        // numbering continues across volumes.
        volumeModel.nextDirNumber = model.nextDirNumber;
        fat::FatVolume volume(context.devices, context.devicePath, context.volumes.volumeParameters,
                              context.volumes.partType == FileSystemKind::FAT32);
        FolderTreeBuilder builder(volumeModel, volumeTables, &context.progress);
        volumeModel.tree.ensureRoot();
        builder.BuildTree(kFatRootParent, [&](FolderTreeBuilder& b) { fat::NameRootFolders(volume, b); });
        model.nextDirNumber = volumeModel.nextDirNumber;
        GraftVolumeTree(volumeModel, model, context.tables, miscellaneous);
    }
    model.tree.setExpanded(model.tree.root(), true);
    model.tree.sortChildrenByText(model.tree.root());
    directories.clear();
}

DeepSearchOutcome RunDeepFatSearch(DeepSearchContext& context) {
    DeepSearchOutcome outcome;
    VolumeState& volumes = context.volumes;
    volumes.volumeParameters = volumes.computedParameters;
    volumes.partType = context.fileSystem;

    const FatScanResult scan = ScanForFatStructures(context);
    outcome.stopped = scan.stopped;
    if (scan.stopped) {
        // What the scan found so far is still used; the working set starts again from the selection's own.
        volumes.volumeParameters = volumes.computedParameters;
    }

    TextTable& found = context.tables.VolumeParamTableFound;
    // With no directory start found, the first boot sector alone describes the volume.
    // singleVolume is set only when ValidateRootDirectory returns 2, meaning its root directory
    // holds two named files.
    if (context.tables.DirectoryTable.empty() && !found.empty()) {
        FileSystemKind partType = FileSystemKind::Unknown;
        VolumeParameters params = ParametersOfVolumeRow(found, 0, partType);
        volumes.volumeParameters = params;
        volumes.partType = partType;
        context.deep.singleVolume = ValidateRootDirectory(context.devices, context.devicePath, params,
                                                          partType == FileSystemKind::FAT32) == 2;
    }
    if (context.tables.DirectoryTable.empty() && found.empty()) {
        context.folders.tree.ensureRoot();
        outcome.nothingFound = true;
        return outcome;
    }

    context.deep.VolumeCount =
        AssignDirectories(context.tables, context.deep.singleVolume, context.fileSystem, context.progress);
    // Rows were found but none could be placed in a volume; the session gets an empty tree, as
    // when nothing was found.
    if (context.deep.VolumeCount == 0) {
        context.folders.tree.ensureRoot();
        outcome.nothingFound = true;
        return outcome;
    }
    context.progress.setStatus(std::string(kStoringDirectoryInformation));
    BuildVolumeFolders(context);
    // BuildVolumeFolders leaves the last volume loaded, so volume 1 is made current again.
    DeepFatVolumes(context.tables, volumes, context.deep).LoadVolumeRow(1);
    return outcome;
}

} // namespace salvora::deep
