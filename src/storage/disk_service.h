// SPDX-License-Identifier: GPL-3.0-or-later
// The system's disk service, which opens a block device on behalf of a user who may not open it, after the
// desktop's own authorisation prompt. We only ever ask it for read-only descriptors.
#pragma once

#include <memory>
#include <string>

#include "base/unique_fd.h"

namespace salvora {

enum class ServiceRefusal {
    Unavailable,   // no system bus, or no disk service on it
    NotAuthorised, // the user dismissed the prompt, or the system's policy does not allow it
    Failed,        // the service answered but could not hand out a read-only descriptor
};

struct ServiceAnswer {
    UniqueFd fd; // a read-only descriptor of the device when the service opened it
    ServiceRefusal refusal = ServiceRefusal::Failed;
    std::string detail; // otherwise the service's (or the bus's) own words
};

class DiskService {
public:
    virtual ~DiskService() = default;
    // Asks for a read-only descriptor of the block device at devicePath ("/dev/sdb"). May wait while the
    // desktop asks the user for authorisation.
    virtual ServiceAnswer openForReading(const std::string& devicePath) = 0;
};

// udisks2 on the system bus, or on the bus at busAddress when one is given (tests start their own).
std::shared_ptr<DiskService> makeUdisksService(std::string busAddress = {});

} // namespace salvora
