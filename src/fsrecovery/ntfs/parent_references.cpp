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

void FolderRecords::add(std::uint32_t self, std::uint16_t sequence, bool inUse) {
    m_folders[self].push_back({sequence, inUse});
}

bool FolderRecords::holds(std::uint32_t parent, std::uint16_t sequence) const {
    const auto found = m_folders.find(parent);
    if (found == m_folders.end())
        return parent == kNtfsRootRecord;
    return std::any_of(found->second.begin(), found->second.end(), [&](const Copy& copy) {
        return ReferenceNamesFolder(sequence, copy.sequence, copy.inUse);
    });
}

std::size_t MoveBrokenFolderRows(TextTable& foundFolders, const std::vector<PendingReference>& pending,
                                 const FolderRecords& folders) {
    std::size_t moved = 0;
    for (const PendingReference& reference : pending) {
        if (reference.row >= foundFolders.rowCount() || folders.holds(reference.parent, reference.sequence))
            continue;
        foundFolders.setCell(reference.row, found_folder::Parent, std::to_string(kMiscellaneousSelf));
        ++moved;
    }
    return moved;
}

std::size_t MoveBrokenFileRows(TextTable& items, const std::vector<PendingReference>& pending,
                               const FolderRecords& folders) {
    std::size_t moved = 0;
    for (const PendingReference& reference : pending) {
        if (reference.row >= items.rowCount() || folders.holds(reference.parent, reference.sequence))
            continue;
        const auto key = parseNtfsItemKey(items.cell(reference.row, ntfs_item::Key));
        if (!key)
            continue;
        items.setCell(reference.row, ntfs_item::Key,
                      makeNtfsItemKey(kMiscellaneousSelf, key->sector, key->stream));
        items.setCell(reference.row, ntfs_item::Type, std::to_string(kMiscellaneousSelf));
        ++moved;
    }
    return moved;
}

} // namespace salvora
