// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/image_output.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace salvora {
namespace {

Error outputError(const std::string& path, int error) {
    return makeError(error == ENOSPC ? ErrorKind::DestinationFull : ErrorKind::IoFailure,
                     "cannot write the image " + path + ": " + std::strerror(error));
}

// The sysfs folder of the whole disk a block device belongs to (a partition's folder lies inside its disk's).
std::string diskFolderOf(dev_t device) {
    const std::string link =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::error_code error;
    std::filesystem::path folder = std::filesystem::canonical(link, error);
    if (error)
        return {};
    if (std::filesystem::exists(folder / "partition", error))
        folder = folder.parent_path();
    return folder.string();
}

// The deepest folder of path that exists: the file itself may not be there yet.
std::filesystem::path existingFolderOf(const std::string& path) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
    while (!folder.empty() && !std::filesystem::exists(folder, error) && folder != folder.root_path())
        folder = folder.parent_path();
    return std::filesystem::canonical(folder, error);
}

// mountinfo escapes blanks and backslashes in paths as octal.
std::string unescapeMountField(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                text += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

// The devices the file system holding folder is mounted from: the one its files report, and the block
// device named as the mount's source (a FUSE mount reports a device of its own).
std::vector<dev_t> devicesOfFileSystem(const std::filesystem::path& folder, const std::string& mountInfo) {
    std::vector<dev_t> devices;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0)
        devices.push_back(info.st_dev);
    std::ifstream mounts(mountInfo);
    std::string line;
    std::string bestPoint;
    std::string bestSource;
    const std::string target = folder.string();
    while (std::getline(mounts, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point;
        fields >> id >> parent >> numbers >> root >> point;
        point = unescapeMountField(point);
        const std::size_t separator = line.find(" - ");
        if (separator == std::string::npos)
            continue;
        std::istringstream tail(line.substr(separator + 3));
        std::string type, source;
        tail >> type >> source;
        const bool inside =
            target == point || (target.rfind(point, 0) == 0 && (point == "/" || target[point.size()] == '/'));
        if (inside && point.size() >= bestPoint.size()) {
            bestPoint = point;
            bestSource = unescapeMountField(source);
        }
    }
    if (!bestSource.empty() && ::stat(bestSource.c_str(), &info) == 0 && S_ISBLK(info.st_mode))
        devices.push_back(info.st_rdev);
    return devices;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

Result<bool> CheckImageOutput(const std::string& path, const std::string& mediumOrigin,
                              const std::string& mountInfo) {
    struct stat medium {};
    const bool mediumKnown = ::stat(mediumOrigin.c_str(), &medium) == 0;
    struct stat output {};
    if (::stat(path.c_str(), &output) == 0) {
        if (mediumKnown && (sameFile(output, medium) || (S_ISBLK(output.st_mode) && S_ISBLK(medium.st_mode) &&
                                                         output.st_rdev == medium.st_rdev)))
            return makeError(ErrorKind::InvalidInput,
                             "cannot write the image to " + path + ": it is the medium being copied");
        if (!S_ISREG(output.st_mode))
            return makeError(ErrorKind::InvalidInput,
                             "cannot write the image to " + path + ": it is not a regular file");
    }
    if (mediumKnown && S_ISBLK(medium.st_mode)) {
        const std::string disk = diskFolderOf(medium.st_rdev);
        for (dev_t device : devicesOfFileSystem(existingFolderOf(path), mountInfo))
            if (!disk.empty() && diskFolderOf(device) == disk)
                return makeError(ErrorKind::InvalidInput,
                                 "cannot write the image to " + path +
                                     ": it lies on the card being copied; choose a folder on another drive");
    }
    return true;
}

Result<ImageFile> ImageFile::open(const std::string& path, std::uint64_t size) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.valid())
        return outputError(path, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return outputError(path, errno);
    if (!S_ISREG(info.st_mode))
        return makeError(ErrorKind::InvalidInput,
                         "cannot write the image to " + path + ": it is not a regular file");
    if (static_cast<std::uint64_t>(info.st_size) < size &&
        ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0)
        return outputError(path, errno);
    return ImageFile(path, std::move(fd));
}

Result<bool> ImageFile::writeAt(std::uint64_t offset, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::pwrite(m_fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return outputError(m_path, written < 0 ? errno : ENOSPC);
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

Result<bool> ImageFile::flush() {
    if (::fdatasync(m_fd.get()) != 0)
        return outputError(m_path, errno);
    return true;
}

} // namespace salvora
