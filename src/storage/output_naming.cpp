// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/output_naming.h"

#include <cerrno>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

namespace salvora {
namespace {

// Any existing entry counts, file or folder alike.
bool pathExists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// The mode is reduced by the process umask.
bool makeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

// The first free duplicate of path numbered n or above; n becomes its number.
std::string firstFreeDuplicate(const std::string& path, std::uint64_t& n) {
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The dot is looked for only in the name part, so "v1.2/README" gets no extension. In
    // "/out/.profile" the dot is at 0, giving base "" and "_dd_0.profile".
    std::size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    // n is advanced in the caller's variable, so on return it holds the number of the candidate
    // handed out.
    for (;; ++n) {
        std::string candidate = folder + base + "_dd_" + std::to_string(n) + extension;
        if (!pathExists(candidate))
            return candidate;
    }
}

} // namespace

std::string MakeDuplicateName(const std::string& path) {
    std::uint64_t n = 0;
    return firstFreeDuplicate(path, n);
}

// The first call for a path inserts 0. The number left behind is the one just returned, so the
// next call tests it again first and moves on only if a file now exists there.
std::string DuplicateNamer::next(const std::string& path) {
    return firstFreeDuplicate(path, m_firstToTry[path]);
}

// The whole path is tried first. Only on failure is each prefix ending before a "/" made in turn,
// searching from index 1 so a leading "/" gives no empty prefix. Example: "out/a/b" fails, then
// "out", "out/a" and "out/a/b" are made.
void CreateFolderPath(const std::string& path) {
    if (path.empty() || makeFolder(path))
        return;
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        makeFolder(path.substr(0, slash));
    makeFolder(path);
}

int FolderRefusal(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    // Creating an entry in a folder needs both write and search permission on it.
    return ::access(path.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

std::string safeComponentName(std::string_view name) {
    if (name.empty())
        return "%00";
    if (name == ".")
        return "%2E";
    if (name == "..")
        return "%2E%2E";
    std::string safe;
    safe.reserve(name.size());
    // Only "/" and NUL are replaced; every other byte, "%" included, is kept as it is.
    for (char c : name) {
        if (c == '/')
            safe += "%2F";
        else if (c == '\0')
            safe += "%00";
        else
            safe += c;
    }
    return safe;
}

// A path with no "/" is returned whole; a path ending in "/" gives an empty name.
std::string fileNamePart(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace salvora
