// SPDX-License-Identifier: GPL-3.0-or-later
// What a recovery log keeps beside the folder outline, by the family of the volume's file system. The
// writer and the reader both go by it, so a log always reads back the sections it was written with.
#pragma once

#include "volumes/file_system_kind.h"

namespace salvora {

struct LogFamilyFields {
    FileSystemFamily family;
    // A Deep Search log keeps the volumes it found (VolumeParamTable) before the outline; looked up by the
    // file system searched for.
    bool deepSearchVolumeRows;
    // The file index (NtfsItemTable, and for a Deep Search the DriveTable) follows the outline; looked up by
    // the type of the working volume.
    bool fileIndex;
};

const LogFamilyFields& logFieldsOf(FileSystemKind kind);

} // namespace salvora
