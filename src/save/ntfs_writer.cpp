// SPDX-License-Identifier: GPL-3.0-or-later
#include "save/ntfs_writer.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/text.h"
#include "fsrecovery/ntfs/data_runs.h"
#include "fsrecovery/ntfs/fixups.h"
#include "fsrecovery/ntfs/mft_record.h"
#include "save/compressed_bytes.h"
#include "storage/sector_reader.h"

namespace salvora {
namespace {

constexpr std::size_t kRecordBytes = 1024;
// Offsets at or past this many bytes fall off the end of a 1024-byte record.
constexpr std::size_t kRecordLimit = 1023;
constexpr std::uint32_t kDataAttribute = 0x80;
constexpr std::uint32_t kEndOfAttributes = 0xFFFFFFFF;
// Resident data of an unnamed $DATA attribute starts this many bytes into the attribute.
constexpr std::size_t kResidentDataOffset = 24;
// A run list longer than this cannot fit in a record; it is damage.
constexpr std::size_t kMaxRuns = kRecordBytes / 2;

} // namespace

UnnamedDataAttribute FindUnnamedData(ByteSpan record) {
    return FindDataAttribute(record, {});
}

UnnamedDataAttribute FindDataAttribute(ByteSpan record, std::string_view stream) {
    const auto hasWantedName = [&](std::size_t attribute, std::uint8_t nameLength) {
        if (nameLength == 0 || stream.empty())
            return nameLength == 0 && stream.empty();
        const std::size_t name = attribute + le16(record, attribute + 0x0A);
        return hasBytes(record, name, std::size_t{nameLength} * 2) &&
               utf16leToUtf8(record.subspan(name, std::size_t{nameLength} * 2)) == stream;
    };
    std::size_t offset = le16(record, 0x14);
    if (offset >= kRecordLimit)
        return {};
    for (;;) {
        std::uint32_t type = le32(record, offset);
        if (type == 0 || type == kEndOfAttributes)
            return {};
        std::uint8_t nameLength = le8(record, offset + 9);
        if (type == kDataAttribute && hasWantedName(offset, nameLength)) {
            std::uint8_t nonResident = le8(record, offset + 8);
            if (nonResident > 1)
                return {};
            return {nonResident == 0 ? UnnamedData::Resident : UnnamedData::NonResident, offset};
        }
        std::uint32_t length = le32(record, offset + 4);
        std::uint32_t longest = type == kDataAttribute ? kRecordLimit : kRecordLimit - 1;
        if (length == 0 || length > longest || offset + length >= kRecordLimit)
            return {};
        offset += length;
    }
}

std::vector<ClusterExtent> DecodeDataRuns(ByteSpan record, std::size_t limit, std::size_t attributeOffset) {
    limit = std::min(limit, record.size());
    std::size_t pairs = attributeOffset + le16(record, attributeOffset + 0x20);
    if (pairs >= limit)
        return {};
    return DecodeRunList(record.subspan(pairs, limit - pairs), kMaxRuns).runs;
}

namespace {

using Failure = FileSaveOutcome::Failure;

// How a data attribute's bytes are kept, beside where its clusters are.
struct DataEncoding {
    bool compressed = false;
    std::uint64_t clustersPerCompressionUnit = 0; // 0: a unit no volume uses, which nothing can decompress
    bool encrypted = false;                       // written as stored: only the owner's key opens it
};

DataEncoding encodingOf(ByteSpan record, std::size_t attributeOffset) {
    AttributeView attribute;
    attributeAt(record, attributeOffset, attribute);
    DataEncoding encoding;
    encoding.encrypted = attribute.encrypted() || hasEfsStream(record);
    // Compressed and encrypted together cannot be: the stored bytes are all there is.
    encoding.compressed = attribute.nonResident && attribute.compressed() && !encoding.encrypted;
    encoding.clustersPerCompressionUnit = attribute.clustersPerCompressionUnit();
    return encoding;
}

// The clusters of the runs, no more than the medium holds: a run list cannot give a file more than that,
// and a size beyond it is cut there. A compressed attribute is read a compression unit at a time.
FileSaveOutcome saveNonResident(SaveContext& context, const FileSaveRequest& request,
                                const std::vector<ClusterExtent>& extents, const DataEncoding& encoding) {
    if (extents.empty()) // an attribute without clusters holds an empty file, nothing else
        return request.size == 0 ? CreateEmptyFile(context, request.destinationPath)
                                 : FileSaveOutcome::failed(Failure::NoDataRuns);
    const std::uint64_t clusterBytes =
        std::uint64_t{std::max<std::uint32_t>(context.params.SPC, 1)} * kSectorSize;
    std::uint64_t available = bytesOfExtents(extents, clusterBytes);
    if (const std::optional<std::uint64_t> medium = MediumSectors(context.devices, context.devicePath))
        available = std::min(available, *medium * kSectorSize);
    const SizeToWrite size = sizeToWrite(request.size, available);
    FileSaveOutcome outcome;
    if (encoding.compressed) {
        CompressedBytes source(context.params, extents, encoding.clustersPerCompressionUnit);
        outcome = copyToFile(context, request.destinationPath, source, size.bytes, request.askFlag);
        outcome.undecodableBytes = source.damagedBytes();
    } else {
        outcome = copyExtentsToFile(context, request.destinationPath, extents, size.bytes, request.askFlag);
    }
    outcome.cut = size.cut;
    return outcome;
}

FileSaveOutcome namedIfEncrypted(FileSaveOutcome outcome, const DataEncoding& encoding) {
    outcome.encrypted = encoding.encrypted && outcome.status == FileSaveOutcome::Status::Written;
    return outcome;
}

} // namespace

FileSaveOutcome SaveNtfsFile(SaveContext& context, FileSaveRequest request) {
    if (!prepareFile(context, request))
        return {};
    std::array<std::byte, kRecordBytes> record{};
    if (ReadSectors(context.devices, context.devicePath, request.recordSector, kRecordBytes / kSectorSize,
                    record.data()) == 0)
        return FileSaveOutcome::failed(Failure::RecordUnreadable);
    ApplyFixups(record, kRecordBytes);
    UnnamedDataAttribute data = FindDataAttribute(record, request.stream);
    switch (data.kind) {
    case UnnamedData::Resident: {
        // A named attribute keeps its name before its value: the value offset (u16 at 0x14) says where.
        // Compared without adding to the size: a size near 2^64 must not wrap round to one that fits.
        const std::size_t dataStart =
            data.offset + (request.stream.empty() ? kResidentDataOffset : le16(record, data.offset + 0x14));
        if (dataStart > kRecordLimit || request.size > kRecordLimit - dataStart)
            return FileSaveOutcome::failed(Failure::ResidentDataTooLong);
        return namedIfEncrypted(
            writeBytesToFile(context, request.destinationPath, record.data() + dataStart, request.size),
            encodingOf(record, data.offset));
    }
    case UnnamedData::NonResident: {
        const DataEncoding encoding = encodingOf(record, data.offset);
        return namedIfEncrypted(
            saveNonResident(context, request, DecodeDataRuns(record, kRecordBytes, data.offset), encoding),
            encoding);
    }
    case UnnamedData::None:
        return CreateEmptyFile(context, request.destinationPath);
    }
    return {};
}

} // namespace salvora
