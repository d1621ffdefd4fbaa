// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_media.h"

#include <algorithm>

namespace salvora::test {
namespace {

class OpenPatched final : public OpenMedium {
public:
    // m_patches is a reference to the medium's own map: an open handle also shows patches added
    // after open(), and it must not outlive its PatchedMedium.
    OpenPatched(std::unique_ptr<OpenMedium> base,
                const std::map<std::uint64_t, std::vector<std::byte>>& patches)
        : m_base(std::move(base)), m_patches(patches) {}
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> out) override {
        auto got = m_base->readAt(offset, out);
        // A failed base read is passed on as it is, with no patches applied.
        if (!got)
            return got;
        for (const auto& [at, bytes] : m_patches) {
            std::uint64_t first = std::max(at, offset);
            // Intersects the patch [at, at + size) with the bytes actually read [offset, offset +
            // got). For a 512-byte patch at 1024 and a full 4096-byte read at 0, first is 1024 and
            // end 1536, so out[1024..1535] takes bytes[0..511]; if only 1000 bytes were read, end
            // is 1000, below first, and nothing is copied.
            std::uint64_t end = std::min<std::uint64_t>(at + bytes.size(), offset + *got);
            for (std::uint64_t i = first; i < end; ++i)
                out[i - offset] = bytes[i - at];
        }
        return got;
    }

private:
    std::unique_ptr<OpenMedium> m_base;
    const std::map<std::uint64_t, std::vector<std::byte>>& m_patches;
};

class OpenFaulty final : public OpenMedium {
public:
    OpenFaulty(std::unique_ptr<OpenMedium> base, std::shared_ptr<FaultyMedium::State> state)
        : m_base(std::move(base)), m_state(std::move(state)) {}
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> out) override {
        // Counts every attempt, including reads that fail or find the medium removed.
        ++m_state->reads;
        if (!m_state->present)
            return std::nullopt;
        {
            std::lock_guard lock(m_state->mutex);
            for (const auto& [first, end] : m_state->failing)
                if (offset < end && first < offset + out.size())
                    return std::nullopt;
        }
        return m_base->readAt(offset, out);
    }

private:
    std::unique_ptr<OpenMedium> m_base;
    std::shared_ptr<FaultyMedium::State> m_state;
};

class OpenHeld final : public OpenMedium {
public:
    OpenHeld(std::unique_ptr<OpenMedium> base, std::shared_ptr<HeldMedium::State> state)
        : m_base(std::move(base)), m_state(std::move(state)) {}
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> out) override {
        // A read is held when any of its bytes reach heldFrom. With heldFrom 4096, 512 bytes at
        // 3584 end at 4096 and pass; 512 bytes at 3585 wait.
        if (offset + out.size() > m_state->heldFrom) {
            std::unique_lock lock(m_state->mutex);
            m_state->reached = true;
            // The predicate is checked before waiting, so once release() has run every later read
            // passes without blocking; reached is set under the same mutex.
            m_state->wake.wait(lock, [this] { return m_state->released; });
        }
        return m_base->readAt(offset, out);
    }

private:
    std::unique_ptr<OpenMedium> m_base;
    std::shared_ptr<HeldMedium::State> m_state;
};

class OpenRecording final : public OpenMedium {
public:
    OpenRecording(std::uint64_t size, std::shared_ptr<std::vector<std::uint64_t>> offsets)
        : m_size(size), m_offsets(std::move(offsets)) {}
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> out) override {
        // The offsets vector is shared by every handle and the medium, so offsets() lists the
        // reads of all handles in order.
        m_offsets->push_back(offset);
        std::size_t count =
            offset >= m_size ? 0
                             : static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), m_size - offset));
        std::fill_n(out.begin(), count, std::byte{0});
        return count;
    }

private:
    std::uint64_t m_size;
    std::shared_ptr<std::vector<std::uint64_t>> m_offsets;
};

} // namespace

std::unique_ptr<OpenMedium> PatchedMedium::open() const {
    auto base = m_base->open();
    // When the base cannot be opened, neither can the patched medium.
    return base ? std::make_unique<OpenPatched>(std::move(base), m_patches) : nullptr;
}

std::unique_ptr<OpenMedium> HeldMedium::open() const {
    auto base = m_base->open();
    return base ? std::make_unique<OpenHeld>(std::move(base), m_state) : nullptr;
}

std::unique_ptr<OpenMedium> FaultyMedium::open() const {
    // A removed medium cannot be opened, and size() reports no size while it is removed.
    if (!m_state->present)
        return nullptr;
    auto base = m_base->open();
    return base ? std::make_unique<OpenFaulty>(std::move(base), m_state) : nullptr;
}

std::optional<std::uint64_t> FaultyMedium::size() const {
    return m_state->present ? m_base->size() : std::nullopt;
}

std::unique_ptr<OpenMedium> RecordingMedium::open() const {
    return std::make_unique<OpenRecording>(m_size, m_offsets);
}

} // namespace salvora::test
