// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line says about a listed card it cannot read, and what the user can do about it.
#pragma once

#include <iosfwd>
#include <string>

#include "app/session.h"
#include "storage/device_medium.h"

namespace salvora::cli {

// "salvora: /dev/sdb cannot be read: ..." with the way out, one line.
std::string unreadableDeviceText(const std::string& devicePath, const DeviceAccessProblem& problem);

// Says it on err for every listed device that cannot be read.
void reportUnreadableDevices(const Session& session, std::ostream& err);

} // namespace salvora::cli
