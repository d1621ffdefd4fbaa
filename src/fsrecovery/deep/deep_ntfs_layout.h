// SPDX-License-Identifier: GPL-3.0-or-later
// Where the volume a Deep Search of NTFS records met begins, and how large its clusters are. The records
// only hold cluster numbers; without both facts a file's clusters cannot be found, and a guess (the range's
// volume start, 4 KiB clusters) saves wrong bytes from a volume formatted otherwise. The records carry them:
//
//   - record 0 ($MFT) describes the $MFT itself: its unnamed $DATA's first run starts at the cluster of
//     record 0, and the attribute's allocated size over its cluster count is the cluster size;
//   - record 1 ($MFTMirr) gives the cluster of the mirror, which holds a second copy of record 0.
//
// A copy of record 0 at sector s with first cluster L and K sectors per cluster puts the volume at s - L*K;
// the right copy is the one that puts another copy of record 0 at the mirror's cluster. A boot sector met on
// the way (the volume's first sector, or its backup in its last one) gives both facts too, once a copy of
// record 0 confirms them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/bytes.h"

namespace salvora {

struct NtfsVolumeLayout {
    std::uint64_t firstSector = 0;
    std::uint32_t sectorsPerCluster = 0;
    bool operator==(const NtfsVolumeLayout&) const = default;
};

class NtfsLayoutClues {
public:
    // A file record met at sector, fix-ups applied. Only copies of records 0 and 1 are kept.
    void addRecord(ByteSpan record, std::uint64_t sector);
    // A sector that may be an NTFS boot sector: "NTFS    " at 3 and 0x55 0xAA at its end.
    void addBootSector(ByteSpan sector, std::uint64_t at);
    static bool looksLikeBootSector(ByteSpan sector);

    // The layout the clues agree on, in this order: a copy of record 0 whose mirror cluster holds another
    // copy; a boot sector whose $MFT cluster holds a copy; the first copy of record 0 met. None without one.
    std::optional<NtfsVolumeLayout> layout() const;

private:
    struct MftCopy {
        std::uint64_t sector = 0;
        std::uint64_t firstCluster = 0;
        std::uint32_t sectorsPerCluster = 0;
    };
    struct MirrorClue {
        std::uint64_t firstCluster = 0;
        std::uint32_t sectorsPerCluster = 0;
    };
    struct BootClue {
        std::uint64_t sector = 0;
        std::uint64_t totalSectors = 0;
        std::uint64_t mftCluster = 0;
        std::uint32_t sectorsPerCluster = 0;
    };
    bool hasCopyAt(std::uint64_t sector) const;

    std::vector<MftCopy> m_mftCopies;
    std::vector<MirrorClue> m_mirrors;
    std::vector<BootClue> m_boots;
};

} // namespace salvora
