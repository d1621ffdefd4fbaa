// SPDX-License-Identifier: GPL-3.0-or-later
#include "carving/data_files.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "base/unique_fd.h"

namespace salvora {
namespace {

constexpr std::string_view kOpenFailure = "Couldn't open source file: ";

std::string openFailureText(const std::string& path, int error) {
    // A missing file or a missing folder on the path both give the "was not found." text; any
    // other error gives the system's error text followed by the path.
    if (error == ENOENT || error == ENOTDIR)
        return std::string(kOpenFailure) + path + " was not found.";
    return std::string(kOpenFailure) + std::strerror(error) + ": " + path;
}

} // namespace

std::string executableDirectory() {
    std::array<char, 4096> buffer{};
    // readlink does not add a terminating nul, so one byte is left spare and the string is built
    // from the returned length.
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return ".";
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // An executable directly in the root folder yields "/" rather than an empty folder;
    // "/usr/bin/x" yields "/usr/bin".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string signatureDataDirectoryFor(const std::string& executableDir) {
    const std::filesystem::path installed =
        (std::filesystem::path(executableDir) / SALVORA_DATA_FROM_BIN).lexically_normal();
    std::error_code error;
    // With the error_code overload, a failed check counts as "not a directory" instead of
    // throwing, and the executable's folder is used.
    if (std::filesystem::is_directory(installed, error))
        return installed.string();
    return executableDir;
}

std::string signatureDataDirectory() {
    return signatureDataDirectoryFor(executableDirectory());
}

std::string dataFilePath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    // A separator is added only when one is missing; an empty directory yields the bare name,
    // which is then relative to the working folder.
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    return path;
}

Result<std::string> readSignatureDataFile(std::string_view directory, std::string_view name) {
    std::string path = dataFilePath(directory, name);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return makeError(ErrorKind::IoFailure, openFailureText(path, errno));
    std::string text;
    std::array<char, 65536> chunk{};
    while (text.size() < kMaxDataFileSize) {
        // Each read asks for at most the room left under kMaxDataFileSize, so the text never grows
        // past that limit.
        ssize_t got = ::read(fd.get(), chunk.data(), std::min(chunk.size(), kMaxDataFileSize - text.size()));
        // An interrupted read is retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return makeError(ErrorKind::IoFailure, openFailureText(path, errno));
        if (got == 0)
            break;
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return text;
}

std::string CheckSignatureFiles(std::string_view directory) {
    for (std::string_view name :
         {kPhotoDataFile, kPhotoThoroughDataFile, kSignatureDataFile, kSignatureThoroughDataFile}) {
        std::string path = dataFilePath(directory, name);
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0)
            return openFailureText(path, errno);
    }
    return {};
}

Result<bool> LoadTypeListFile(std::string_view directory, std::string_view name, TypeList& list) {
    auto text = readSignatureDataFile(directory, name);
    if (!text)
        return text.error();
    // LoadTypeList appends to the list; the true result only signals that the file was read.
    LoadTypeList(*text, list);
    return true;
}

} // namespace salvora
