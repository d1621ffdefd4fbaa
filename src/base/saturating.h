// SPDX-License-Identifier: GPL-3.0-or-later
// Totals of sizes read from a damaged medium or a log: they stop at the largest value instead of wrapping
// round to a small one that would look real.
#pragma once

#include <cstdint>
#include <limits>

namespace salvora {

inline constexpr std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    return b > most - a ? most : a + b;
}

inline constexpr std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    return a != 0 && b > most / a ? most : a * b;
}

} // namespace salvora
