// SPDX-License-Identifier: GPL-3.0-or-later
// The two folders of an NTFS tree that stand for no record: KLX_Miscellaneous, home of what lost its folder,
// and KLX_System_Files, where the volume's own files are kept out of the user's way. NTFS gives its
// bookkeeping files ($MFT, $MFTMirr, $LogFile, $Volume, $AttrDef, $Bitmap, $Boot, $BadClus, $Secure, $UpCase)
// and the $Extend directory the root as their folder, among the user's pictures and documents; both the scan
// of the $MFT and Deep Search list them in this folder instead, each record once.
#pragma once

#include <cstdint>
#include <string_view>

#include "fsrecovery/folder_tree.h"

namespace salvora {

inline constexpr std::uint32_t kSystemFilesSelf = 268435454;
inline constexpr std::string_view kSystemFilesName = "KLX_System_Files";

// Whether the record belongs in KLX_System_Files: one of the volume's reserved records (below 16, the root
// directory itself apart) that names the root as its folder.
bool isRootSystemRecord(std::uint32_t recordNumber, std::uint32_t parent);

// Inserts KLX_Miscellaneous under Root unless the tree has it, and expands Root.
void ensureNtfsMiscellaneous(FolderTreeBuilder& builder);

// The item of KLX_System_Files, inserted under Root the first time with the creation time of the first
// system record met (the time the volume was made).
TreeItem systemFilesItem(FolderTreeBuilder& builder, std::uint64_t created);

} // namespace salvora
