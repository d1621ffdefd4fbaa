// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the parent reference of a $FILE_NAME still names the folder it was written for. A reference holds
// the folder's record number and the sequence number that record had at the time; NTFS raises a record's
// sequence number each time it frees the record. So a file deleted together with its folder refers to the
// folder's record with a number one below the freed record's, and a file whose folder record was freed and
// then taken by another file or folder refers to a record that is no longer its folder: the file is an
// orphan, and it goes under KLX_Miscellaneous instead of disappearing into a stranger's folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "fsrecovery/scan_tables.h"

namespace salvora {

// A reference with this sequence number names the folder record whose header has folderSequence and the
// in-use flag folderInUse. A sequence number of 0 on either side is not checked.
bool ReferenceNamesFolder(std::uint16_t referenceSequence, std::uint16_t folderSequence, bool folderInUse);

// What a scan of MFT records keeps to check parent references: the directory records it met, by record
// number, and the rows of the scan tables whose reference can only be checked once the scan has met every
// record it will meet.
class ParentReferences {
public:
    void addFolderRecord(std::uint32_t self, std::uint16_t sequence, bool inUse);
    // True when the reference names a directory record the scan met. Deep Search may meet several records
    // of one number (copies of the $MFT, records of an older one): any of them will do. The root directory
    // is the tree's Root whether or not its record was met.
    bool holds(std::uint32_t parent, std::uint16_t sequence) const;

    // A FoundFolderTable row (a folder the tree building places later) or an NtfsItemTable row (a file).
    void awaitFolderRow(std::size_t row, std::uint32_t parent, std::uint16_t sequence);
    void awaitFileRow(std::size_t row, std::uint32_t parent, std::uint16_t sequence);
    // After the scan: the waiting rows whose reference names no folder record get the parent 268435455.
    // True when a file row moved, which KLX_Miscellaneous must then be there to list.
    bool moveOrphans(ScanTables& tables) const;

private:
    struct Copy {
        std::uint16_t sequence = 0;
        bool inUse = false;
    };
    struct Waiting {
        std::size_t row = 0;
        std::uint32_t parent = 0;
        std::uint16_t sequence = 0;
    };
    std::unordered_map<std::uint32_t, std::vector<Copy>> m_folders;
    std::vector<Waiting> m_folderRows;
    std::vector<Waiting> m_fileRows;
};

} // namespace salvora
