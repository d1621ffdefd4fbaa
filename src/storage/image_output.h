// SPDX-License-Identifier: GPL-3.0-or-later
// The file an image of a medium is copied into. It is a new regular file, or the image of an earlier run
// that is taken up again, and never the medium itself: not its device, not the image file it is read from,
// and not a file on a file system of the same disk.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"
#include "base/unique_fd.h"
#include "storage/imaging.h"

namespace salvora {

// Refuses a path that is not a regular file (when it exists), is the medium's own device or image file, or
// lies on a file system of the medium's disk. mediumOrigin is where the medium's bytes come from (a device
// or an image file); mountInfo is the system's list of mounts (/proc/self/mountinfo).
Result<bool> CheckImageOutput(const std::string& path, const std::string& mediumOrigin,
                              const std::string& mountInfo = "/proc/self/mountinfo");

// Writes into an image file, opened for writing (created when missing, never truncated) and made at least
// size bytes long; what is not written stays zeros.
class ImageFile final : public ImageSink {
public:
    static Result<ImageFile> open(const std::string& path, std::uint64_t size);
    Result<bool> writeAt(std::uint64_t offset, std::span<const std::byte> bytes) override;
    Result<bool> flush() override;

private:
    ImageFile(std::string path, UniqueFd fd) : m_path(std::move(path)), m_fd(std::move(fd)) {}
    std::string m_path;
    UniqueFd m_fd;
};

} // namespace salvora
