// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/ntfs/mft_record.h"

#include <algorithm>

#include "base/text.h"

namespace salvora {

namespace {

// The walk ends before the record's last byte: an attribute cannot start there.
constexpr std::size_t kAttributeWalkLimit = 1023;
constexpr std::size_t kDefaultRunListOffset = 0x40;
// The fixed fields of an attribute-list entry end at 0x18. When fewer bytes are left, the parse
// ends.
constexpr std::size_t kAttributeListEntryMinBytes = 0x18;

} // namespace

bool hasFileSignature(ByteSpan record) {
    return bytesEqual(record, 0, "FILE");
}

MftRecordHeader parseMftRecordHeader(ByteSpan record) {
    MftRecordHeader header;
    header.sequence = le16(record, 0x10);
    header.firstAttribute = le16(record, 0x14);
    header.flags = le16(record, 0x16);
    header.baseReference = le64(record, 0x20);
    return header;
}

std::uint32_t AttributeView::valueLength() const {
    return le32(bytes, 0x10);
}

ByteSpan AttributeView::value() const {
    const std::size_t valueOffset = le16(bytes, 0x14);
    const std::size_t length = valueLength();
    // A non-resident attribute, or a value reaching past the attribute, gives an empty span rather
    // than a partial one.
    if (nonResident || !hasBytes(bytes, valueOffset, length))
        return {};
    return bytes.subspan(valueOffset, length);
}

std::string AttributeView::name() const {
    const std::size_t offset = le16(bytes, 0x0A);
    const std::size_t length = std::size_t{nameLength} * 2;
    if (nameLength == 0 || !hasBytes(bytes, offset, length))
        return {};
    return utf16leToUtf8(bytes.subspan(offset, length));
}

std::uint64_t AttributeView::realSize() const {
    return le64(bytes, 0x30);
}

ByteSpan AttributeView::runList() const {
    std::size_t offset = le16(bytes, 0x20);
    // A run-list offset inside the fixed header is damage; the unnamed, uncompressed layout puts it at 0x40.
    if (offset < kDefaultRunListOffset || offset >= bytes.size())
        offset = kDefaultRunListOffset;
    // Even after the fallback, an attribute of 0x40 bytes or fewer has no run list, and a resident
    // one never has one.
    if (!nonResident || offset >= bytes.size())
        return {};
    return bytes.subspan(offset);
}

std::uint64_t AttributeView::clustersPerCompressionUnit() const {
    const unsigned exponent = le8(bytes, 0x22);
    // An exponent of 4 gives 16 clusters. Above 31 gives 0 rather than an out-of-range shift, and
    // CompressionUnits raises that 0 to 1.
    return exponent > 31 ? 0 : std::uint64_t{1} << exponent;
}

bool attributeAt(ByteSpan record, std::size_t offset, AttributeView& attribute) {
    // For a 1024-byte record an attribute may start at offsets 0 to 1022; a shorter record lowers
    // the limit to its own size.
    const std::size_t limit = std::min(kAttributeWalkLimit, record.size());
    if (offset >= limit || !hasBytes(record, offset, 8))
        return false;
    // Reset first, so a step that ends the walk after reading the type leaves no field of the
    // previous attribute behind.
    attribute = AttributeView{};
    attribute.offset = offset;
    attribute.type = le32(record, offset);
    if (attribute.type == 0 || attribute.type == ntfs_attribute::EndMarker)
        return false;
    attribute.length = le32(record, offset + 4);
    // A length of 0 would keep forEachAttribute at the same offset forever. A length past the
    // record ends the walk instead of cutting the attribute short.
    if (attribute.length == 0 || !hasBytes(record, offset, attribute.length))
        return false;
    attribute.bytes = record.subspan(offset, attribute.length);
    // With a length under 10 these read as zero, but forEachAttribute passes such attributes over
    // anyway, since it needs 16 bytes.
    attribute.nonResident = le8(attribute.bytes, 8) != 0;
    attribute.nameLength = le8(attribute.bytes, 9);
    return true;
}

bool findAttribute(ByteSpan record, std::uint32_t type, bool unnamedOnly, AttributeView& found) {
    bool hit = false;
    forEachAttribute(record, [&](const AttributeView& attribute) {
        if (attribute.type != type || (unnamedOnly && !attribute.unnamed()))
            return true;
        found = attribute;
        hit = true;
        // Returning false stops the walk at the first match, so found holds the earliest matching
        // attribute in record order.
        return false;
    });
    return hit;
}

std::vector<AttributeListEntry> parseAttributeList(ByteSpan value) {
    std::vector<AttributeListEntry> entries;
    std::size_t offset = 0;
    while (hasBytes(value, offset, kAttributeListEntryMinBytes)) {
        AttributeListEntry entry;
        entry.type = le32(value, offset);
        entry.length = le16(value, offset + 4);
        // A length of 0 would also keep offset from advancing, so it ends the list like the type
        // markers do.
        if (entry.type == 0 || entry.type == ntfs_attribute::EndMarker || entry.length == 0)
            break;
        // An entry that runs past the value is dropped, together with every entry after it.
        if (!hasBytes(value, offset, entry.length))
            break;
        entry.nameLength = le8(value, offset + 6);
        entry.startingVcn = le64(value, offset + 8);
        entry.reference = le64(value, offset + 0x10);
        entries.push_back(entry);
        offset += entry.length;
    }
    return entries;
}

std::vector<AttributeListEntry> residentAttributeList(ByteSpan record) {
    AttributeView list;
    // Any list attribute is taken, named or not. A non-resident one gives no entries, because its
    // entries do not lie in the record.
    if (!findAttribute(record, ntfs_attribute::AttributeList, false, list) || list.nonResident)
        return {};
    return parseAttributeList(list.value());
}

std::vector<std::uint32_t> ReadAttributeSources(ByteSpan record, std::uint32_t recordNumber) {
    std::vector<std::uint32_t> sources{recordNumber};
    // A record holding several listed attributes is added once. recordNumber keeps the low 32 bits
    // of the reference, dropping the sequence number in the top 16.
    for (const AttributeListEntry& entry : residentAttributeList(record))
        if (std::find(sources.begin(), sources.end(), entry.recordNumber()) == sources.end())
            sources.push_back(entry.recordNumber());
    return sources;
}

std::vector<NamedStream> namedDataStreams(ByteSpan record) {
    std::vector<NamedStream> streams;
    forEachAttribute(record, [&](const AttributeView& attribute) {
        // Every type other than $DATA is passed over, and so is the unnamed $DATA.
        if (attribute.type != ntfs_attribute::Data || attribute.unnamed())
            return true;
        std::string name = attribute.name();
        // A later extent of a stream already met (same name) adds no stream.
        if (name.empty() ||
            std::any_of(streams.begin(), streams.end(), [&](const NamedStream& s) { return s.name == name; }))
            return true;
        streams.push_back(
            {std::move(name), attribute.nonResident ? attribute.realSize() : attribute.valueLength()});
        return true;
    });
    return streams;
}

bool hasEfsStream(ByteSpan record) {
    bool found = false;
    forEachAttribute(record, [&](const AttributeView& attribute) {
        // found is reassigned on each attribute, but the walk stops as soon as it turns true, so
        // it ends true only on a hit.
        found = attribute.type == ntfs_attribute::LoggedUtilityStream && attribute.name() == "$EFS";
        return !found;
    });
    return found;
}

DataSizeResult findDataSize(ByteSpan record) {
    AttributeView data;
    // Only the first unnamed $DATA counts. Without one, the result has found false and size 0.
    if (!findAttribute(record, ntfs_attribute::Data, true, data))
        return {};
    return {true, data.nonResident ? data.realSize() : data.valueLength()};
}

} // namespace salvora
