// SPDX-License-Identifier: GPL-3.0-or-later
// The file being carved: started at a hit, grown as the chunks stream past and ended by its own end, the next
// hit, its size limit or the end of the pass. Its bytes go straight to its output file, so a long video or a
// picture that runs to its limit costs no memory; a file found to end before bytes already written is cut
// back. A file of the thorough pass found during the primary one waits under a hidden staging name in its
// folder until the primary files are all out, then takes its number and name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "carving/formats/end_finder.h"

namespace salvora {

struct PendingFile {
    std::size_t typeIndex = 0; // in the pass's type list
    std::string extension;     // of the matching type, dot kept
    std::string maximumSize;   // decimal text
    std::uint64_t maximumBytes = 0;
    std::string fileName;     // empty for a staged file until it is given its name
    std::string folder;       // the type's output folder
    std::string savedPath;    // where the bytes go (known once the output file exists)
    std::size_t start = 0;    // where the file's bytes begin in the current chunk: its own start in the
                              // chunk where it began, 0 in every later one (the size limit counts from it)
    std::size_t nextByte = 0; // the next byte of the current chunk not yet added
    std::uint64_t accumulated = 0;     // bytes added at chunk ends
    std::uint64_t firstSector = 0;     // where the file starts on the medium
    std::unique_ptr<EndFinder> finder; // follows the file's own structure, when its format is known
    std::uint64_t length = 0;          // bytes of the file so far (written, unless writing failed)

    int fd = -1;
    bool failed = false; // could not be created or a write failed
    int error = 0;       // errno of the failure
};

// Creates the output file in its folder under its name (the first free "_dd_N" name when that exists) and
// records the path. False with failed and error set when it cannot.
bool openCarvedFile(PendingFile& file);

// Creates the output file under a hidden staging name (numbered by `serial`) in its folder, noting the
// folders it had to create.
bool openStagedFile(PendingFile& file, std::uint64_t serial, std::vector<std::string>& createdFolders);

// Adds bytes at the end of the file. A failed write marks the file failed and later bytes are not written.
void appendToPendingFile(PendingFile& file, std::span<const std::byte> bytes);

// Cuts the file back to its first `length` bytes.
void cutPendingFile(PendingFile& file, std::uint64_t length);

// Closes the output; false when the file failed or closing reported a failure.
bool closeCarvedFile(PendingFile& file);

// Gives a staged file its name: moves it to wantedPath, or to the first free "_dd_N" variant of it, never
// over an existing file. The path it took, or empty with error set.
std::string publishStagedFile(const std::string& stagedPath, const std::string& wantedPath, int& error);

// A finished file's bytes, read back from the destination for the thumbnail hook without holding them in
// memory: pages are read only as the hook touches them.
class MappedFile {
public:
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::span<const std::byte> bytes() const { return {static_cast<const std::byte*>(m_data), m_size}; }

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace salvora
