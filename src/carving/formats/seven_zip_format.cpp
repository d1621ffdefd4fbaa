// SPDX-License-Identifier: GPL-3.0-or-later
// 7z: a 32-byte signature header (the signature, version 0.x, the CRC of the next 20 bytes, then the next
// header's offset after this header and its size, both u64, and its CRC). The next header is the archive's
// last part, so the file ends 32 bytes plus that offset plus that size after its start.
#include <zlib.h>

#include "carving/formats/carved_format.h"

namespace salvora {
namespace {

constexpr std::string_view kSignature("7z\xBC\xAF\x27\x1C", 6);
constexpr std::size_t kSignatureHeaderSize = 32;
constexpr std::uint64_t kMaxSize = std::uint64_t{1} << 48;

bool validSignatureHeader(ByteSpan header) {
    if (!bytesEqual(header, 0, kSignature) || !hasBytes(header, 0, kSignatureHeaderSize) ||
        le8(header, 6) != 0)
        return false;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(header.data() + 12), 20);
    return crc == le32(header, 8) && le64(header, 12) < kMaxSize && le64(header, 20) < kMaxSize;
}

HeaderVerdict check7zHeader(ByteSpan head) {
    return validSignatureHeader(head) ? HeaderVerdict::Plausible : HeaderVerdict::Impossible;
}

class SevenZipEndFinder final : public EndFinder {
public:
    SevenZipEndFinder() { next(0, kSignatureHeaderSize); }

private:
    void onRecord(ByteSpan header) override {
        if (!validSignatureHeader(header))
            return lose();
        endAt(kSignatureHeaderSize + le64(header, 12) + le64(header, 20));
    }
};

constexpr std::string_view kExtensions[] = {"7Z"};

} // namespace

const CarvedFormat& sevenZipFormat() {
    static const CarvedFormat format{"7z", kExtensions, check7zHeader, makeEndFinder<SevenZipEndFinder>};
    return format;
}

} // namespace salvora
