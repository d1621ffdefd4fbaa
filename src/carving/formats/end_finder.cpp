// SPDX-License-Identifier: GPL-3.0-or-later
#include "carving/formats/end_finder.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace salvora {

FinderState EndFinder::feed(ByteSpan input) {
    // Bytes put back by rescan() are always replayed before any new input, and the loop stops as
    // soon as the finder ends or loses the file.
    while (m_state == FinderState::Following) {
        if (m_replayLength > 0) {
            // Bytes put back by rescan() come before the rest of the input.
            std::array<std::byte, kMaxRecord> held = m_replay;
            ByteSpan pending(held.data(), std::exchange(m_replayLength, 0));
            take(pending);
            // What was not taken goes behind anything a new rescan() put back; both come from one record, so
            // they fit together.
            std::size_t room = m_replay.size() - m_replayLength;
            // The untaken bytes are capped to the room left, so they never run past m_replay.
            std::size_t keep = std::min(pending.size(), room);
            std::memcpy(m_replay.data() + m_replayLength, pending.data(), keep);
            m_replayLength += keep;
            continue;
        }
        if (input.empty())
            break;
        take(input);
    }
    return m_state;
}

void EndFinder::take(ByteSpan& bytes) {
    // The loop also stops as soon as rescan() puts bytes back, so those bytes are taken before the
    // rest of this input.
    while (!bytes.empty() && m_state == FinderState::Following && m_replayLength == 0) {
        if (m_skip > 0) {
            std::uint64_t count = std::min<std::uint64_t>(m_skip, bytes.size());
            m_skip -= count;
            m_position += count;
            bytes = bytes.subspan(static_cast<std::size_t>(count));
            continue;
        }
        // Every next, endAt and lose call raises the step version. A record or byte hook that
        // takes no step (and, for onBytes, uses no bytes) leaves it unchanged, and the finder is
        // then lost instead of looping forever.
        const std::uint64_t version = m_stepVersion;
        if (m_want > 0) {
            std::size_t count = std::min(m_want - m_have, bytes.size());
            std::memcpy(m_record.data() + m_have, bytes.data(), count);
            m_have += count;
            m_position += count;
            bytes = bytes.subspan(count);
            if (m_have < m_want)
                continue;
            std::size_t length = std::exchange(m_want, 0);
            m_have = 0;
            onRecord(ByteSpan(m_record.data(), length));
            if (m_stepVersion == version)
                lose();
            continue;
        }
        // The count onBytes reports is clamped to the input size, so a larger count cannot move
        // the position past the bytes given.
        std::size_t used = std::min(onBytes(bytes), bytes.size());
        m_position += used;
        bytes = bytes.subspan(used);
        if (used == 0 && m_stepVersion == version)
            lose();
    }
}

std::uint64_t EndFinder::keepWhenCut(std::uint64_t length) const {
    // For example, an end found at 5000 in a file cut at 8000 keeps 5000; with neither an end nor
    // a provisional end, the whole cut length is kept.
    if (m_state == FinderState::Ended)
        return std::min(m_end, length);
    if (m_state == FinderState::Following && m_provisionalEnd)
        return std::min(*m_provisionalEnd, length);
    return length;
}

void EndFinder::next(std::uint64_t skipLength, std::size_t recordLength) {
    m_skip = skipLength;
    // Records are capped at kMaxRecord bytes, and any partly gathered record is dropped by
    // resetting m_have.
    m_want = std::min(recordLength, kMaxRecord);
    m_have = 0;
    ++m_stepVersion;
}

void EndFinder::endAt(std::uint64_t length) {
    m_state = FinderState::Ended;
    m_end = length;
    ++m_stepVersion;
}

void EndFinder::lose() {
    m_state = FinderState::Lost;
    ++m_stepVersion;
}

void EndFinder::rescan(ByteSpan record, std::size_t from) {
    if (from >= record.size())
        return;
    // The bytes put back replace any earlier replay and are capped to m_replay's size. The
    // position moves back by the same count, so those bytes are not counted twice when they are
    // taken again.
    std::size_t count = std::min(record.size() - from, m_replay.size());
    std::memcpy(m_replay.data(), record.data() + from, count);
    m_replayLength = count;
    m_position -= count;
}

} // namespace salvora
