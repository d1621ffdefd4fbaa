// SPDX-License-Identifier: GPL-3.0-or-later
// gzip: a 10-byte header (1F 8B, method 8, flags, time, extra flags, system) with optional fields, a deflate
// stream, and a trailer of the data's CRC-32 and length. No size is written ahead, so the member is inflated
// as it streams past (into a scratch buffer that is thrown away) until the deflate stream says it is complete
// and the trailer matches; another member may follow at once.
#include <vector>

#include <zlib.h>

#include "carving/formats/carved_format.h"

namespace salvora {
namespace {

constexpr std::size_t kScratchSize = 32768;

// Method deflate, no reserved flag bits, extra flags 0, 2 or 4, and a known system (0..13, or 255 unknown).
HeaderVerdict checkGzipHeader(ByteSpan head) {
    if (le8(head, 0) != 0x1F || le8(head, 1) != 0x8B || le8(head, 2) != 8 || !hasBytes(head, 0, 10))
        return HeaderVerdict::Impossible;
    std::uint8_t extraFlags = le8(head, 8);
    std::uint8_t system = le8(head, 9);
    bool valid = (le8(head, 3) & 0xE0) == 0 && (extraFlags == 0 || extraFlags == 2 || extraFlags == 4) &&
                 (system <= 13 || system == 255);
    return valid ? HeaderVerdict::Plausible : HeaderVerdict::Impossible;
}

class GzipEndFinder final : public EndFinder {
public:
    GzipEndFinder() : m_scratch(kScratchSize) {
        m_ready = inflateInit2(&m_stream, 16 + MAX_WBITS) == Z_OK;
        next(0, 0);
    }
    ~GzipEndFinder() override {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    GzipEndFinder(const GzipEndFinder&) = delete;
    GzipEndFinder& operator=(const GzipEndFinder&) = delete;

private:
    std::size_t onBytes(ByteSpan bytes) override {
        if (!m_ready) {
            lose();
            return 0;
        }
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(bytes.data()));
        m_stream.avail_in = static_cast<uInt>(bytes.size());
        while (m_stream.avail_in > 0) {
            m_stream.next_out = m_scratch.data();
            m_stream.avail_out = static_cast<uInt>(m_scratch.size());
            int result = inflate(&m_stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                std::size_t used = bytes.size() - m_stream.avail_in;
                m_memberEnd = position() + used;
                setProvisionalEnd(m_memberEnd);
                next(0, 3);
                return used;
            }
            if (result != Z_OK && !(result == Z_BUF_ERROR && m_stream.avail_in == 0)) {
                lose();
                return 0;
            }
        }
        return bytes.size();
    }

    // Three bytes after a complete member: another member, or not part of the file.
    void onRecord(ByteSpan record) override {
        if (le8(record, 0) == 0x1F && le8(record, 1) == 0x8B && le8(record, 2) == 8 &&
            inflateReset(&m_stream) == Z_OK) {
            setProvisionalEnd(std::nullopt);
            rescan(record, 0);
            return next(0, 0);
        }
        endAt(m_memberEnd);
    }

    z_stream m_stream{};
    bool m_ready = false;
    std::vector<Bytef> m_scratch;
    std::uint64_t m_memberEnd = 0;
};

constexpr std::string_view kExtensions[] = {"GZ", "TGZ", "SVGZ"};

} // namespace

const CarvedFormat& gzipFormat() {
    static const CarvedFormat format{"gzip", kExtensions, checkGzipHeader, makeEndFinder<GzipEndFinder>};
    return format;
}

} // namespace salvora
