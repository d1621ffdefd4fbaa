// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/ntfs/ntfs_pseudo_folders.h"

#include <string>

#include "fsrecovery/date_texts.h"
#include "fsrecovery/ntfs/mft_record.h"

namespace salvora {

// Example: record 0 with parent 5 gives true; record 5 itself, or record 16, gives false.
bool isRootSystemRecord(std::uint32_t recordNumber, std::uint32_t parent) {
    return recordNumber < kFirstUserRecord && recordNumber != kNtfsRootParent && parent == kNtfsRootParent;
}

// Root is expanded on every call, even when KLX_Miscellaneous already exists.
void ensureNtfsMiscellaneous(FolderTreeBuilder& builder) {
    FolderModel& model = builder.model();
    if (model.itemOfSelf(kMiscellaneousSelf) == kNoTreeItem)
        builder.InsertFolderNode(kNoTreeItem, std::string(kMiscellaneousName), kMiscellaneousSelf, 0,
                                 CurrentFatTimeWord(), kNtfsRootParent, false, 0);
    model.tree.setExpanded(model.tree.ensureRoot(), true);
}

// The created time counts only on the first call; later calls return the existing item.
TreeItem systemFilesItem(FolderTreeBuilder& builder, std::uint64_t created) {
    if (const TreeItem item = builder.model().itemOfSelf(kSystemFilesSelf); item != kNoTreeItem)
        return item;
    return builder.InsertFolderNode(kNoTreeItem, std::string(kSystemFilesName), kSystemFilesSelf, created, 0,
                                    kNtfsRootParent, false, 0);
}

} // namespace salvora
