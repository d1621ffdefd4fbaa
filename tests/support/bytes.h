// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes a test writes out one by one.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace salvora::test {

inline std::vector<std::byte> bytesOf(std::initializer_list<int> values) {
    std::vector<std::byte> bytes;
    for (int v : values)
        bytes.push_back(static_cast<std::byte>(v));
    return bytes;
}

} // namespace salvora::test
