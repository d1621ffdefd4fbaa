// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/rescue_map.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "base/unique_fd.h"

namespace salvora {
namespace {

// A mapfile is a few lines per unreadable area; anything near this size is not one.
constexpr std::size_t kMaxMapText = std::size_t{256} << 20;

// The five block characters of MapStatus; a block line with any other status is refused, so the
// cast to MapStatus in parseRescueMap only ever yields one of its enumerators.
bool isBlockStatus(char c) {
    return c == '?' || c == '*' || c == '/' || c == '-' || c == '+';
}

// Only the status line accepts 'F' and 'G'; currentStatus keeps the raw character so
// formatRescueMap writes it back unchanged.
bool isPhaseStatus(char c) {
    // The phases of a copy, and the filling and generating modes of ddrescue's own tools.
    return isBlockStatus(c) || c == 'F' || c == 'G';
}

// One unsigned number in C notation, as strtoull with base 0 reads it, without a sign and without
// overflow. False when the field is not such a number.
bool parseNumber(std::string_view field, std::uint64_t& value) {
    // Examples: "0x1A" reads as hex 1A, 26; "017" as octal 17, 15; "0" alone stays decimal, 0.
    // "0x" alone becomes octal "x" and fails, and a leading '+' or '-' gets no digit value and
    // fails.
    int base = 10;
    if (field.size() > 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X')) {
        base = 16;
        field.remove_prefix(2);
    } else if (field.size() > 1 && field[0] == '0') {
        base = 8;
        field.remove_prefix(1);
    }
    // The prefixes are removed only when digits follow them, so only an empty field gets here.
    if (field.empty())
        return false;
    value = 0;
    for (char c : field) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        // Rejects digits outside the base, so "09" and decimal "1a" fail.
        if (digit < 0 || digit >= base)
            return false;
        // value * base + digit stays within 64 bits exactly when value <= (UINT64_MAX - digit) /
        // base, so "0xFFFFFFFFFFFFFFFF" passes and one more hex digit fails.
        if (value > (UINT64_MAX - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base))
            return false;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    return true;
}

// Splits on spaces, tabs and carriage returns, so CRLF files read like LF files; runs of
// separators give no empty fields, and a blank line gives no fields at all.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// Numbers count from 1 and include comment and blank lines, so they match the file as an editor
// shows it.
Error badLine(std::size_t number, const std::string& why) {
    return makeError(ErrorKind::DamagedStructure,
                     "not a valid map: line " + std::to_string(number) + ": " + why);
}

// Uppercase hex padded with zeros to at least width digits, e.g. hex(4096, 8) gives "0x00001000";
// 24 bytes hold "0x", 16 digits and the terminator.
std::string hex(std::uint64_t value, int width) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*" PRIX64, width, value);
    return text;
}

std::string timeText(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// write may take fewer bytes than asked, so the loop goes on with the rest; EINTR is retried, and
// a write of zero bytes ends with false so the loop cannot spin.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// ENOSPC becomes DestinationFull so a full destination can be told apart from other I/O failures;
// the message names the final path even when the temporary file failed.
Error fileError(const std::string& what, const std::string& path, int error) {
    return makeError(error == ENOSPC ? ErrorKind::DestinationFull : ErrorKind::IoFailure,
                     "cannot " + what + " the map " + path + ": " + std::strerror(error));
}

} // namespace

// A size of 0 leaves no blocks; otherwise one NonTried block covers all bytes, so the contiguous,
// merged invariant holds from the start.
RescueMap::RescueMap(std::uint64_t size) : m_size(size) {
    if (size > 0)
        m_blocks.push_back({0, size, MapStatus::NonTried});
}

void RescueMap::set(std::uint64_t pos, std::uint64_t length, MapStatus status) {
    if (pos >= m_size || length == 0)
        return;
    // m_size - pos cannot underflow after the check above, and the clamped end is at most m_size:
    // with size 100, set(90, 50) covers [90, 100).
    const std::uint64_t end = pos + std::min(length, m_size - pos);
    // The blocks that end after pos and start before end are cut down to what lies outside [pos, end).
    auto first = std::upper_bound(m_blocks.begin(), m_blocks.end(), pos,
                                  [](std::uint64_t p, const MapBlock& b) { return p < b.end(); });
    // Only the first block can start before pos and only the last can run past end, so at most one
    // left and one right remnant are collected, in that order.
    auto last = first;
    std::vector<MapBlock> replacement;
    while (last != m_blocks.end() && last->pos < end) {
        if (last->pos < pos)
            replacement.push_back({last->pos, pos - last->pos, last->status});
        if (last->end() > end)
            replacement.push_back({end, last->end() - end, last->status});
        ++last;
    }
    // The new block goes between the remnants. Example: blocks [0,100 ?], set(30, 20, +) gives
    // remnants {0,30,?} and {50,50,?}, and the result is {0,30,?} {30,20,+} {50,50,?}.
    auto insertAt = replacement.begin();
    if (insertAt != replacement.end() && insertAt->pos < pos)
        ++insertAt;
    replacement.insert(insertAt, MapBlock{pos, end - pos, status});
    // Merge with each other and with the neighbours outside the replaced range.
    std::size_t index = static_cast<std::size_t>(first - m_blocks.begin());
    auto at = m_blocks.erase(first, last);
    m_blocks.insert(at, replacement.begin(), replacement.end());
    // The window takes one block on each side of the inserted ones, because only those can now
    // share a status with them. Example: ? + ? over [0,30), [30,50), [50,100) and set(30, 20, ?)
    // merge into one block {0,100,?}.
    std::size_t from = index > 0 ? index - 1 : 0;
    std::size_t to = std::min(m_blocks.size(), index + replacement.size() + 1);
    std::vector<MapBlock> merged;
    for (std::size_t i = from; i < to; ++i) {
        if (!merged.empty() && merged.back().status == m_blocks[i].status)
            merged.back().size += m_blocks[i].size;
        else
            merged.push_back(m_blocks[i]);
    }
    m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(from),
                   m_blocks.begin() + static_cast<std::ptrdiff_t>(to));
    m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(from), merged.begin(), merged.end());
}

