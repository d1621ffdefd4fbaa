// SPDX-License-Identifier: GPL-3.0-or-later
// MP3 with an ID3v2 tag: the 10-byte tag header ("ID3", version, flags, a size in four 7-bit bytes), the tag,
// then MPEG audio frames, each a 4-byte header whose bit rate, sample rate and padding give the frame's
// length. The file ends after the last frame of the stream (same version, layer and sample rate as the
// first), and after a 128-byte ID3v1 tag ("TAG") when one follows.
#include "carving/formats/carved_format.h"

namespace salvora {
namespace {

constexpr std::uint64_t kMaxPaddingBeforeAudio = 65536;

// Kilobits per second by [MPEG-1?][layer 1..3][index].
constexpr std::uint16_t kBitRates[2][3][15] = {
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}};
constexpr std::uint32_t kSampleRates[3] = {44100, 48000, 32000}; // MPEG-1; halved for 2, quartered for 2.5

struct FrameHeader {
    std::uint32_t stream = 0; // version, layer and sample rate bits: frames of one stream share them
    std::uint32_t length = 0;
};

// Sync (11 bits), version (2: 0 = 2.5, 2 = 2, 3 = 1), layer (2: 1 = III, 2 = II, 3 = I), protection, bit rate
// index (4), sample rate index (2), padding; 0 length when it is no frame header.
FrameHeader readFrameHeader(ByteSpan bytes) {
    std::uint32_t header = be32(bytes, 0);
    FrameHeader frame;
    unsigned version = (header >> 19) & 3;
    unsigned layerBits = (header >> 17) & 3;
    unsigned bitRateIndex = (header >> 12) & 15;
    unsigned sampleRateIndex = (header >> 10) & 3;
    if ((header & 0xFFE00000) != 0xFFE00000 || version == 1 || layerBits == 0 || bitRateIndex == 0 ||
        bitRateIndex == 15 || sampleRateIndex == 3)
        return frame;
    unsigned layer = 4 - layerBits; // 1..3
    bool mpeg1 = version == 3;
    std::uint32_t bitRate = kBitRates[mpeg1][layer - 1][bitRateIndex] * 1000u;
    std::uint32_t sampleRate = kSampleRates[sampleRateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    std::uint32_t padding = (header >> 9) & 1;
    if (layer == 1)
        frame.length = (12 * bitRate / sampleRate + padding) * 4;
    else if (layer == 3 && !mpeg1)
        frame.length = 72 * bitRate / sampleRate + padding;
    else
        frame.length = 144 * bitRate / sampleRate + padding;
    frame.stream = header & 0x001E0C00;
    return frame;
}

bool syncSafe(ByteSpan bytes, std::size_t at) {
    for (std::size_t i = 0; i < 4; ++i)
        if (le8(bytes, at + i) & 0x80)
            return false;
    return true;
}

std::uint32_t syncSafeValue(ByteSpan bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 7) | (le8(bytes, at + i) & 0x7F);
    return value;
}

// ID3v2.2 to 2.4, a revision that is not FF, only the flag bits its version defines, and a 7-bit size.
HeaderVerdict checkMp3Header(ByteSpan head) {
    if (!bytesEqual(head, 0, "ID3") || !hasBytes(head, 0, 10))
        return HeaderVerdict::Impossible;
    std::uint8_t major = le8(head, 3);
    std::uint8_t flags = le8(head, 5);
    std::uint8_t undefinedFlags = major == 2 ? 0x3F : major == 3 ? 0x1F : 0x0F;
    if (major < 2 || major > 4 || le8(head, 4) == 0xFF || (flags & undefinedFlags) != 0 || !syncSafe(head, 6))
        return HeaderVerdict::Impossible;
    return HeaderVerdict::Plausible;
}

class Mp3EndFinder final : public EndFinder {
public:
    Mp3EndFinder() { next(0, 10); }

private:
    enum class Expect { TagHeader, Padding, Frame };

    void onRecord(ByteSpan record) override {
        if (m_expect == Expect::TagHeader) {
            if (!bytesEqual(record, 0, "ID3") || !syncSafe(record, 6))
                return lose();
            std::uint64_t tag = syncSafeValue(record, 6) + ((le8(record, 5) & 0x10) ? 10u : 0u);
            m_expect = Expect::Padding;
            return next(tag, 0);
        }
        FrameHeader frame = readFrameHeader(record);
        std::uint64_t frameStart = position() - 4;
        if (frame.length < 4 || (m_frames > 0 && frame.stream != m_stream)) {
            if (m_frames == 0)
                return lose();
            if (bytesEqual(record, 0, "TAG"))
                return endAt(frameStart + 128);
            return endAt(frameStart);
        }
        m_stream = frame.stream;
        ++m_frames;
        // Cut while the next header is read, the file ends after this frame.
        setProvisionalEnd(frameStart + frame.length);
        next(frame.length - 4, 4);
    }

    // Zero bytes some taggers leave between the tag and the first frame.
    std::size_t onBytes(ByteSpan bytes) override {
        std::size_t zeros = 0;
        while (zeros < bytes.size() && le8(bytes, zeros) == 0)
            ++zeros;
        m_padding += zeros;
        if (m_padding > kMaxPaddingBeforeAudio) {
            lose();
            return zeros;
        }
        if (zeros < bytes.size()) {
            m_expect = Expect::Frame;
            next(0, 4);
        }
        return zeros;
    }

    Expect m_expect = Expect::TagHeader;
    std::uint64_t m_padding = 0;
    std::uint64_t m_frames = 0;
    std::uint32_t m_stream = 0;
};

constexpr std::string_view kExtensions[] = {"MP3"};

} // namespace

const CarvedFormat& mp3Format() {
    static const CarvedFormat format{"MP3", kExtensions, checkMp3Header, makeEndFinder<Mp3EndFinder>};
    return format;
}

} // namespace salvora
