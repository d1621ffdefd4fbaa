// SPDX-License-Identifier: GPL-3.0-or-later
// The formats carving follows, over arbitrary bytes. The input is a type's extension and a line feed (a text
// that names no format picks one by its first byte), one byte for how the rest is cut into pieces, and the
// file's bytes. The header check runs on the first bytes; the end finder is fed the bytes once whole and once
// in pieces, and must come to the same answer both ways, never keeping more bytes than it was given.
#include <cstdint>
#include <string_view>

#include "carving/formats/carved_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvora;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t lineEnd = text.find('\n');
    if (lineEnd == std::string_view::npos || lineEnd + 2 > size)
        return 0;
    const CarvedFormat* chosen = carvedFormatFor(text.substr(0, lineEnd));
    if (chosen == nullptr)
        chosen = carvedFormats()[data[0] % carvedFormats().size()];
    std::uint32_t cut = data[lineEnd + 1] | 1u;
    ByteSpan bytes(reinterpret_cast<const std::byte*>(data + lineEnd + 2), size - lineEnd - 2);
    const CarvedFormat& format = *chosen;

    (void)format.checkHeader(bytes.first(std::min(bytes.size(), kHeaderWindow)));

    auto whole = format.newEndFinder();
    whole->feed(bytes);
    auto pieces = format.newEndFinder();
    for (std::size_t at = 0; at < bytes.size() && pieces->state() == FinderState::Following;) {
        std::size_t length = std::min<std::size_t>(bytes.size() - at, cut);
        pieces->feed(bytes.subspan(at, length));
        at += length;
        cut = cut * 1103515245u + 12345u;
        cut = (cut >> 16) % 4099 + 1;
    }
    std::uint64_t kept = whole->keepWhenCut(bytes.size());
    if (whole->state() != pieces->state() || kept != pieces->keepWhenCut(bytes.size()) || kept > bytes.size())
        __builtin_trap();
    if (whole->state() == FinderState::Ended && whole->end() != pieces->end())
        __builtin_trap();
    return 0;
}
