// SPDX-License-Identifier: GPL-3.0-or-later
#include "save/file_copier.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "base/saturating.h"
#include "storage/output_naming.h"
#include "storage/sector_reader.h"

namespace salvora {
namespace {

// Clusters are read in runs of up to this many bytes: one request per run instead of one per 4 KiB.
constexpr std::size_t kCopyChunkBytes = 256 * 1024;

// Owns one POSIX descriptor opened for writing and closes it on destruction. Copying is deleted so
// the descriptor is closed exactly once. Failures are kept as errno values for writeFailure and
// describeFailure.
class OutputFile {
public:
    // O_TRUNC empties an existing file of that name. errno is read in the initializer, before
    // anything else can change it; m_error stays 0 when the open succeeds.
    explicit OutputFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)),
          m_error(m_fd < 0 ? errno : 0) {}
    ~OutputFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int error() const { return m_error; }
    // ::write may take fewer bytes than asked, so the loop moves on by what was taken. For
    // example, 262144 bytes with 100000 taken leaves 162144 for the next pass. EINTR is retried. A
    // return of 0 is recorded as ENOSPC, so writeFailure treats it as a full destination.
    bool write(const std::byte* data, std::size_t size) {
        while (size > 0) {
            ssize_t done = ::write(m_fd, data, size);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                m_error = done < 0 ? errno : ENOSPC;
                return false;
            }
            data += done;
            size -= static_cast<std::size_t>(done);
        }
        return true;
    }

private:
    int m_fd;
    int m_error;
};

// A quota limit (EDQUOT) counts as full, the same as no space (ENOSPC).
bool isDestinationFull(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// A full destination stops the whole save; other failures only end the current file.
FileSaveOutcome writeFailure(SaveContext& context, FileSaveOutcome::Failure failure, int error,
                             std::uint64_t written) {
    // In a quiet save there is no message and StopSaving is not set. The failure outcome is
    // returned either way.
    if (isDestinationFull(error) && !context.state.QuietSave) {
        context.prompter.inform(kDestinationFullMessage);
        context.state.StopSaving = true;
    }
    return FileSaveOutcome::failed(failure, error, written);
}

FileSaveOutcome cannotCreate(SaveContext& context, const OutputFile& out) {
    return writeFailure(context, FileSaveOutcome::Failure::CannotCreate, out.error(), 0);
}

// Saturating, so a damaged cluster count caps at the largest value instead of wrapping to a small
// size.
std::uint64_t bytesOfExtent(const ClusterExtent& extent, std::uint64_t clusterBytes) {
    return saturatingMultiply(extent.clusterCount, clusterBytes);
}

// copyToFile checks this before each chunk, so a stop takes effect at most one chunk late.
bool stopRequested(const SaveContext& context) {
    return context.state.SkipCurrentFile || context.state.StopSaving;
}

// The clusters of extents in file order; sparse extents and the bytes from validBytes on read as zeros.
class ExtentBytes final : public FileBytes {
public:
    // SPC is clamped to at least 1 so clusterBytes is never 0. With 0, every extent would measure
    // 0 bytes and nothing would be read. The extents are held by reference, so the caller's vector
    // must outlive this object; copyExtentsToFile keeps both within one call.
    ExtentBytes(const VolumeParameters& params, const std::vector<ClusterExtent>& extents,
                std::uint64_t validBytes)
        : m_extents(extents), m_validBytes(validBytes), m_cluster0Start(params.Cluster0Start),
          m_spc(std::max<std::uint32_t>(params.SPC, 1)) {}

    // Skips extents that are already used up, and zero-length ones, then gives at most the rest of
    // the current extent. For example, with validBytes 1000 and an extent of 32768 bytes, the
    // first call reads 1000 bytes from the medium. The next call zeros the remaining 31768 bytes.
    std::size_t next(DeviceHandle& handle, std::span<std::byte> block) override {
        const std::uint64_t clusterBytes = m_spc * kSectorSize;
        while (m_extent < m_extents.size() &&
               m_doneInExtent >= bytesOfExtent(m_extents[m_extent], clusterBytes)) {
            ++m_extent;
            m_doneInExtent = 0;
        }
        // Past the last extent there is nothing more. The 0 ends copyToFile's loop, even when
        // fewer bytes than size were written.
        if (m_extent == m_extents.size())
            return 0;
        const ClusterExtent& extent = m_extents[m_extent];
        std::uint64_t chunk =
            std::min<std::uint64_t>(block.size(), bytesOfExtent(extent, clusterBytes) - m_doneInExtent);
        // A block never straddles the end of the valid data: it is read whole or zeroed whole.
        if (m_position < m_validBytes)
            chunk = std::min(chunk, m_validBytes - m_position);
        // The caller learns the length from the return value; only this narrowed front part of its
        // buffer is filled.
        block = block.first(static_cast<std::size_t>(chunk));
        // Sparse runs and bytes past the valid data never touch the medium. Sectors that cannot be
        // read come back from readSectorsOrZeros as zeros.
        if (extent.sparse || m_position >= m_validBytes)
            std::fill(block.begin(), block.end(), std::byte{0});
        else
            readSectorsOrZeros(
                handle, m_cluster0Start + extent.firstCluster * m_spc + m_doneInExtent / kSectorSize, block);
        m_doneInExtent += chunk;
        m_position += chunk;
        return block.size();
    }

private:
    // Extents are contiguous on the volume, so a block need not hold a whole cluster: the buffer's size stays
    // the same whatever a damaged volume claims its clusters are.
    const std::vector<ClusterExtent>& m_extents;
    std::uint64_t m_validBytes;
    std::uint64_t m_cluster0Start;
    std::uint64_t m_spc;
    // A cursor made of the current extent's index and the bytes of it already given. Together with
    // m_position, it lets each call resume where the last one stopped.
    std::size_t m_extent = 0;
    std::uint64_t m_doneInExtent = 0;
    std::uint64_t m_position = 0; // in the file
};

} // namespace

