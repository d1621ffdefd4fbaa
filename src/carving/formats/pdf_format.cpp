// SPDX-License-Identifier: GPL-3.0-or-later
// PDF: "%PDF-" and a version, objects, and a trailer closed by "%%EOF". An incremental update appends new
// objects and another trailer with its own "%%EOF", so the file's end is the last "%%EOF" (with the line end
// after it) before whatever follows the file: the carving rule cuts the file, and it is kept up to there.
#include <cstring>

#include "carving/formats/carved_format.h"

namespace salvora {
namespace {

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

HeaderVerdict checkPdfHeader(ByteSpan head) {
    bool version =
        bytesEqual(head, 0, "%PDF-") && isDigit(le8(head, 5)) && le8(head, 6) == '.' && isDigit(le8(head, 7));
    return version ? HeaderVerdict::Plausible : HeaderVerdict::Impossible;
}

class PdfEndFinder final : public EndFinder {
public:
    PdfEndFinder() { next(0, 0); }

private:
    enum class Expect { Percent, EndMarker, LineEnd, LineFeedAfterReturn };

    std::size_t onBytes(ByteSpan bytes) override {
        const void* found = std::memchr(bytes.data(), '%', bytes.size());
        if (found == nullptr)
            return bytes.size();
        m_expect = Expect::EndMarker;
        next(0, 5);
        return static_cast<std::size_t>(static_cast<const std::byte*>(found) - bytes.data());
    }

    void onRecord(ByteSpan record) override {
        std::uint8_t byte = le8(record, 0);
        switch (m_expect) {
        case Expect::EndMarker:
            if (!bytesEqual(record, 0, "%%EOF")) {
                rescan(record, 1);
                return scanOn();
            }
            setProvisionalEnd(position());
            m_expect = Expect::LineEnd;
            return next(0, 1);
        case Expect::LineEnd:
            if (byte == '\n' || byte == '\r') {
                setProvisionalEnd(position());
                if (byte == '\r') {
                    m_expect = Expect::LineFeedAfterReturn;
                    return next(0, 1);
                }
                return scanOn();
            }
            rescan(record, 0);
            return scanOn();
        case Expect::LineFeedAfterReturn:
            if (byte == '\n')
                setProvisionalEnd(position());
            else
                rescan(record, 0);
            return scanOn();
        case Expect::Percent:
            return scanOn();
        }
    }

    void scanOn() {
        m_expect = Expect::Percent;
        next(0, 0);
    }

    Expect m_expect = Expect::Percent;
};

constexpr std::string_view kExtensions[] = {"PDF", "AI"};

} // namespace

const CarvedFormat& pdfFormat() {
    static const CarvedFormat format{"PDF", kExtensions, checkPdfHeader, makeEndFinder<PdfEndFinder>};
    return format;
}

} // namespace salvora
