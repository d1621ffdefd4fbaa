// SPDX-License-Identifier: GPL-3.0-or-later
#include "recoverylog/log_families.h"

namespace salvora {
namespace {

// Every log but an NTFS one carries the volume rows section of a Deep Search: FAT and exFAT searches keep
// each volume they found as a row.
constexpr FamilyTable<LogFamilyFields> kLogFamilies{{
    {FileSystemFamily::None, true, false},
    {FileSystemFamily::Fat, true, false},
    {FileSystemFamily::Ntfs, false, true},
    {FileSystemFamily::Exfat, true, false},
}};
static_assert(holdsEveryFamily(kLogFamilies));

} // namespace

const LogFamilyFields& logFieldsOf(FileSystemKind kind) {
    return familyRow(kLogFamilies, kind);
}

} // namespace salvora
