// SPDX-License-Identifier: GPL-3.0-or-later
// RIFF (WAV, AVI, WebP): "RIFF", a u32 size of what follows it, and the form type ("WAVE", "AVI ", "WEBP"),
// then chunks. The file ends 8 bytes plus that size after its start. An AVI over 1 GiB continues in further
// "RIFF" ... "AVIX" lists right after the first; a WAV over 4 GiB is "RF64", whose size is in the 64-bit
// "ds64" chunk that comes first.
#include "carving/formats/carved_format.h"

namespace salvora {
namespace {

// "RIFF" (or "RF64" for a WAV) with room for the form type, a printable form type and first chunk id, and
// for WebP one of its three bitstream chunks first.
HeaderVerdict checkRiffHeader(ByteSpan head) {
    bool rf64 = bytesEqual(head, 0, "RF64");
    if (!bytesEqual(head, 0, "RIFF") && !(rf64 && bytesEqual(head, 8, "WAVE")))
        return HeaderVerdict::Impossible;
    if (le32(head, 4) < 12 || !isPrintableText(head, 8, 4) || !isPrintableText(head, 12, 4))
        return HeaderVerdict::Impossible;
    if (rf64 && !bytesEqual(head, 12, "ds64"))
        return HeaderVerdict::Impossible;
    if (bytesEqual(head, 8, "WEBP") && !bytesEqual(head, 12, "VP8 ") && !bytesEqual(head, 12, "VP8L") &&
        !bytesEqual(head, 12, "VP8X"))
        return HeaderVerdict::Impossible;
    return HeaderVerdict::Plausible;
}

class RiffEndFinder final : public EndFinder {
public:
    RiffEndFinder() { next(0, 12); }

private:
    enum class Expect { Header, SizeOfRF64, Continuation };

    void onRecord(ByteSpan record) override {
        switch (m_expect) {
        case Expect::Header: {
            std::uint32_t size = le32(record, 4);
            if (bytesEqual(record, 0, "RF64")) {
                m_expect = Expect::SizeOfRF64;
                return next(0, 16);
            }
            if (size < 4)
                return lose();
            if (!bytesEqual(record, 8, "AVI "))
                return endAt(8 + std::uint64_t{size});
            return expectContinuation(size);
        }
        case Expect::SizeOfRF64:
            if (!bytesEqual(record, 0, "ds64"))
                return lose();
            return endAt(8 + le64(record, 8));
        case Expect::Continuation:
            if (bytesEqual(record, 0, "RIFF") && bytesEqual(record, 8, "AVIX") && le32(record, 4) >= 4)
                return expectContinuation(le32(record, 4));
            return endAt(m_listEnd);
        }
    }

    // After the list that began 12 bytes ago and holds `size` bytes after its size field, an AVIX list may
    // follow.
    void expectContinuation(std::uint32_t size) {
        m_listEnd = position() - 4 + size;
        setProvisionalEnd(m_listEnd);
        m_expect = Expect::Continuation;
        next(size - 4u, 12);
    }

    Expect m_expect = Expect::Header;
    std::uint64_t m_listEnd = 0;
};

constexpr std::string_view kExtensions[] = {"WAV", "AVI", "WEBP"};

} // namespace

const CarvedFormat& riffFormat() {
    static const CarvedFormat format{"RIFF", kExtensions, checkRiffHeader, makeEndFinder<RiffEndFinder>};
    return format;
}

} // namespace salvora
