// SPDX-License-Identifier: GPL-3.0-or-later
// A D-Bus daemon of the test's own, which any user may reach, and the stand-in disk service on it. Both are
// ended when the object goes.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace salvora::test {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon could not be started.
    const std::string& address() const { return m_address; }

    // Starts the stand-in disk service (fake-disk-service) with these options and waits until it owns its
    // name; false when it does not come up.
    bool startDiskService(const std::vector<std::string>& options = {});
    // The calls the stand-in received, one line each ("OpenDevice /dev/sdb r").
    std::vector<std::string> serviceCalls() const;

private:
    std::string m_dir;
    std::string m_address;
    std::vector<pid_t> m_children;
};

} // namespace salvora::test
