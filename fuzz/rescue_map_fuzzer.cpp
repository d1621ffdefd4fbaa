// SPDX-License-Identifier: GPL-3.0-or-later
// The map of an image, as a user or another tool may hand it over: any text is a map or an error. A map that
// parses is asked what a mapped image asks of it, and written out and read back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "storage/rescue_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvora;
    auto map = parseRescueMap(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!map)
        return 0;
    (void)map->isCopied(0, map->size());
    (void)map->isCopied(map->size() / 2, UINT64_MAX);
    (void)map->missingAreas();
    auto again = parseRescueMap(formatRescueMap(*map, "fuzz"));
    if (!again || again->blocks().size() != map->blocks().size())
        std::abort();
    return 0;
}
