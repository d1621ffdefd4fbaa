// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the carved range chunk by chunk: 512 sectors at a time through one open handle, the medium-removed
// question when the device is gone or a read fails (with the answer kept for the rest of the scan), and a
// look at the start of the next chunk for a signature or header that runs over the chunk's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/seams.h"
#include "storage/sector_reader.h"

namespace salvora {

inline constexpr std::uint32_t kCarveChunkSectors = 512;
inline constexpr std::size_t kCarveChunkBytes = 262144;

class CarveView;

class ChunkReader {
public:
    ChunkReader(const DeviceNamespace& devices, std::string devicePath, CarveView& view, Prompter& prompter);

    // Opens the device, asking the medium-removed question when it cannot; false when the answer cancels.
    bool open();
    void close() { m_handle.close(); }

    enum class Outcome {
        Scan,      // the chunk is there to scan (zeros where the medium gave nothing)
        Skip,      // a failed read near the end of the range: passed over without a word
        Cancelled, // "Cancel Searching" was answered
    };
    Outcome read(std::uint64_t sector, std::uint64_t endSector);

    // The chunk just read, and how many of its bytes came from the medium (fewer at the medium's end).
    ByteSpan chunk() const { return m_chunk; }
    std::size_t valid() const { return m_valid; }
    std::uint64_t sector() const { return m_sector; }

    // How far past a sector start signatures and header checks look; past the chunk's end, the first bytes of
    // the next chunk are read once for them.
    void setReach(std::size_t reach) { m_reach = reach; }
    std::optional<std::uint8_t> byteAt(std::size_t index);
    // Up to `length` bytes of the medium from `from` in the chunk, running on into the next chunk.
    ByteSpan window(std::size_t from, std::size_t length);

    std::uint64_t bytesRead() const { return m_bytesRead; }

private:
    bool readInto(std::uint64_t sector);
    void readTail();

    const DeviceNamespace& m_devices;
    std::string m_devicePath;
    CarveView& m_view;
    Prompter& m_prompter;
    DeviceHandle m_handle;
    int m_retryMode = 0; // the medium-removed answer of this scan; 5 retries silently from then on
    std::vector<std::byte> m_chunk;
    std::size_t m_valid = 0;
    std::uint64_t m_sector = 0;
    std::size_t m_reach = 0;
    std::vector<std::byte> m_tail; // the first bytes of the next chunk, once read
    bool m_tailRead = false;
    std::vector<std::byte> m_scratch;
    std::uint64_t m_bytesRead = 0;
};

} // namespace salvora
