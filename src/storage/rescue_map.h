// SPDX-License-Identifier: GPL-3.0-or-later
// The map of an image copied off a failing medium, in GNU ddrescue's mapfile format, so that its own tools
// (ddrescuelog) read ours and we read theirs. The text is comment lines ("#"), one status line
// ("pos status [pass]") and then contiguous blocks ("pos size status"), numbers in C notation (0x hex,
// leading 0 octal, else decimal). A block's status says how far its bytes got:
//   '?' not tried yet, '*' failed in a large read and not narrowed down, '/' narrowed down to a run whose
//   sectors are still to be read one by one, '-' an unreadable sector, '+' copied.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace salvora {

enum class MapStatus : char {
    NonTried = '?',
    NonTrimmed = '*',
    NonScraped = '/',
    BadSector = '-',
    Finished = '+',
};

struct MapBlock {
    std::uint64_t pos = 0;
    std::uint64_t size = 0;
    MapStatus status = MapStatus::NonTried;
    std::uint64_t end() const { return pos + size; }
};

// The bytes [0, size) of a medium, each with its status, as contiguous blocks in order; neighbours of the
// same status are always merged.
class RescueMap {
public:
    // A medium of size bytes, nothing tried yet.
    explicit RescueMap(std::uint64_t size = 0);

    std::uint64_t size() const { return m_size; }
    const std::vector<MapBlock>& blocks() const { return m_blocks; }

    // Gives [pos, pos + length) the status; the part past the end of the medium is ignored.
    void set(std::uint64_t pos, std::uint64_t length, MapStatus status);
    // The status of one byte (NonTried past the end).
    MapStatus statusAt(std::uint64_t pos) const;
    // The first block at or after pos (or the block holding pos) with the status; none when there is none.
    const MapBlock* next(std::uint64_t pos, MapStatus status) const;
    // Whether every byte of [pos, pos + length) was copied; bytes past the end of the map were not.
    bool isCopied(std::uint64_t pos, std::uint64_t length) const;
    // How many bytes have the status.
    std::uint64_t bytesWith(MapStatus status) const;
    // How many separate areas are not copied (not Finished).
    std::uint64_t missingAreas() const;

    // Where the work stood when the map was written, and in which phase (its status character:
    // '?' copying, '*' trimming, '/' scraping, '+' finished).
    std::uint64_t currentPos = 0;
    char currentStatus = '?';
    int currentPass = 1;

private:
    friend Result<RescueMap> parseRescueMap(std::string_view text);
    std::uint64_t m_size;
    std::vector<MapBlock> m_blocks;
};

// Reads a mapfile. Blocks must be contiguous and in order, start at byte 0 and fit in 64 bits; a file that
// breaks any rule, or holds no status line, is refused with the line at fault. The map's size is the end of
// its last block.
Result<RescueMap> parseRescueMap(std::string_view text);

// The mapfile's text, headed by comments that say which program wrote it and when.
std::string formatRescueMap(const RescueMap& map, std::string_view commandLine);

// Reads the mapfile at path; writes one by way of a temporary file beside it, renamed over the old one when
// it is complete and on disk, so that a stop at any moment leaves either the old map or the new.
Result<RescueMap> readRescueMapFile(const std::string& path);
Result<bool> writeRescueMapFile(const std::string& path, const RescueMap& map, std::string_view commandLine);

} // namespace salvora