// Examples: listed 0 with 100000 available gives {4096, false}. Listed 0 with 1000 available gives
// {1000, false}, because only a listed size over the bound counts as cut. Listed 5000 with 4096
// available gives {4096, true}. With no bound, the wanted size is returned unchanged.
SizeToWrite sizeToWrite(std::uint64_t listedSize, std::optional<std::uint64_t> available) {
    const std::uint64_t wanted = listedSize == 0 ? kSizeForEmptyFiles : listedSize;
    if (!available || wanted <= *available)
        return {wanted, false};
    return {*available, listedSize > *available};
}

// The sum saturates as well, so many large extents cap at the maximum instead of wrapping.
std::uint64_t bytesOfExtents(const std::vector<ClusterExtent>& extents, std::uint64_t clusterBytes) {
    std::uint64_t total = 0;
    for (const ClusterExtent& extent : extents)
        total = saturatingAdd(total, bytesOfExtent(extent, clusterBytes));
    return total;
}

bool prepareFile(SaveContext& context, FileSaveRequest& request) {
    SaveState& state = context.state;
    // Cleared at the start of each file, so a skip asked for during the previous file does not
    // carry over.
    state.SkipCurrentFile = false;
    // A folder cannot be overwritten by a file: a file that would land on one takes the next free name.
    if (std::error_code ignored; std::filesystem::is_directory(request.destinationPath, ignored)) {
        request.destinationPath = state.duplicateNames.next(request.destinationPath);
        request.displayName = fileNamePart(request.destinationPath);
    }
    // Only askFlag 1 runs the conflict question and counts the file. A skipped file returns before
    // it is counted.
    if (request.askFlag == 1) {
        if (::access(request.destinationPath.c_str(), F_OK) == 0 &&
            resolveNameConflict(state, context.conflicts, request.destinationPath, request.displayName) ==
                ConflictOutcome::Skip)
            return false;
        ++state.FilesSaved;
        context.progress.countText(fileCountText(state.FilesSaved, state.FilesToSave));
    }
    if (!state.QuietSave) {
        context.progress.fileStarted(request.destinationPath, request.displayName);
        context.progress.bytesText(byteProgressText(0, request.size));
        context.progress.totalBarStep();
    }
    return true;
}

// The buffer is zeroed first, so anything the reads leave unfilled is zero. One read is tried for
// the whole stretch. Only if it fails is each sector read on its own. The last piece may be
// shorter than a sector.
bool readSectorsOrZeros(DeviceHandle& handle, std::uint64_t sector, std::span<std::byte> buffer) {
    std::fill(buffer.begin(), buffer.end(), std::byte{0});
    std::size_t got = 0;
    handle.seek(sector);
    if (handle.read(buffer.data(), buffer.size(), got))
        return true;
    bool whole = true;
    // For example, with three sectors where the middle one fails, the first and third are read,
    // the middle stays zero, and the result is false.
    for (std::size_t offset = 0; offset < buffer.size(); offset += kSectorSize) {
        handle.seek(sector + offset / kSectorSize);
        std::span<std::byte> one =
            buffer.subspan(offset, std::min<std::size_t>(kSectorSize, buffer.size() - offset));
        if (!handle.read(one.data(), one.size(), got)) {
            // Zeroed again because a failed read may have left partial bytes in that sector.
            std::fill(one.begin(), one.end(), std::byte{0});
            whole = false;
        }
    }
    return whole;
}

