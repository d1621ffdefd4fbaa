// SPDX-License-Identifier: GPL-3.0-or-later
// Reading 512-byte sectors off the medium. Two ways exist side by side: ReadSectors for short scattered
// reads (boot sectors, partition tables, FAT and directory sectors) and DeviceHandle, opened once per
// scan for large sequential chunks. Neither can write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "storage/device_namespace.h"

namespace salvora {

inline constexpr std::uint32_t kSectorSize = 512;

// Reads count sectors from start into buffer (count * 512 bytes, owned by the caller). Returns nonzero on
// success and 0 when the path cannot be opened or the read fails, silently. A read that ends short at the end
// of the medium counts as success and leaves the rest of the buffer as it was.
int ReadSectors(const DeviceNamespace& devices, std::string_view devicePath, std::uint64_t startSector,
                std::uint32_t count, std::byte* buffer);

// The medium's size in whole sectors, when it can be told (nullopt when nothing answers to the path or it
// is gone). Ranges given by a user, a table or a log are clamped to it before a scan walks them.
std::optional<std::uint64_t> MediumSectors(const DeviceNamespace& devices, std::string_view devicePath);

// An open-once read-only handle that a scan keeps for its whole run.
class DeviceHandle {
public:
    DeviceHandle() = default;
    DeviceHandle(DeviceHandle&&) noexcept = default;
    DeviceHandle& operator=(DeviceHandle&&) noexcept = default;

    // False when the path cannot be opened.
    bool open(const DeviceNamespace& devices, std::string_view devicePath);
    bool isOpen() const { return m_open != nullptr; }
    // Positions the handle at sector * 512 bytes.
    void seek(std::uint64_t sector) { m_position = sector * kSectorSize; }
    // Reads byteCount bytes at the position and advances it by what was read. False when the read failed;
    // bytesRead tells how much arrived (less than asked at the end of the medium).
    bool read(std::byte* buffer, std::size_t byteCount, std::size_t& bytesRead);
    void close() { m_open.reset(); }

private:
    std::unique_ptr<OpenMedium> m_open;
    std::uint64_t m_position = 0;
};

// A handle opened on the first read and kept for the reads after it: the many short reads a walker makes of
// one volume. A path that cannot be opened is tried once; every read fails after that.
class OnDemandReader {
public:
    OnDemandReader(const DeviceNamespace& devices, std::string devicePath)
        : m_devices(&devices), m_devicePath(std::move(devicePath)) {}

    const DeviceNamespace& devices() const { return *m_devices; }
    const std::string& devicePath() const { return m_devicePath; }
    // Reads count sectors from sector on; false on failure or a short read.
    bool readSectors(std::uint64_t sector, std::uint32_t count, std::byte* out);

private:
    const DeviceNamespace* m_devices;
    std::string m_devicePath;
    DeviceHandle m_handle;
    bool m_openTried = false;
};

} // namespace salvora
