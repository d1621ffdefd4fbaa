// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/medium.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace salvora {
namespace {

// How many bytes of a read at byteOffset fall inside a window of windowLength bytes.
std::size_t clipToWindow(std::uint64_t byteOffset, std::size_t wanted, std::uint64_t windowLength) {
    // Example: with windowLength 100, a read at 90 wanting 20 gets 10, and a read at 100 or beyond
    // gets 0.
    if (byteOffset >= windowLength)
        return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(wanted, windowLength - byteOffset));
}

class OpenFile final : public OpenMedium {
public:
    explicit OpenFile(UniqueFd fd) : m_fd(std::move(fd)) {}

    std::optional<std::size_t> readAt(std::uint64_t byteOffset, std::span<std::byte> out) override {
        const std::size_t wanted = out.size();
        std::size_t done = 0;
        // pread may return fewer bytes than asked, so the loop repeats until the buffer is full,
        // the end is reached or a read fails. An interrupted call is simply retried.
        while (done < wanted) {
            ssize_t got =
                ::pread(m_fd.get(), out.data() + done, wanted - done, static_cast<off_t>(byteOffset + done));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                // Any other error fails the whole read, and the bytes already read in earlier
                // rounds are not reported.
                return std::nullopt;
            }
            // A zero return ends the loop, so the caller sees a short count rather than a failure.
            if (got == 0)
                break; // end of the file or device
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

private:
    UniqueFd m_fd;
};

// Never fails: every view shares the same bytes with the MemoryMedium and with every other view
// opened from it.
class OpenMemory final : public OpenMedium {
public:
    explicit OpenMemory(std::shared_ptr<const std::vector<std::byte>> bytes) : m_bytes(std::move(bytes)) {}
    std::optional<std::size_t> readAt(std::uint64_t byteOffset, std::span<std::byte> out) override {
        std::size_t count = clipToWindow(byteOffset, out.size(), m_bytes->size());
        if (count > 0) // past the end there is nothing to copy, and no iterator to form
            std::copy_n(m_bytes->begin() + static_cast<std::ptrdiff_t>(byteOffset), count, out.begin());
        return count;
    }

private:
    std::shared_ptr<const std::vector<std::byte>> m_bytes;
};

class OpenWindow final : public OpenMedium {
public:
    OpenWindow(std::unique_ptr<OpenMedium> base, std::uint64_t offset, std::uint64_t length)
        : m_base(std::move(base)), m_offset(offset), m_length(length) {}
    // Offsets count from the window's start. For example, with offset 1048576 and length 4096, a
    // 512-byte read at 4000 becomes a 96-byte read of the base at 1052576. At or past the window's
    // end, the base is asked for an empty span. A base failure passes through unchanged.
    std::optional<std::size_t> readAt(std::uint64_t byteOffset, std::span<std::byte> out) override {
        std::size_t count = clipToWindow(byteOffset, out.size(), m_length);
        return m_base->readAt(m_offset + byteOffset, out.first(count));
    }

private:
    std::unique_ptr<OpenMedium> m_base;
    std::uint64_t m_offset;
    std::uint64_t m_length;
};

} // namespace

std::optional<std::uint64_t> descriptorSize(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return std::nullopt;
    // For a block device, st_size does not hold the device's size, so the size is asked of the
    // driver.
    if (S_ISBLK(info.st_mode)) {
        std::uint64_t bytes = 0;
        if (ioctl(fd, BLKGETSIZE64, &bytes) != 0)
            return std::nullopt;
        return bytes;
    }
    if (S_ISREG(info.st_mode))
        return static_cast<std::uint64_t>(info.st_size);
    return std::nullopt; // a directory or anything else is not a medium
}

std::unique_ptr<OpenMedium> readThroughDescriptor(UniqueFd fd) {
    struct stat info {};
    // An invalid descriptor (a failed open) and a type other than a regular file or block device
    // both give nullptr. Returning drops fd, which closes it.
    if (!fd.valid() || fstat(fd.get(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)))
        return nullptr;
    return std::make_unique<OpenFile>(std::move(fd));
}

FileMedium::FileMedium(std::string path) : m_path(std::move(path)) {}

std::unique_ptr<OpenMedium> FileMedium::open() const {
    // Read-only, always: nothing in the product opens a medium for writing.
    return readThroughDescriptor(UniqueFd(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC)));
}

// Opens a descriptor of its own for each call and closes it on return, so the size can be asked
// without an open view.
std::optional<std::uint64_t> FileMedium::size() const {
    UniqueFd fd(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.valid() ? descriptorSize(fd.get()) : std::nullopt;
}

MemoryMedium::MemoryMedium(std::vector<std::byte> bytes, std::string name)
    : m_bytes(std::make_shared<const std::vector<std::byte>>(std::move(bytes))), m_name(std::move(name)) {}

std::unique_ptr<OpenMedium> MemoryMedium::open() const {
    return std::make_unique<OpenMemory>(m_bytes);
}

WindowMedium::WindowMedium(std::shared_ptr<const Medium> base, std::uint64_t offset, std::uint64_t length)
    : m_base(std::move(base)), m_offset(offset), m_length(length) {}

std::unique_ptr<OpenMedium> WindowMedium::open() const {
    auto base = m_base->open();
    if (!base)
        return nullptr;
    return std::make_unique<OpenWindow>(std::move(base), m_offset, m_length);
}

std::optional<std::uint64_t> WindowMedium::size() const {
    auto baseSize = m_base->size();
    if (!baseSize)
        return std::nullopt;
    // The window is clipped to what the base holds. With a base of 1000 bytes, offset 900 and
    // length 500, the size is 100. With an offset at or past the base's end, it is 0.
    std::uint64_t available = *baseSize > m_offset ? *baseSize - m_offset : 0;
    return std::min(available, m_length);
}

} // namespace salvora