// First block whose end lies past pos, i.e. the one holding it; none past the end or on an empty
// map, hence NonTried.
MapStatus RescueMap::statusAt(std::uint64_t pos) const {
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), pos,
                               [](std::uint64_t p, const MapBlock& b) { return p < b.end(); });
    return it == m_blocks.end() ? MapStatus::NonTried : it->status;
}

// The search starts at the block holding pos, so the result may begin before pos; the pointer
// refers into m_blocks and is invalidated by a later set.
const MapBlock* RescueMap::next(std::uint64_t pos, MapStatus status) const {
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), pos,
                               [](std::uint64_t p, const MapBlock& b) { return p < b.end(); });
    for (; it != m_blocks.end(); ++it)
        if (it->status == status)
            return &*it;
    return nullptr;
}

// Zero length is copied even past the end; the range test compares length with m_size - pos so
// that pos + length cannot overflow before it is used below.
bool RescueMap::isCopied(std::uint64_t pos, std::uint64_t length) const {
    if (length == 0)
        return true;
    if (pos >= m_size || length > m_size - pos)
        return false;
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), pos,
                               [](std::uint64_t p, const MapBlock& b) { return p < b.end(); });
    for (; it != m_blocks.end() && it->pos < pos + length; ++it)
        if (it->status != MapStatus::Finished)
            return false;
    return true;
}

std::uint64_t RescueMap::bytesWith(MapStatus status) const {
    std::uint64_t total = 0;
    for (const MapBlock& block : m_blocks)
        if (block.status == status)
            total += block.size;
    return total;
}

// Counts runs of non-Finished blocks, so neighbouring '*' and '-' blocks form one area: + ? - + /
// gives 2.
std::uint64_t RescueMap::missingAreas() const {
    std::uint64_t areas = 0;
    bool inMissing = false;
    for (const MapBlock& block : m_blocks) {
        bool missing = block.status != MapStatus::Finished;
        if (missing && !inMissing)
            ++areas;
        inMissing = missing;
    }
    return areas;
}

