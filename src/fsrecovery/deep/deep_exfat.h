// SPDX-License-Identifier: GPL-3.0-or-later
// The exFAT share of Deep Search: the range is read for an exFAT boot region (the main one, or the backup
// twelve sectors after it when the main one is damaged) whose checksum holds. Where both are gone, the
// tables a format lays out one after the other (the allocation bitmap, the up-case table, the root
// directory, which names the clusters of the other two) give the cluster size and where the heap begins.
// The first volume found is walked as Basic Search walks it, its lost directories included.
#pragma once

#include <memory>

#include "fsrecovery/deep/deep_search.h"

namespace salvora::deep {

DeepSearchOutcome RunDeepExfatSearch(DeepSearchContext& context);

// Lists the folders of the volume the last run (or a recovery log) put in the working parameters.
std::unique_ptr<FolderFileWalker> DeepExfatFolderWalker(DeepSearchContext& context);

} // namespace salvora::deep
