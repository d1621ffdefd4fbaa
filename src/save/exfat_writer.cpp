// SPDX-License-Identifier: GPL-3.0-or-later
#include "save/exfat_writer.h"

#include <cstdint>
#include <limits>

#include "save/file_copier.h"
#include "storage/sector_reader.h"

namespace salvora {
namespace {

std::vector<ClusterExtent> extentsOf(const std::vector<exfat::ClusterRun>& runs) {
    std::vector<ClusterExtent> extents;
    extents.reserve(runs.size());
    for (const exfat::ClusterRun& run : runs)
        extents.push_back({run.firstCluster, run.clusterCount, false});
    return extents;
}

// Whether the bitmap gives any of the clusters to a file: for a deleted file, another one (a file renamed
// or moved leaves such a deleted copy of its entries behind, naming its live clusters).
bool anyAllocated(const std::vector<exfat::ClusterRun>& runs, const exfat::AllocationBitmap& bitmap) {
    for (const exfat::ClusterRun& run : runs)
        for (std::uint32_t i = 0; i < run.clusterCount; ++i)
            if (bitmap.allocated(run.firstCluster + i))
                return true;
    return false;
}

FatDataRule ruleOf(const exfat::ExfatFileCells& cells) {
    if (cells.noFatChain)
        return FatDataRule::Consecutive;
    return cells.deleted ? FatDataRule::FreeClusters : FatDataRule::Chain;
}

} // namespace

FileSaveOutcome SaveExfatFile(SaveContext& context, FileSaveRequest request,
                              const exfat::ExfatFileCells& cells) {
    const std::uint64_t listedSize = request.size;
    const std::uint64_t volumeEnd = MediumSectors(context.devices, context.devicePath)
                                        .value_or(std::numeric_limits<std::uint64_t>::max());
    exfat::ExfatVolume volume(context.devices, context.devicePath,
                              exfat::ExfatGeometryOf(context.params, volumeEnd));
    const exfat::ExfatGeometry& geometry = volume.geometry();
    const std::uint64_t clusterBytes = geometry.clusterBytes();
    // A deleted file's clusters are checked against the allocation bitmap, and a deleted chained file whose
    // chain is gone continues over the free clusters.
    if (cells.deleted)
        volume.loadTables();
    const std::uint64_t heapBytes = std::uint64_t{geometry.clusterCount} * clusterBytes;
    SizeToWrite size = sizeToWrite(listedSize, heapBytes);
    request.size = size.bytes;
    if (!prepareFile(context, request))
        return {};
    if (!geometry.isHeapCluster(cells.firstCluster) || clusterBytes == 0)
        return CreateEmptyFile(context, request.destinationPath);

    const std::vector<exfat::ClusterRun> runs =
        volume.clustersOf({cells.firstCluster, size.bytes, cells.noFatChain, cells.deleted});
    const std::uint64_t available = exfat::clustersIn(runs) * clusterBytes;
    if (available < size.bytes)
        size = {available, true};
    // A listed size of 0 stands for one block whose valid length is not known: write what is there.
    const std::uint64_t validBytes =
        listedSize == 0 ? std::numeric_limits<std::uint64_t>::max() : cells.validDataLength;
    FileSaveOutcome outcome = copyExtentsToFile(context, request.destinationPath, extentsOf(runs), size.bytes,
                                                request.askFlag, validBytes);
    outcome.cut = size.cut;
    outcome.rule = ruleOf(cells);
    if (cells.deleted && anyAllocated(runs, volume.bitmap()))
        outcome.doubt = DataDoubt::Overwritten;
    else if (cells.uncertain)
        outcome.doubt = DataDoubt::Uncertain;
    return outcome;
}

} // namespace salvora
