// SPDX-License-Identifier: GPL-3.0-or-later
#include "carving/pending_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "carving/output_layout.h"
#include "storage/output_naming.h"

namespace salvora {
namespace {

// Creates path exclusively, moving on to the next free "_dd_N" name when another file took it meanwhile.
int createExclusive(const std::string& wanted, std::string& created, int& error) {
    // The name is checked and then opened with O_EXCL. If another file took it in between, EEXIST
    // leads to a new try with the next free name. After eight such tries it gives up with error
    // left at EEXIST.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string path = firstFreeCarvedPath(wanted);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            created = path;
            return fd;
        }
        error = errno;
        if (error != EEXIST)
            return -1;
    }
    return -1;
}

bool writeAll(int fd, std::span<const std::byte> bytes, int& error) {
    while (!bytes.empty()) {
        // Short writes advance the span and loop, and EINTR retries the same bytes.
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes makes no progress, so it is reported as ENOSPC.
            error = written < 0 ? errno : ENOSPC;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

bool openIn(PendingFile& file, const std::string& name, std::vector<std::string>* createdFolders) {
    if (!createCarvedFolders(file.folder, createdFolders)) {
        file.failed = true;
        // errno can be 0 when no system call failed, for example with an empty folder, so EACCES
        // stands in.
        file.error = errno ? errno : EACCES;
        return false;
    }
    file.fd = createExclusive(file.folder + "/" + safeComponentName(name), file.savedPath, file.error);
    file.failed = file.fd < 0;
    return !file.failed;
}

// Moves without replacing: renameat2 where the file system has it, else a check just before.
bool moveWithoutReplacing(const std::string& from, const std::string& to, int& error) {
    // RENAME_NOREPLACE makes the move and the existence check one atomic step. Any error other
    // than EINVAL or ENOSYS, including EEXIST, is returned as is.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    error = errno;
    if (error != EINVAL && error != ENOSYS)
        return false;
    // On the fallback path the check and the rename are separate steps, so a file created between
    // them can be replaced.
    if (::access(to.c_str(), F_OK) == 0) {
        error = EEXIST;
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    error = errno;
    return false;
}

} // namespace

bool openCarvedFile(PendingFile& file) {
    return openIn(file, file.fileName, nullptr);
}

bool openStagedFile(PendingFile& file, std::uint64_t serial, std::vector<std::string>& createdFolders) {
    return openIn(file, ".staged-" + std::to_string(serial) + ".part", &createdFolders);
}

void appendToPendingFile(PendingFile& file, std::span<const std::byte> bytes) {
    // The length grows even when nothing is written (failed, or no fd), so the logical size the
    // end finder counts against stays right.
    file.length += bytes.size();
    if (bytes.empty() || file.failed)
        return;
    if (file.fd >= 0 && !writeAll(file.fd, bytes, file.error))
        file.failed = true;
}

void cutPendingFile(PendingFile& file, std::uint64_t length) {
    // This only ever shortens the file; a length at or beyond the current one changes nothing.
    if (length >= file.length)
        return;
    file.length = length;
    if (file.fd < 0 || file.failed)
        return;
    // The seek moves the write position back to the new end. Without it, the next write would land
    // at the old offset and leave a gap.
    if (::ftruncate(file.fd, static_cast<off_t>(length)) != 0 ||
        ::lseek(file.fd, static_cast<off_t>(length), SEEK_SET) < 0) {
        file.failed = true;
        file.error = errno;
    }
}

bool closeCarvedFile(PendingFile& file) {
    // With no descriptor there is nothing to close; the result is whether an earlier step failed.
    if (file.fd < 0)
        return !file.failed;
    int result = ::close(file.fd);
    file.fd = -1;
    // An earlier error is kept rather than replaced by the close error.
    if (result != 0 && !file.failed) {
        file.failed = true;
        file.error = errno;
    }
    return !file.failed;
}

std::string publishStagedFile(const std::string& stagedPath, const std::string& wantedPath, int& error) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string path = firstFreeCarvedPath(wantedPath);
        if (moveWithoutReplacing(stagedPath, path, error))
            return path;
        if (error != EEXIST)
            return {};
    }
    return {};
}

MappedFile::MappedFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    // A failed fstat, an empty file or a failed mmap leaves m_data null and m_size 0. The mapping
    // stays valid after the descriptor is closed.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        void* data = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (data != MAP_FAILED) {
            m_data = data;
            m_size = static_cast<std::size_t>(info.st_size);
        }
    }
    ::close(fd);
}

MappedFile::~MappedFile() {
    if (m_data != nullptr)
        ::munmap(m_data, m_size);
}

} // namespace salvora
