// SPDX-License-Identifier: GPL-3.0-or-later
// Writing one recovered file: the steps both writers share (the conflict step and counting, creating the
// output, copying clusters off the medium) so the FAT and NTFS writers only say which clusters hold the data.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "save/save_context.h"

namespace salvora {

// A run of clusters in file order; a sparse run has no clusters on the volume and reads as zeros.
struct ClusterExtent {
    std::uint64_t firstCluster = 0;
    std::uint64_t clusterCount = 0;
    bool sparse = false;
};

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

// Creates the output (truncating an existing file) and copies size bytes from the extents into it. The
// copy ends early when the extents run out or a stop flag is set; a block the medium cannot deliver is
// written as zeros, and so is every byte from validBytes on (what a file system reads past a file's valid
// data). A full destination stops the whole save with the product's message.
FileSaveOutcome copyExtentsToFile(SaveContext& context, const std::string& path,
                                  const std::vector<ClusterExtent>& extents, std::uint64_t size,
                                  std::uint16_t askFlag,
                                  std::uint64_t validBytes = std::numeric_limits<std::uint64_t>::max());

// Creates (or truncates) the output and writes bytes into it, for data kept inside a record.
FileSaveOutcome writeBytesToFile(SaveContext& context, const std::string& path, const std::byte* bytes,
                                 std::uint64_t size);

// Creates or truncates the file and closes it.
FileSaveOutcome CreateEmptyFile(SaveContext& context, const std::string& path);

} // namespace salvora
