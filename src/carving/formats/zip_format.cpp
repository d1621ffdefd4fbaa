// SPDX-License-Identifier: GPL-3.0-or-later
// ZIP and the formats built on it (DOCX and the other Office files, OpenDocument, EPUB, JAR, APK): local file
// headers with their data, the central directory, and the end-of-central-directory record "PK\5\6" (22 bytes
// and a comment) that closes the archive. Entries written as a stream carry their sizes only after their
// data, so instead of walking the entries the finder looks for an end record whose central directory ends
// exactly where the record starts, counting from the archive's first byte: one of an archive stored inside
// this one, or a stray "PK\5\6" in compressed data, does not. A ZIP64 archive marks those fields 0xFFFFFFFF
// and keeps them in the ZIP64 end record "PK\6\6" before.
#include <cstring>

#include "carving/formats/carved_format.h"

namespace salvora {
namespace {

constexpr std::size_t kLocalHeaderSize = 30;

// Methods in use: stored, the old shrink/reduce/implode ones, deflate, deflate64, bzip2, LZMA, zstd, MP3,
// xz, JPEG, WavPack, PPMd and AE-x encryption.
bool knownMethod(std::uint16_t method) {
    switch (method) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
    case 10:
    case 12:
    case 14:
    case 18:
    case 19:
    case 93:
    case 94:
    case 95:
    case 96:
    case 97:
    case 98:
    case 99:
        return true;
    default:
        return false;
    }
}

// The first local header: a version the format has (up to 6.3), no flag bits of the unused range, a known
// method and a name of 1 to 4095 bytes without control characters.
HeaderVerdict checkZipHeader(ByteSpan head) {
    if (!bytesEqual(head, 0, "PK\x03\x04") || !hasBytes(head, 0, kLocalHeaderSize))
        return HeaderVerdict::Impossible;
    std::uint16_t version = le16(head, 4);
    std::uint16_t flags = le16(head, 6);
    std::uint16_t nameLength = le16(head, 26);
    if ((version & 0xFF) > 63 || (flags & 0x0780) != 0 || !knownMethod(le16(head, 8)) || nameLength == 0 ||
        nameLength > 4095)
        return HeaderVerdict::Impossible;
    for (std::size_t i = 0; i < nameLength && kLocalHeaderSize + i < head.size(); ++i)
        if (le8(head, kLocalHeaderSize + i) < 0x20)
            return HeaderVerdict::Impossible;
    return HeaderVerdict::Plausible;
}

class ZipEndFinder final : public EndFinder {
public:
    ZipEndFinder() { next(0, 0); }

private:
    enum class Expect { Candidate, Signature, EndRecord, Zip64EndRecord };

    // Looks for "PK" followed by 5 6 or 6 6.
    std::size_t onBytes(ByteSpan bytes) override {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const void* found = std::memchr(bytes.data() + at, 'P', bytes.size() - at);
            if (found == nullptr)
                return bytes.size();
            at = static_cast<std::size_t>(static_cast<const std::byte*>(found) - bytes.data());
            if (at + 4 > bytes.size() || isEndSignature(bytes.subspan(at, 4))) {
                m_expect = Expect::Signature;
                next(0, 4);
                return at;
            }
            ++at;
        }
        return bytes.size();
    }

    static bool isEndSignature(ByteSpan signature) {
        return bytesEqual(signature, 0, "PK\x05\x06") || bytesEqual(signature, 0, "PK\x06\x06");
    }

    void onRecord(ByteSpan record) override {
        switch (m_expect) {
        case Expect::Signature:
            m_recordStart = position() - 4;
            if (bytesEqual(record, 0, "PK\x05\x06")) {
                m_expect = Expect::EndRecord;
                return next(0, 18);
            }
            if (bytesEqual(record, 0, "PK\x06\x06")) {
                m_expect = Expect::Zip64EndRecord;
                return next(0, 52);
            }
            rescan(record, 1);
            return scanOn();
        case Expect::EndRecord:
            return onEndRecord(record);
        case Expect::Zip64EndRecord:
            // After the signature: record size u64, versions, disk numbers, entry counts, then the central
            // directory's size (u64 at 36) and offset (u64 at 44).
            if (le64(record, 44) + le64(record, 36) == m_recordStart)
                m_zip64Found = true;
            rescan(record, 0);
            return scanOn();
        case Expect::Candidate:
            return scanOn();
        }
    }

    // After the signature: this disk (u16 0), the directory's disk (u16 2), entries here (u16 4) and in all
    // (u16 6), the directory's size (u32 8) and offset (u32 12), the comment's length (u16 16).
    void onEndRecord(ByteSpan record) {
        std::uint32_t size = le32(record, 8);
        std::uint32_t offset = le32(record, 12);
        bool singleDisk = le16(record, 0) == 0 && le16(record, 2) == 0 && le16(record, 4) == le16(record, 6);
        bool consistent = false;
        if (size == 0xFFFFFFFF || offset == 0xFFFFFFFF || le16(record, 6) == 0xFFFF)
            consistent = m_zip64Found;
        else
            consistent = singleDisk && std::uint64_t{offset} + size == m_recordStart;
        if (consistent)
            return endAt(position() + le16(record, 16));
        rescan(record, 0);
        scanOn();
    }

    void scanOn() {
        m_expect = Expect::Candidate;
        next(0, 0);
    }

    Expect m_expect = Expect::Candidate;
    std::uint64_t m_recordStart = 0;
    bool m_zip64Found = false;
};

constexpr std::string_view kExtensions[] = {"ZIP",  "DOCX", "XLSX", "PPTX", "ODT", "ODS", "ODP", "ODG",
                                            "EPUB", "JAR",  "APK",  "KMZ",  "XPI", "IPA", "3MF"};

} // namespace

const CarvedFormat& zipFormat() {
    static const CarvedFormat format{"ZIP", kExtensions, checkZipHeader, makeEndFinder<ZipEndFinder>};
    return format;
}

} // namespace salvora
