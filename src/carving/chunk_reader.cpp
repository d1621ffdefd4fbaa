// SPDX-License-Identifier: GPL-3.0-or-later
#include "carving/chunk_reader.h"

#include <algorithm>

#include "carving/carving_scan.h"

namespace salvora {

// The chunk buffer is sized once here to kCarveChunkBytes and keeps that size; every later read
// and zero fill works on it in place.
ChunkReader::ChunkReader(const DeviceNamespace& devices, std::string devicePath, CarveView& view,
                         Prompter& prompter)
    : m_devices(devices), m_devicePath(std::move(devicePath)), m_view(view), m_prompter(prompter),
      m_chunk(kCarveChunkBytes) {}

bool ChunkReader::open() {
    // Once retry mode 5 has been chosen, a failed open still returns true without asking, and
    // read() deals with the failing reads that follow.
    if (m_handle.open(m_devices, m_devicePath) || m_retryMode == 5)
        return true;
    MediumRemovedAnswer answer = m_prompter.askMediumRemoved();
    // The answer is kept for the rest of the scan, so read() reuses it instead of asking the same
    // question again.
    m_retryMode = answer.retryMode;
    return !answer.cancel;
}

bool ChunkReader::readInto(std::uint64_t sector) {
    std::size_t got = 0;
    m_handle.seek(sector);
    if (!m_handle.isOpen() || !m_handle.read(m_chunk.data(), m_chunk.size(), got))
        return false;
    // Clamping keeps the zero fill from starting past the buffer's end if the handle reports more
    // bytes than were asked for.
    got = std::min(got, m_chunk.size());
    // A read that ends at the end of the medium leaves the rest as zeros; those bytes are scanned but never
    // added to a file, since the medium has none there.
    std::fill(m_chunk.begin() + static_cast<std::ptrdiff_t>(got), m_chunk.end(), std::byte{0});
    // For example, 100000 bytes read at the end of the medium give m_valid 100000, with the
    // remaining 162144 bytes zero.
    m_valid = got;
    m_bytesRead += got;
    return true;
}

ChunkReader::Outcome ChunkReader::read(std::uint64_t sector, std::uint64_t endSector) {
    m_sector = sector;
    // The tail belongs to the previous chunk, so it is dropped here and byteAt or window fetch it
    // again for this one.
    m_tailRead = false;
    m_tail.clear();
    if (readInto(sector))
        return Outcome::Scan;
    // Failures near the end of the range pass silently.
    if (endSector - sector < kCarveChunkBytes)
        return Outcome::Skip;
    std::fill(m_chunk.begin(), m_chunk.end(), std::byte{0});
    // A failed chunk counts as fully valid zeros, so the scan carries on over it as if the medium
    // held zeros there.
    m_valid = m_chunk.size();
    m_view.restoreWindow();
    if (m_retryMode != 5) {
        MediumRemovedAnswer answer = m_prompter.askMediumRemoved();
        m_retryMode = answer.retryMode;
        if (answer.cancel) {
            m_handle.close();
            return Outcome::Cancelled;
        }
    }
    // Only modes 1 and 5 reopen the device and retry the same sector once; any other answer scans
    // the zeroed chunk.
    if (m_retryMode == 1 || m_retryMode == 5) {
        m_handle.open(m_devices, m_devicePath);
        if (!readInto(sector)) {
            // The failed retry may have written part of the buffer, so it is zeroed again.
            std::fill(m_chunk.begin(), m_chunk.end(), std::byte{0});
            m_valid = m_chunk.size();
        }
    }
    return Outcome::Scan;
}

void ChunkReader::readTail() {
    m_tailRead = true;
    m_tail.assign(m_reach, std::byte{0});
    std::size_t got = 0;
    m_handle.seek(m_sector + kCarveChunkSectors);
    // No tail is read when the chunk came up short (the medium ended) or the handle is closed; the
    // tail then stays empty.
    if (m_valid < m_chunk.size() || !m_handle.isOpen() || !m_handle.read(m_tail.data(), m_tail.size(), got))
        got = 0;
    // The tail is shrunk to the bytes actually read, so byteAt past them returns nothing.
    m_tail.resize(std::min(got, m_tail.size()));
}

std::optional<std::uint8_t> ChunkReader::byteAt(std::size_t index) {
    // Indices inside the chunk answer even past m_valid, where the bytes are zeros.
    if (index < m_chunk.size())
        return std::to_integer<std::uint8_t>(m_chunk[index]);
    if (!m_tailRead)
        readTail();
    // For example, index 262150 reads tail byte 6.
    std::size_t tailIndex = index - m_chunk.size();
    if (tailIndex >= m_tail.size())
        return std::nullopt;
    return std::to_integer<std::uint8_t>(m_tail[tailIndex]);
}

ByteSpan ChunkReader::window(std::size_t from, std::size_t length) {
    if (from >= m_valid)
        return {};
    // A window that fits in the valid bytes, or any window of a short chunk, is a view clipped to
    // m_valid: from 99990, length 50 with m_valid 100000 gives 10 bytes.
    if (from + length <= m_valid || m_valid < m_chunk.size())
        return ByteSpan(m_chunk).subspan(from, std::min(length, m_valid - from));
    if (!m_tailRead)
        readTail();
    std::size_t fromTail = std::min(from + length - m_chunk.size(), m_tail.size());
    // A window that crosses the chunk's end is copied into m_scratch, so the span returned stays
    // good only until the next window call; from 262140, length 16 gives 4 chunk bytes plus up to
    // 12 tail bytes.
    m_scratch.assign(m_chunk.begin() + static_cast<std::ptrdiff_t>(from), m_chunk.end());
    m_scratch.insert(m_scratch.end(), m_tail.begin(), m_tail.begin() + static_cast<std::ptrdiff_t>(fromTail));
    return m_scratch;
}

} // namespace salvora
