// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <array>

#include "base/text.h"
#include "carving/formats/carved_format.h"

namespace salvora {

// Builds the table once, on the first call, as a function-local static, so the returned span stays
// valid. Its order decides which format carvedFormatFor returns when two formats list the same
// extension, because the first match wins.
std::span<const CarvedFormat* const> carvedFormats() {
    static const std::array table{
        &jpegFormat(),     &pngFormat(), &gifFormat(),  &bmpFormat(), &riffFormat(),
        &tiffFormat(),     &pdfFormat(), &zipFormat(),  &mp3Format(), &isoMediaFormat(),
        &sevenZipFormat(), &rarFormat(), &gzipFormat(),
    };
    return table;
}

const CarvedFormat* carvedFormatFor(std::string_view bareExtension) {
    // The extension lists are written in upper case, so "gz" is matched as "GZ".
    std::string wanted = toUpperAscii(bareExtension);
    for (const CarvedFormat* format : carvedFormats())
        if (std::find(format->extensions.begin(), format->extensions.end(), wanted) !=
            format->extensions.end())
            return format;
    // Returns null when no format lists the extension.
    return nullptr;
}

} // namespace salvora
