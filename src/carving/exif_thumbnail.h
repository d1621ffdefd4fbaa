// SPDX-License-Identifier: GPL-3.0-or-later
// The small preview a camera stores inside a JPEG file: a second, complete JPEG of about 160 x 120 pixels
// in the Exif segment (APP1), pointed at by the second image directory of its TIFF structure. Decoding it
// costs a fraction of a millisecond where the picture itself, at 12 megapixels, costs hundreds.
#pragma once

#include <cstddef>
#include <optional>

#include "base/bytes.h"

namespace salvora {

struct ByteExtent {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Where the Exif preview of a JPEG file lies within jpeg (the file's first bytes are enough: the Exif
// segment comes before the picture data). None when the file has no Exif segment, the segment has no
// preview, or the preview would lie outside the segment or does not start like a JPEG file.
std::optional<ByteExtent> findExifThumbnail(ByteSpan jpeg);

} // namespace salvora