// Opens its own device handle and copies in chunks of at most kCopyChunkBytes. For example, a size
// of 600000 is copied as 262144, 262144 and 75712 bytes.
FileSaveOutcome copyToFile(SaveContext& context, const std::string& path, FileBytes& source,
                           std::uint64_t size, std::uint16_t askFlag) {
    OutputFile out(path);
    if (!out.isOpen())
        return cannotCreate(context, out);
    const bool showProgress = !context.state.QuietSave;
    if (showProgress)
        context.progress.currentBarRange(size);
    DeviceHandle handle;
    handle.open(context.devices, context.devicePath); // a medium that is gone reads as zeros
    std::vector<std::byte> buffer(kCopyChunkBytes);
    std::uint64_t written = 0;
    while (written < size) {
        if (stopRequested(context)) {
            // Only the skip flag is cleared, so the next file proceeds. StopSaving stays set. The
            // bytes copied so far are reported as written, not as a failure.
            context.state.SkipCurrentFile = false;
            return FileSaveOutcome::written(written);
        }
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - written));
        const std::size_t got = source.next(handle, std::span<std::byte>(buffer.data(), wanted));
        // The source ran out, so the file stays shorter than size. Only the written count shows
        // this.
        if (got == 0)
            break;
        // The bytes already written are passed on, so the outcome shows how far the copy got.
        if (!out.write(buffer.data(), got))
            return writeFailure(context, FileSaveOutcome::Failure::CannotWrite, out.error(), written);
        written += got;
        if (showProgress) {
            context.progress.currentBarPosition(written);
            // Only askFlag 1 updates the byte text per chunk; other files get it once, after the
            // loop.
            if (askFlag == 1)
                context.progress.bytesText(byteProgressText(written, size));
        }
    }
    if (showProgress) {
        context.progress.bytesText(byteProgressText(written, size));
        context.progress.currentBarFull();
    }
    return FileSaveOutcome::written(written);
}

FileSaveOutcome copyExtentsToFile(SaveContext& context, const std::string& path,
                                  const std::vector<ClusterExtent>& extents, std::uint64_t size,
                                  std::uint16_t askFlag, std::uint64_t validBytes) {
    ExtentBytes source(context.params, extents, validBytes);
    return copyToFile(context, path, source, size, askFlag);
}

FileSaveOutcome writeBytesToFile(SaveContext& context, const std::string& path, const std::byte* bytes,
                                 std::uint64_t size) {
    OutputFile out(path);
    if (!out.isOpen())
        return cannotCreate(context, out);
    // The whole buffer goes through a single write call. A failure reports 0 bytes written,
    // however much reached the file.
    if (size > 0 && !out.write(bytes, static_cast<std::size_t>(size)))
        return writeFailure(context, FileSaveOutcome::Failure::CannotWrite, out.error(), 0);
    if (!context.state.QuietSave)
        context.progress.currentBarFull();
    return FileSaveOutcome::written(size);
}

FileSaveOutcome CreateEmptyFile(SaveContext& context, const std::string& path) {
    OutputFile out(path);
    // Opening with O_TRUNC, then closing in the destructor, leaves a zero-length file.
    return out.isOpen() ? FileSaveOutcome::written(0) : cannotCreate(context, out);
}

std::string describeFailure(const FileSaveOutcome& outcome) {
    using Failure = FileSaveOutcome::Failure;
    // The system's error text is added only for create and write failures, and only when an errno
    // was recorded. Failure::None gives an empty string.
    const std::string because = outcome.error != 0 ? std::string(": ") + std::strerror(outcome.error) : "";
    switch (outcome.failure) {
    case Failure::CannotCreate:
        return "cannot be created" + because;
    case Failure::CannotWrite:
        return "cannot be written" + because;
    case Failure::RecordUnreadable:
        return "its file record cannot be read";
    case Failure::ResidentDataTooLong:
        return "its listed size is more than its file record holds";
    case Failure::NoDataRuns:
        return "the clusters of its data cannot be read from its file record";
    case Failure::None:
        break;
    }
    return {};
}

std::string byteProgressText(std::uint64_t written, std::uint64_t size) {
    // For example, (1024, 4096) gives "1024 / 4096 Bytes".
    return std::to_string(written) + " / " + std::to_string(size) + " Bytes";
}

std::string fileCountText(std::uint64_t saved, std::uint64_t toSave) {
    return std::to_string(saved) + " / " + std::to_string(toSave);
}

} // namespace salvora
