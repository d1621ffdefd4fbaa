// SPDX-License-Identifier: GPL-3.0-or-later
// The block device of one of the system's disks. It is opened directly whenever the user may (root, the
// group that owns the device); when the system refuses for lack of permission, the disk service is asked
// once for a read-only descriptor, which every later open shares. A refusal is remembered as well, so the
// user is asked once per listing, not at every sector read. When a read through the shared descriptor
// fails (the card was pulled out), the descriptor is dropped and the next open asks again: a card put back
// in is a new device.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "storage/disk_service.h"
#include "storage/medium.h"

namespace salvora {

// Why a device cannot be read.
struct DeviceAccessProblem {
    int directError = 0;                   // errno of opening the device ourselves
    std::optional<ServiceRefusal> refusal; // the disk service's answer, when it was asked
    std::string detail;                    // the disk service's own words
};

class DeviceMedium final : public Medium {
public:
    // How the device is opened directly: a read-only descriptor, or -1 with errno set. Tests stand in for
    // a device the user may not open.
    using DirectOpen = std::function<int(const std::string& path)>;

    // Without a service the device is only ever opened directly.
    DeviceMedium(std::string path, std::shared_ptr<DiskService> service, DirectOpen openDirectly = {});

    std::unique_ptr<OpenMedium> open() const override;
    std::optional<std::uint64_t> size() const override;
    std::string origin() const override { return m_path; }

    // Why the device cannot be read, trying to open it if that was not done yet; nullopt when it can be.
    std::optional<DeviceAccessProblem> accessProblem() const;

    // What the service handed out, shared with the open views that read through it.
    struct Grant;

private:
    // A descriptor of the device, opened directly or had from the service (then with the generation of
    // the service's descriptor it copies).
    struct Descriptor {
        UniqueFd fd;
        std::optional<unsigned> grantGeneration;
    };
    Descriptor descriptor() const;

    std::string m_path;
    std::shared_ptr<DiskService> m_service;
    DirectOpen m_openDirectly;
    std::shared_ptr<Grant> m_grant;
};

} // namespace salvora
