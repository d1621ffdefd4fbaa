// SPDX-License-Identifier: GPL-3.0-or-later
// The exFAT share of Deep Search: the range is read for exFAT boot regions (the main one, or the backup
// twelve sectors after it when the main one is damaged) whose checksum holds. Where both are gone, the
// tables a format lays out one after the other (the allocation bitmap, the up-case table, the root
// directory, which names the clusters of the other two) give the cluster size and where the heap begins;
// where the root is gone too, the folders that name their subfolders' first clusters, paired with the
// sectors where directories begin and checked against the allocation bitmap. Every volume found becomes a row
// of VolumeParamTable and is walked as Basic Search walks it, its lost directories included; the volumes'
// folders share one tree, as on FAT.
#pragma once

#include <memory>

#include "fsrecovery/deep/deep_search.h"

namespace salvora::deep {

DeepSearchOutcome RunDeepExfatSearch(DeepSearchContext& context);

// Lists the folders of the volumes the last run (or a recovery log) found, each with its own volume; a log of
// an earlier version keeps one volume in the working parameters only.
std::unique_ptr<FolderFileWalker> DeepExfatFolderWalker(DeepSearchContext& context);

} // namespace salvora::deep
