// SPDX-License-Identifier: GPL-3.0-or-later
// The exFAT share of Deep Search: the range is read for an exFAT boot region (the main one, or the backup
// twelve sectors after it when the main one is damaged) whose checksum holds; the first volume found is
// walked as Basic Search walks it, its lost directories included.
#pragma once

#include <memory>

#include "fsrecovery/deep/deep_search.h"

namespace salvora::deep {

DeepSearchOutcome RunDeepExfatSearch(DeepSearchContext& context);

// Lists the folders of the volume the last run (or a recovery log) put in the working parameters.
std::unique_ptr<FolderFileWalker> DeepExfatFolderWalker(DeepSearchContext& context);

} // namespace salvora::deep
