// SPDX-License-Identifier: GPL-3.0-or-later
// The Exif preview locator over arbitrary bytes: whatever it returns must lie inside the input and start
// like a JPEG file.
#include <cstdint>

#include "carving/exif_thumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvora;
    const ByteSpan bytes = asBytes(data, size);
    if (auto extent = findExifThumbnail(bytes)) {
        if (!hasBytes(bytes, extent->offset, extent->length) || le8(bytes, extent->offset) != 0xFF ||
            le8(bytes, extent->offset + 1) != 0xD8)
            __builtin_trap();
    }
    return 0;
}
