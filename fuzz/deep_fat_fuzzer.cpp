// SPDX-License-Identifier: GPL-3.0-or-later
// Deep Search of FAT structures over fuzzed sectors: the input is a small card. Every sector goes through
// the recognisers, the rows through the assignment for both choices of file system, and then the whole run
// (scan, volumes, folder tree) reads the card as a medium and every folder is listed.
#include <cstdint>
#include <vector>

#include "deep_search_harness.h"
#include "fsrecovery/deep/deep_fat_rows.h"
#include "fsrecovery/deep/deep_search.h"
#include "storage/sector_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvora;
    constexpr std::size_t kMaxBytes = 4 << 20;
    if (size < kSectorSize || size > kMaxBytes)
        return 0;
    const ByteSpan bytes(reinterpret_cast<const std::byte*>(data), size);
    NullProgress progress;
    for (FileSystemKind fileSystem : {FileSystemKind::FAT16, FileSystemKind::FAT32}) {
        ScanTables tables;
        deep::ExamineChunk(bytes, 0, tables);
        (void)deep::AssignDirectories(tables, false, fileSystem, progress);
    }

    for (FileSystemKind fileSystem : {FileSystemKind::FAT16, FileSystemKind::FAT32}) {
        DeepSearchHarness harness(std::vector<std::byte>(bytes.begin(), bytes.end()), fileSystem,
                                  size / kSectorSize);
        (void)RunDeepSearch(harness.context);
        harness.listEveryFolder(DeepSearchFolderWalker(harness.context).get());
    }
    return 0;
}
