// SPDX-License-Identifier: GPL-3.0-or-later
// Naming on the destination, shared by everything that writes recovered files (the save engine and the
// carving engine): numbered duplicates ("_dd_N"), folder creation, and the one rule that keeps a recovered
// name inside the destination folder. The only code in this layer that touches the destination, never the
// medium.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace salvora {

// The first free path made by inserting "_dd_N" before the last "." of the name (or at its end when it has
// none), N counting from 0: IMG_0042.JPG -> IMG_0042_dd_0.JPG, README -> README_dd_0, a.b.c -> a.b_dd_0.c.
std::string MakeDuplicateName(const std::string& path);

// The same rule for a whole save: each name's search starts at the number its last search ended on (the
// numbers below it were taken then), so thousands of files of one name do not each test every number
// from 0 again.
class DuplicateNamer {
public:
    std::string next(const std::string& path);
    void clear() { m_firstToTry.clear(); }

private:
    std::unordered_map<std::string, std::uint64_t> m_firstToTry;
};

// Creates the folder and, when that fails, every missing folder along the path. Failures are ignored: a
// folder that could not be made shows up when the file in it cannot be created.
void CreateFolderPath(const std::string& path);

// 0 when path is a folder that files can be created in; otherwise why not, as an error number (ENOTDIR for
// a path that is a file or lies below one, ENOENT, EACCES, EROFS, ...).
int FolderRefusal(const std::string& path);

// A name read from a damaged or hostile medium made safe as one path component: "/" becomes "%2F", NUL
// becomes "%00", and "." and ".." become "%2E" and "%2E%2E"; an empty name becomes "%00". Every other name
// is returned unchanged, so recovered names stay recognisable.
std::string safeComponentName(std::string_view name);

// The file-name part of a path (after its last "/").
std::string fileNamePart(const std::string& path);

} // namespace salvora
