// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/sector_reader.h"

namespace salvora {

// A fresh handle is opened for each call and dropped on return; bytesRead is ignored, so a short
// read counts as success.
int ReadSectors(const DeviceNamespace& devices, std::string_view devicePath, std::uint64_t startSector,
                std::uint32_t count, std::byte* buffer) {
    DeviceHandle handle;
    if (!handle.open(devices, devicePath))
        return 0;
    handle.seek(startSector);
    std::size_t bytesRead = 0;
    return handle.read(buffer, static_cast<std::size_t>(count) * kSectorSize, bytesRead) ? 1 : 0;
}

// Whole sectors only: 1000 bytes give 1 sector, the last 488 bytes are dropped.
std::optional<std::uint64_t> MediumSectors(const DeviceNamespace& devices, std::string_view devicePath) {
    const std::shared_ptr<const Medium> medium = devices.resolve(devicePath);
    const std::optional<std::uint64_t> bytes = medium ? medium->size() : std::nullopt;
    if (!bytes)
        return std::nullopt;
    return *bytes / kSectorSize;
}

// The earlier medium and position are dropped first, so a failed open leaves the handle closed at
// position 0.
bool DeviceHandle::open(const DeviceNamespace& devices, std::string_view devicePath) {
    m_open.reset();
    m_position = 0;
    auto medium = devices.resolve(devicePath);
    if (medium)
        m_open = medium->open();
    return m_open != nullptr;
}

bool DeviceHandle::read(std::byte* buffer, std::size_t byteCount, std::size_t& bytesRead) {
    bytesRead = 0;
    if (!m_open)
        return false;
    auto got = m_open->readAt(m_position, std::span<std::byte>(buffer, byteCount));
    if (!got)
        return false;
    bytesRead = *got;
    m_position += *got;
    return true;
}

// m_openTried makes a failed open final; unlike ReadSectors, a short read here is a failure.
bool OnDemandReader::readSectors(std::uint64_t sector, std::uint32_t count, std::byte* out) {
    if (!m_handle.isOpen()) {
        if (m_openTried)
            return false;
        m_openTried = true;
        if (!m_handle.open(*m_devices, m_devicePath))
            return false;
    }
    m_handle.seek(sector);
    std::size_t bytesRead = 0;
    const std::size_t wanted = std::size_t{count} * kSectorSize;
    return m_handle.read(out, wanted, bytesRead) && bytesRead == wanted;
}

} // namespace salvora
