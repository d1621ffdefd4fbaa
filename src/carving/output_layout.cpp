// SPDX-License-Identifier: GPL-3.0-or-later
#include "carving/output_layout.h"

#include "storage/output_naming.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace salvora {
namespace {

bool pathExists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Adds a slash only when the folder is non-empty and does not already end in one, so ("", "x")
// gives "x", ("a/", "x") gives "a/x" and ("a", "x") gives "a/x".
std::string joinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    return path;
}

} // namespace

std::string_view carveModeWord(CarveMode mode) {
    switch (mode) {
    case CarveMode::Photo:
        return "Photo";
    case CarveMode::Signature:
        return "Signature";
    case CarveMode::Video:
        return "Video";
    }
    // Reached only for a value outside the three enumerators; such a value is treated as Photo.
    return "Photo";
}

std::string NumberedFileName(std::string_view prefix, std::string_view extension, std::string_view suffix,
                             std::uint64_t number) {
    // Only one leading dot is dropped, so ".jpg" and "jpg" give the same name.
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    char digits[32];
    // %05llu pads to at least five digits but never cuts: 7 becomes "00007", while 123456 stays
    // "123456".
    std::snprintf(digits, sizeof digits, "%05llu", static_cast<unsigned long long>(number));
    std::string name(prefix);
    name += digits;
    name += suffix;
    name += '.';
    name += extension;
    return name;
}

std::string modeOutputFolder(std::string_view destination, CarveMode mode) {
    return joinPath(joinPath(destination, "Quillwort Salvora"), std::string(carveModeWord(mode)) + " Search");
}

std::string typeOutputFolder(std::string_view destination, CarveMode mode, bool thoroughPass,
                             std::string_view typeFolder) {
    std::string passFolder =
        joinPath(modeOutputFolder(destination, mode), thoroughPass ? "Omitted" : "General");
    return joinPath(passFolder, safeComponentName(typeFolder));
}

std::string resultsFolderNotice(CarveMode mode) {
    std::string word(carveModeWord(mode));
    return "The results of Primary Scanning are saved in folder: Quillwort Salvora >> " + word +
           " Search >> General, in selected location by user and (if selected) Thorough Scanning results are "
           "saved in folder: Quillwort Salvora >> " +
           word + " Search >> Omitted, in the same path.";
}

// This only checks whether the path exists; another file can take the returned name before it is
// created, which is why callers retry.
std::string firstFreeCarvedPath(const std::string& path) {
    return pathExists(path) ? MakeDuplicateName(path) : path;
}

bool createCarvedFolders(const std::string& path, std::vector<std::string>* created) {
    if (path.empty())
        return false;
    if (isFolder(path))
        return true;
    // The path itself is always missing at this point; the loop adds each parent upward until one
    // exists. With "/a/b/c" and only "/a" present, missing holds "/a/b/c" and "/a/b". The slash >
    // 0 condition stops before the root of an absolute path.
    std::vector<std::string> missing{path};
    for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
        std::string parent = path.substr(0, slash);
        if (isFolder(parent))
            break;
        missing.push_back(parent);
    }
    // The result of the call is not used; success is judged by isFolder afterwards.
    CreateFolderPath(path);
    // The list is walked in reverse so that parents come before children, deepest last. Only
    // folders that exist now are reported.
    if (created != nullptr)
        for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
            if (isFolder(*folder))
                created->push_back(*folder);
    return isFolder(path);
}

} // namespace salvora
