// SPDX-License-Identifier: GPL-3.0-or-later
// exFAT directory bytes as a directory, as an up-case table and as a boot region: entry sets whose counts,
// lengths and names lie must parse without reading past the bytes.
#include <cstdint>

#include "fsrecovery/exfat/directory_entries.h"
#include "fsrecovery/exfat/upcase_table.h"
#include "volumes/exfat_boot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvora;
    const ByteSpan bytes(reinterpret_cast<const std::byte*>(data), size);
    const exfat::UpcaseTable upcase =
        exfat::UpcaseTable::fromStored(bytes.first(std::min<std::size_t>(size, 4096)));
    for (const exfat::UpcaseTable* table : {&upcase, static_cast<const exfat::UpcaseTable*>(nullptr)}) {
        const exfat::UpcaseTable ascii;
        const exfat::DirectoryEntries entries = exfat::parseDirectoryEntries(bytes, table ? *table : ascii);
        for (const exfat::FileEntrySet& set : entries.sets) {
            (void)exfat::TimestampTexts(set.modified);
            (void)exfat::nameHash(upcase.upcase(set.name));
        }
    }
    (void)parseExfatBootRegion(bytes);
    return 0;
}
