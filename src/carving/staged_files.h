// SPDX-License-Identifier: GPL-3.0-or-later
// The files a thorough pass found while it shared the primary pass's read, waiting to be named: in memory up
// to a few thousand, then in an unnamed temporary file, so that a card with millions of them costs no more
// memory than one with a few.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace salvora {

struct StagedFile {
    std::uint64_t typeIndex = 0;   // in the pass's type list
    std::uint64_t firstSector = 0; // where it starts on the medium
    bool failed = false;           // could not be written whole
    std::string folder;            // its type's output folder
    std::string stagedPath;        // where its bytes wait
};

class StagedFiles {
public:
    void push(const StagedFile& file);
    // Every file in the order it was pushed.
    void forEach(const std::function<void(const StagedFile&)>& visit);
    void clear();

private:
    void spill();

    static constexpr std::size_t kKeptInMemory = 4096;
    std::vector<StagedFile> m_recent;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_spilled{nullptr, std::fclose};
    std::uint64_t m_spilledCount = 0; // records written whole
    bool m_spillFailed = false;
};

} // namespace salvora
