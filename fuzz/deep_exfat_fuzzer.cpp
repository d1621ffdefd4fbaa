// SPDX-License-Identifier: GPL-3.0-or-later
// Deep Search for exFAT over fuzzed sectors: the search for a boot region, the landmarks a volume without
// one leaves (FAT start, up-case data, root entries) and the layout inferred from them, the walk of what was
// found and the listing of every folder, over the input laid out as a medium of up to 1 MiB.
#include <cstdint>
#include <vector>

#include "deep_search_harness.h"
#include "fsrecovery/deep/deep_exfat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvora;
    constexpr std::size_t kLargestInput = 1024 * 1024;
    if (size > kLargestInput)
        return 0;
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    DeepSearchHarness harness(std::vector<std::byte>(bytes, bytes + size), FileSystemKind::exFAT,
                              (size + 511) / 512);
    (void)deep::RunDeepExfatSearch(harness.context);
    harness.listEveryFolder(deep::DeepExfatFolderWalker(harness.context).get());
    return 0;
}
