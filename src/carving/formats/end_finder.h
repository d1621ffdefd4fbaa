// SPDX-License-Identifier: GPL-3.0-or-later
// Following a carved file's own structure while its bytes stream past, to learn where it ends. A carved file
// arrives in pieces (the rest of a chunk, then whole chunks) and may be gigabytes long, so a finder keeps no
// more than a few small records of it: it is a parser driven by steps (pass over so many bytes, hand me the
// next so many bytes as one record, or show me the raw bytes) that a format chooses as it reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/bytes.h"

namespace salvora {

enum class FinderState {
    Following, // the structure holds so far; its end is not known yet
    Ended,     // end() tells where the file ends (it may lie ahead of the bytes fed so far)
    Lost,      // the structure cannot be followed: the file ends where the carving rule ends it
};

class EndFinder {
public:
    // The longest record a format may ask for in one piece.
    static constexpr std::size_t kMaxRecord = 64;

    virtual ~EndFinder() = default;

    // Takes the file's next bytes, in order, in pieces of any size. Nothing is taken once the state is not
    // Following.
    FinderState feed(ByteSpan bytes);

    FinderState state() const { return m_state; }
    // The file's length when Ended.
    std::uint64_t end() const { return m_end; }
    // Bytes taken so far.
    std::uint64_t position() const { return m_position; }

    // How many of the `length` bytes taken so far belong to the file when it is cut from outside (by the
    // next header, its size limit or the end of the range) while still Following: all of them, unless the
    // format knows a better place (the last "%%EOF" of a PDF, the end of the last whole frame, ...).
    std::uint64_t keepWhenCut(std::uint64_t length) const;

    // Whether a header found `offset` bytes into the file lies inside a part of it that the structure read so
    // far already accounts for (a thumbnail inside a picture's metadata), so that it is no file of its own.
    virtual bool covers(std::uint64_t /*offset*/) const { return false; }

protected:
    // The next step: pass over `skipLength` bytes, then hand the following `recordLength` bytes to onRecord,
    // or, when recordLength is 0, every later byte to onBytes.
    void next(std::uint64_t skipLength, std::size_t recordLength);
    // The file ends `length` bytes from its start.
    void endAt(std::uint64_t length);
    void lose();
    // Where the file would end if nothing more of it follows (a lookahead is under way); cleared by nullopt.
    void setProvisionalEnd(std::optional<std::uint64_t> length) { m_provisionalEnd = length; }
    // Puts the record's bytes from `from` on back in front of the input: a candidate that was not one.
    void rescan(ByteSpan record, std::size_t from);

    // A record asked for by next(); position() is its end. It must choose the next step, end or lose.
    virtual void onRecord(ByteSpan record) = 0;
    // Raw bytes; returns how many it took (position() then moves on by as many). Taking none without
    // choosing another step loses the structure.
    virtual std::size_t onBytes(ByteSpan /*bytes*/) {
        lose();
        return 0;
    }

private:
    void take(ByteSpan& bytes);

    FinderState m_state = FinderState::Following;
    std::uint64_t m_position = 0;
    std::uint64_t m_end = 0;
    std::optional<std::uint64_t> m_provisionalEnd;
    std::uint64_t m_skip = 0;
    std::size_t m_want = 0;
    std::size_t m_have = 0;
    std::uint64_t m_stepVersion = 0; // changes whenever a step, end or loss is chosen
    std::array<std::byte, kMaxRecord> m_record{};
    std::array<std::byte, kMaxRecord> m_replay{};
    std::size_t m_replayLength = 0;
};

} // namespace salvora
