// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a file of an exFAT volume: a file kept in one run ("no FAT chain") from its run, a chained file by
// its chain, and a deleted chained file by its chain when that survived whole, else from its first cluster
// over the free clusters the allocation bitmap shows. Bytes past the valid data length are written as zeros,
// as the volume itself reads them. A deleted file whose clusters the allocation bitmap now gives to other
// files is still written, and the outcome says it was overwritten; so is one whose listing found another
// deleted file among the clusters it is read from, and the outcome says its data are uncertain.
#pragma once

#include "fsrecovery/exfat/exfat_walker.h"
#include "save/save_context.h"

namespace salvora {

// Writes one file whose list row carried cells. A listed size of 0 saves one block from the first cluster,
// as on FAT; a file without a cluster in the heap is created empty. A file the volume holds fewer clusters
// for than its size needs is written as far as they go, and the outcome says it was cut.
FileSaveOutcome SaveExfatFile(SaveContext& context, FileSaveRequest request,
                              const exfat::ExfatFileCells& cells);

} // namespace salvora
