// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/ntfs/parent_references.h"

#include <algorithm>
#include <string>

#include "fsrecovery/folder_tree.h"
#include "fsrecovery/ntfs/mft_record.h"
#include "fsrecovery/ntfs/ntfs_item_table.h"

namespace salvora {

namespace {

// Sequence numbers skip 0 when they wrap.
std::uint16_t nextSequence(std::uint16_t sequence) {
    return sequence == 0xFFFF ? 1 : static_cast<std::uint16_t>(sequence + 1);
}

} // namespace

bool ReferenceNamesFolder(std::uint16_t referenceSequence, std::uint16_t folderSequence, bool folderInUse) {
    // NTFS never gives a record the sequence number 0: either side at 0 is a structure that does not keep
    // them, and the reference is taken as it stands.
    if (referenceSequence == 0 || folderSequence == 0 || referenceSequence == folderSequence)
        return true;
    // The folder was deleted after the name was written (with the file, or before it), and nothing has
    // taken its record since.
    return !folderInUse && folderSequence == nextSequence(referenceSequence);
}

void ParentReferences::addFolderRecord(std::uint32_t self, std::uint16_t sequence, bool inUse) {
    m_folders[self].push_back({sequence, inUse});
}

bool ParentReferences::holds(std::uint32_t parent, std::uint16_t sequence) const {
    const auto found = m_folders.find(parent);
    if (found == m_folders.end())
        return parent == kNtfsRootRecord;
    return std::any_of(found->second.begin(), found->second.end(), [&](const Copy& copy) {
        return ReferenceNamesFolder(sequence, copy.sequence, copy.inUse);
    });
}

void ParentReferences::awaitFolderRow(std::size_t row, std::uint32_t parent, std::uint16_t sequence) {
    m_folderRows.push_back({row, parent, sequence});
}

void ParentReferences::awaitFileRow(std::size_t row, std::uint32_t parent, std::uint16_t sequence) {
    m_fileRows.push_back({row, parent, sequence});
}

bool ParentReferences::moveOrphans(ScanTables& tables) const {
    const std::string miscellaneous = std::to_string(kMiscellaneousSelf);
    for (const Waiting& waiting : m_folderRows)
        if (waiting.row < tables.FoundFolderTable.rowCount() && !holds(waiting.parent, waiting.sequence))
            tables.FoundFolderTable.setCell(waiting.row, found_folder::Parent, miscellaneous);
    bool filesMoved = false;
    TextTable& items = tables.NtfsItemTable;
    for (const Waiting& waiting : m_fileRows) {
        if (waiting.row >= items.rowCount() || holds(waiting.parent, waiting.sequence))
            continue;
        const auto key = parseNtfsItemKey(items.cell(waiting.row, ntfs_item::Key));
        if (!key)
            continue;
        items.setCell(waiting.row, ntfs_item::Key,
                      makeNtfsItemKey(kMiscellaneousSelf, key->sector, key->stream));
        items.setCell(waiting.row, ntfs_item::Type, miscellaneous);
        filesMoved = true;
    }
    return filesMoved;
}

} // namespace salvora
