// SPDX-License-Identifier: GPL-3.0-or-later
// GIF: "GIF87a" or "GIF89a", the logical screen descriptor (7 bytes, with the size of a global colour table),
// then blocks: extensions (0x21, a label, sub-blocks), images (0x2C, a 9-byte descriptor, a local colour
// table, the LZW code size and sub-blocks) and the trailer 0x3B that ends the file. Sub-blocks are a length
// byte and as many bytes, closed by a zero length.
#include "carving/formats/carved_format.h"

namespace salvora {
namespace {

constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;

// The colour table that a packed-fields byte announces: 3 * 2^(n+1) bytes when its top bit is set.
std::uint64_t colourTableSize(std::uint8_t packed) {
    return (packed & 0x80) ? 3u << ((packed & 0x07) + 1) : 0;
}

bool isBlockIntroducer(std::uint8_t byte) {
    return byte == kExtensionIntroducer || byte == kImageSeparator || byte == kTrailer;
}

// The version, a screen that is not empty, and, when the window holds it, a block introducer after the global
// colour table.
HeaderVerdict checkGifHeader(ByteSpan head) {
    if (!bytesEqual(head, 0, "GIF87a") && !bytesEqual(head, 0, "GIF89a"))
        return HeaderVerdict::Impossible;
    if (!hasBytes(head, 0, 13))
        return HeaderVerdict::Plausible;
    if (le16(head, 6) == 0 || le16(head, 8) == 0)
        return HeaderVerdict::Impossible;
    std::uint64_t firstBlock = 13 + colourTableSize(le8(head, 10));
    if (firstBlock < head.size() && !isBlockIntroducer(le8(head, static_cast<std::size_t>(firstBlock))))
        return HeaderVerdict::Impossible;
    return HeaderVerdict::Plausible;
}

class GifEndFinder final : public EndFinder {
public:
    GifEndFinder() { next(0, 13); }

private:
    enum class Expect { ScreenDescriptor, Block, ExtensionLabel, ImageDescriptor, CodeSize, SubBlockLength };

    void onRecord(ByteSpan record) override {
        std::uint8_t byte = le8(record, 0);
        switch (m_expect) {
        case Expect::ScreenDescriptor:
            m_expect = Expect::Block;
            return next(colourTableSize(le8(record, 10)), 1);
        case Expect::Block:
            if (byte == kTrailer)
                return endAt(position());
            if (byte == kExtensionIntroducer) {
                m_expect = Expect::ExtensionLabel;
                return next(0, 1);
            }
            if (byte == kImageSeparator) {
                m_expect = Expect::ImageDescriptor;
                return next(0, 9);
            }
            return lose();
        case Expect::ExtensionLabel:
            m_expect = Expect::SubBlockLength;
            return next(0, 1);
        case Expect::ImageDescriptor:
            m_expect = Expect::CodeSize;
            return next(colourTableSize(le8(record, 8)), 1);
        case Expect::CodeSize:
            if (byte < 1 || byte > 12)
                return lose();
            m_expect = Expect::SubBlockLength;
            return next(0, 1);
        case Expect::SubBlockLength:
            if (byte == 0) {
                m_expect = Expect::Block;
                return next(0, 1);
            }
            return next(byte, 1);
        }
    }

    Expect m_expect = Expect::ScreenDescriptor;
};

constexpr std::string_view kExtensions[] = {"GIF"};

} // namespace

const CarvedFormat& gifFormat() {
    static const CarvedFormat format{"GIF", kExtensions, checkGifHeader, makeEndFinder<GifEndFinder>};
    return format;
}

} // namespace salvora
