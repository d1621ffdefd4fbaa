// SPDX-License-Identifier: GPL-3.0-or-later
// ISO base media files (MP4, MOV, 3GP, M4A, HEIC, AVIF, CR3): a sequence of top-level boxes, each a
// big-endian u32 size (1: a u64 size follows the type; 0: the box runs to the end of the file) and a
// four-character type. The file ends with the last box of a known top-level type; whatever follows it is no
// box of the file.
#include <algorithm>
#include <array>

#include "carving/formats/carved_format.h"

namespace salvora {
namespace {

constexpr std::array<std::string_view, 20> kTopLevelBoxes = {
    "ftyp", "styp", "moov", "mdat", "free", "skip", "wide", "uuid", "meta", "moof",
    "mfra", "sidx", "ssix", "prft", "emsg", "pdin", "pnot", "PICT", "udta", "junk"};

bool isTopLevelBox(ByteSpan type) {
    return std::any_of(kTopLevelBoxes.begin(), kTopLevelBoxes.end(),
                       [&](std::string_view known) { return bytesEqual(type, 0, known); });
}

// The first box: a known type, a size that holds its header, and for "ftyp" a printable major brand and a
// size of whole brands.
HeaderVerdict checkIsoMediaHeader(ByteSpan head) {
    std::uint32_t size = be32(head, 0);
    if (!isTopLevelBox(head.subspan(std::min<std::size_t>(4, head.size()))))
        return HeaderVerdict::Impossible;
    if (size == 1 ? be64(head, 8) < 16 : size != 0 && size < 8)
        return HeaderVerdict::Impossible;
    if (bytesEqual(head, 4, "ftyp") &&
        (size < 16 || size > 4096 || size % 4 != 0 || !isPrintableText(head, 8, 4)))
        return HeaderVerdict::Impossible;
    return HeaderVerdict::Plausible;
}

class IsoMediaEndFinder final : public EndFinder {
public:
    IsoMediaEndFinder() { next(0, 8); }

private:
    void onRecord(ByteSpan record) override {
        if (m_expectLargeSize)
            return onBoxSize(be64(record, 0), 16);
        std::uint32_t size = be32(record, 0);
        m_boxStart = position() - 8;
        if (!isTopLevelBox(record.subspan(4)) || (size != 1 && size < 8))
            return m_boxesSeen > 0 ? endAt(m_boxStart) : lose();
        if (size == 1) {
            m_expectLargeSize = true;
            return next(0, 8);
        }
        onBoxSize(size, 8);
    }

    void onBoxSize(std::uint64_t size, std::uint64_t headerSize) {
        m_expectLargeSize = false;
        if (size < headerSize || size > (std::uint64_t{1} << 62))
            return m_boxesSeen > 0 ? endAt(m_boxStart) : lose();
        ++m_boxesSeen;
        // While the next box's header is read, the file ends here unless it is a box of the file.
        setProvisionalEnd(m_boxStart + size);
        next(size - headerSize, 8);
    }

    std::uint64_t m_boxStart = 0;
    std::uint64_t m_boxesSeen = 0;
    bool m_expectLargeSize = false;
};

constexpr std::string_view kExtensions[] = {"MP4", "M4V", "M4A",  "M4B",  "MOV",  "QT", "3GP",
                                            "3G2", "F4V", "HEIC", "HEIF", "AVIF", "CR3"};

} // namespace

const CarvedFormat& isoMediaFormat() {
    static const CarvedFormat format{"ISO media", kExtensions, checkIsoMediaHeader,
                                     makeEndFinder<IsoMediaEndFinder>};
    return format;
}

} // namespace salvora
