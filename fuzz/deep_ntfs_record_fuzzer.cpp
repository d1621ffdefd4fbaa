// SPDX-License-Identifier: GPL-3.0-or-later
// Deep Search of NTFS file records over fuzzed sectors: the classification of the first 1024 bytes as a
// record (what AddMftRecord would insert) and as a clue to the volume's layout, then the whole scan with the
// tree building and the listing of every folder, over the input laid out as a medium of up to 16 sectors.
#include <cstdint>
#include <vector>

#include "deep_search_harness.h"
#include "fsrecovery/deep/deep_ntfs.h"
#include "fsrecovery/deep/deep_ntfs_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvora;
    if (size > 16 * 512)
        return 0;
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    const std::vector<std::byte> input(bytes, bytes + size);
    if (size >= 512)
        (void)looksLikeDeepMftRecord(ByteSpan(input).first(512));
    (void)parseDeepMftRecord(input);
    NtfsLayoutClues clues;
    clues.addRecord(input, 4096);
    clues.addRecord(input, 64);
    if (size >= 512)
        clues.addBootSector(ByteSpan(input).first(512), 64);
    (void)clues.layout();

    DeepSearchHarness harness(input, FileSystemKind::NTFS, 16);
    (void)RunDeepNtfsSearch(harness.context);
    harness.listEveryFolder(DeepNtfsFolderWalker(harness.context).get());
    return 0;
}