Result<RescueMap> parseRescueMap(std::string_view text) {
    // Refused before any splitting, so huge input is not scanned line by line.
    if (text.size() > kMaxMapText)
        return makeError(ErrorKind::DamagedStructure, "not a valid map: the file is far too large");
    bool haveStatusLine = false;
    std::uint64_t currentPos = 0;
    char currentStatus = '?';
    int currentPass = 1;
    std::vector<MapBlock> blocks;
    std::uint64_t end = 0;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // A last line with no newline is still read.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        ++lineNumber;
        auto fields = splitFields(line);
        // fields[0] is never empty, and a comment is recognised even after leading blanks.
        if (fields.empty() || fields[0].front() == '#')
            continue;
        // The first line that is not a comment is the status line; the pass defaults to 1 and is
        // capped at 1000 so the cast to int keeps its value.
        if (!haveStatusLine) {
            std::uint64_t pass = 1;
            if (fields.size() < 2 || fields.size() > 3 || !parseNumber(fields[0], currentPos) ||
                fields[1].size() != 1 || !isPhaseStatus(fields[1][0]) ||
                (fields.size() == 3 && (!parseNumber(fields[2], pass) || pass > 1000)))
                return badLine(lineNumber, "expected the position and status of the copy");
            currentStatus = fields[1][0];
            currentPass = static_cast<int>(pass);
            haveStatusLine = true;
            continue;
        }
        MapBlock block;
        if (fields.size() != 3 || !parseNumber(fields[0], block.pos) || !parseNumber(fields[1], block.size) ||
            fields[2].size() != 1 || !isBlockStatus(fields[2][0]))
            return badLine(lineNumber, "expected a block's position, size and status");
        // end starts at 0, so the first block must start at byte 0 and each later one where the
        // previous ended.
        if (block.size == 0)
            return badLine(lineNumber, "a block of no bytes");
        if (block.pos != end)
            return badLine(lineNumber, "the blocks are not contiguous");
        // Checked before end() is used, so the running end cannot wrap.
        if (block.size > UINT64_MAX - block.pos)
            return badLine(lineNumber, "the block reaches past the largest size");
        block.status = static_cast<MapStatus>(fields[2][0]);
        end = block.end();
        // Files may list neighbouring blocks of the same status separately; they are joined to
        // keep the merged invariant.
        if (!blocks.empty() && blocks.back().status == block.status)
            blocks.back().size += block.size;
        else
            blocks.push_back(block);
    }
    // A file of only comments is refused; a status line with no blocks yields a map of size 0.
    if (!haveStatusLine)
        return makeError(ErrorKind::DamagedStructure, "not a valid map: it holds no status line");
    RescueMap map(end);
    map.m_blocks = std::move(blocks); // already contiguous from byte 0 and merged
    map.currentPos = currentPos;
    map.currentStatus = currentStatus;
    map.currentPass = currentPass;
    return map;
}

// The size is not written on its own: it is the end of the last block, so parsing this text gives
// back the same size, and an empty map gives size 0.
std::string formatRescueMap(const RescueMap& map, std::string_view commandLine) {
    const std::time_t now = std::time(nullptr);
    std::string text = "# Mapfile. Created by salvora\n";
    text += "# Command line: " + std::string(commandLine) + "\n";
    text += "# Current time: " + timeText(now) + "\n";
    if (map.currentStatus == '+')
        text += "# Finished\n";
    text += "# current_pos  current_status  current_pass\n";
    text += hex(map.currentPos, 8) + "     " + map.currentStatus + "               " +
            std::to_string(map.currentPass) + "\n";
    text += "#      pos        size  status\n";
    for (const MapBlock& block : map.blocks())
        text += hex(block.pos, 8) + "  " + hex(block.size, 8) + "  " + static_cast<char>(block.status) + "\n";
    return text;
}

// The size limit is checked as the text grows, so a huge file is refused within one 64 KiB chunk
// of passing it.
Result<RescueMap> readRescueMapFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return fileError("read", path, errno);
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fileError("read", path, errno);
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > kMaxMapText)
            return makeError(ErrorKind::DamagedStructure, path + " is not a valid map: it is far too large");
    }
    auto map = parseRescueMap(text);
    if (!map)
        return makeError(map.error().kind, path + " is " + map.error().message);
    return map;
}

// O_TRUNC discards a temporary file left by an earlier stop; fsync runs before the rename so the
// name never points at unwritten data, and errno is saved before unlink can change it.
Result<bool> writeRescueMapFile(const std::string& path, const RescueMap& map, std::string_view commandLine) {
    const std::string temporary = path + ".new";
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid())
        return fileError("write", path, errno);
    if (!writeAll(fd.get(), formatRescueMap(map, commandLine)) || ::fsync(fd.get()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return fileError("write", path, error);
    }
    fd.reset();
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return fileError("write", path, error);
    }
    return true;
}

} // namespace salvora
