// SPDX-License-Identifier: GPL-3.0-or-later
#include "fsrecovery/ntfs/ntfs_item_table.h"

#include <charconv>

namespace salvora {

namespace {

// Accepts only digits filling the whole text: "12a", an empty text or a value too large for T
// gives nullopt.
template <typename T> std::optional<T> decimal(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

// Example: parent 5, sector 4096 and no stream gives "5|4096|"; with stream "Zone.Identifier" it
// gives "5|4096|Zone.Identifier".
std::string makeNtfsItemKey(std::uint32_t parent, std::uint64_t sector, std::string_view stream) {
    return std::to_string(parent) + "|" + std::to_string(sector) + "|" + std::string(stream);
}

// Only the first two "|" split the key, so a stream name holding "|" comes back whole.
std::optional<NtfsItemKey> parseNtfsItemKey(std::string_view key) {
    const std::size_t first = key.find('|');
    if (first == std::string_view::npos)
        return std::nullopt;
    const std::size_t second = key.find('|', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    const auto parent = decimal<std::uint32_t>(key.substr(0, first));
    const auto sector = decimal<std::uint64_t>(key.substr(first + 1, second - first - 1));
    // Example: "4294967296|8|" fails because the parent does not fit 32 bits.
    if (!parent || !sector)
        return std::nullopt;
    return NtfsItemKey{*parent, *sector, std::string(key.substr(second + 1))};
}

} // namespace salvora
