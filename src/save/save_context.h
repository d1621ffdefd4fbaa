// SPDX-License-Identifier: GPL-3.0-or-later
// One file to save, and everything a writer needs around it.
#pragma once

#include <cstdint>
#include <string>

#include "base/seams.h"
#include "save/conflicts.h"
#include "save/save_progress.h"
#include "save/save_state.h"
#include "storage/device_namespace.h"
#include "volumes/volume_state.h"

namespace salvora {

struct FileSaveRequest {
    std::string destinationPath;
    std::string displayName;
    std::uint64_t size = 0;
    std::uint32_t startCluster = 0; // FAT: the file's first cluster
    std::uint64_t recordSector = 0; // NTFS: absolute sector of the file's 1024-byte MFT record
    std::string stream;             // NTFS: the named data stream to save; empty for the file's own data
    std::uint16_t askFlag = 0;      // 1: resolve conflicts, count the file and show its progress
};

// Which rule gave a FAT file's clusters.
enum class FatDataRule : std::uint8_t {
    NoData,       // nothing was read from clusters: an NTFS file, a skipped one, one without a cluster
    Chain,        // the chain of one of the FAT copies, ending at exactly the clusters the size needs
    FreeClusters, // a deleted file: its first cluster and the next free ones, passing over those live files
                  // hold
    Consecutive,  // consecutive clusters from the first
};

// Why a deleted file's data, written as the volume reads now, may not all be its own.
enum class DataDoubt : std::uint8_t {
    None,
    Overwritten, // the volume has given some of its clusters to other files since
    Uncertain,   // its chain is gone, and another deleted file begins among the clusters read after its first
};

// What became of one file.
struct FileSaveOutcome {
    enum class Status {
        Written, // created and written: all of it, or up to a cut or a stop
        Skipped, // a name conflict was answered with Skip (or the save stopped before the file)
        Failed,  // the destination did not take it, or the medium gave nothing to write
    };
    enum class Failure {
        None,
        CannotCreate,        // the output could not be created
        CannotWrite,         // writing stopped on an error; what was written before stays
        RecordUnreadable,    // NTFS: the file's record cannot be read
        ResidentDataTooLong, // NTFS: the listed size runs past the data kept in the record
        NoDataRuns,          // NTFS: the run list of the file's data cannot be read
    };
    Status status = Status::Skipped;
    Failure failure = Failure::None;
    int error = 0;           // CannotCreate, CannotWrite: the system's error number
    std::uint64_t bytes = 0; // written to the destination
    bool cut = false;        // the listed size is more than the volume can give the file: written up to there
    FatDataRule rule = FatDataRule::NoData;
    DataDoubt doubt = DataDoubt::None;
    // NTFS: bytes of compressed units that could not be decompressed (their stored bytes are damaged or
    // unreadable), written as zeros.
    std::uint64_t undecodableBytes = 0;
    // NTFS: the data is encrypted with its owner's key (EFS) and was written as stored.
    bool encrypted = false;

    // Written, yet not simply as listed: a summary names it (cut, in doubt, damaged or encrypted).
    bool worthNoting() const {
        return status == Status::Written &&
               (cut || doubt != DataDoubt::None || undecodableBytes > 0 || encrypted);
    }

    static FileSaveOutcome written(std::uint64_t bytes, bool cut = false) {
        return {Status::Written, Failure::None, 0, bytes, cut};
    }
    static FileSaveOutcome failed(Failure failure, int error = 0, std::uint64_t bytes = 0) {
        return {Status::Failed, failure, error, bytes, false};
    }
};

// Why a file failed, for a summary: "cannot be created: Not a directory".
std::string describeFailure(const FileSaveOutcome& outcome);

// The volume a writer reads from and the seams it reports through.
struct SaveContext {
    const DeviceNamespace& devices;
    std::string devicePath; // the path the scan read (CurrentDevicePath)
    FileSystemKind fileSystem = FileSystemKind::Unknown;
    VolumeParameters params;
    SaveState& state;
    SaveProgress& progress;
    ConflictPrompter& conflicts;
    Prompter& prompter;
};

// The message shown when the destination cannot take more data; the save stops after it.
inline constexpr const char* kDestinationFullMessage =
    "Unable to continue saving recovered data.\n\nEither Destination Drive is inaccessible or there is no "
    "free "
    "space available in drive to save recovered data.";

} // namespace salvora
