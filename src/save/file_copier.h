// SPDX-License-Identifier: GPL-3.0-or-later
// Writing one recovered file: the steps both writers share (the conflict step and counting, creating the
// output, copying clusters off the medium) so the FAT and NTFS writers only say which clusters hold the data.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "fsrecovery/cluster_run.h"
#include "save/save_context.h"
#include "storage/sector_reader.h"

namespace salvora {

using ClusterExtent = ClusterRun;

// A file listed with size 0 is saved as one 4096-byte block: the listing may be wrong, the data may not be.
inline constexpr std::uint64_t kSizeForEmptyFiles = 4096;

// The number of bytes to write for a listed size (0 standing for one block) when the volume can give the
// file no more than available bytes (none: no bound is known). A listed size beyond that is cut there.
struct SizeToWrite {
    std::uint64_t bytes = 0;
    bool cut = false; // the listed size itself was more than available
};
SizeToWrite sizeToWrite(std::uint64_t listedSize, std::optional<std::uint64_t> available);

// The bytes the extents hold, sparse ones included (at most 2^64 - 1).
std::uint64_t bytesOfExtents(const std::vector<ClusterExtent>& extents, std::uint64_t clusterBytes);

// The conflict step, counting and the start of the file's progress. False when the file is to be skipped.
bool prepareFile(SaveContext& context, FileSaveRequest& request);

// Where the bytes of a file come from, in file order: clusters of the volume, or what is decompressed from
// them.
class FileBytes {
public:
    virtual ~FileBytes() = default;
    // Fills the start of block with the file's next bytes, reading the medium through handle, and says how
    // many it gave: at most block.size(), 0 when it has no more.
    virtual std::size_t next(DeviceHandle& handle, std::span<std::byte> block) = 0;
};

// Creates the output (truncating an existing file) and copies size bytes from source into it. The copy ends
// early when source runs out or a stop flag is set. A full destination stops the whole save with the
// product's message.
FileSaveOutcome copyToFile(SaveContext& context, const std::string& path, FileBytes& source,
                           std::uint64_t size, std::uint16_t askFlag);

// copyToFile from the clusters of the extents: a block the medium cannot deliver is written as zeros, and
// so is every byte from validBytes on (what a file system reads past a file's valid data).
FileSaveOutcome copyExtentsToFile(SaveContext& context, const std::string& path,
                                  const std::vector<ClusterExtent>& extents, std::uint64_t size,
                                  std::uint16_t askFlag,
                                  std::uint64_t validBytes = std::numeric_limits<std::uint64_t>::max());

// Reads the sectors from sector on into buffer; a stretch the medium refuses is read again sector by
// sector, and what still fails is left zero. False when some sector could not be read.
bool readSectorsOrZeros(DeviceHandle& handle, std::uint64_t sector, std::span<std::byte> buffer);

// Creates (or truncates) the output and writes bytes into it, for data kept inside a record.
FileSaveOutcome writeBytesToFile(SaveContext& context, const std::string& path, const std::byte* bytes,
                                 std::uint64_t size);

// Creates or truncates the file and closes it.
FileSaveOutcome CreateEmptyFile(SaveContext& context, const std::string& path);

} // namespace salvora
