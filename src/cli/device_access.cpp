// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/device_access.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <ostream>
#include <sys/stat.h>
#include <vector>

namespace salvora::cli {
namespace {

// "the group that owns /dev/sdb (disk)", without the name when it cannot be told.
std::string owningGroup(const std::string& devicePath) {
    // The device is stat'ed for its owning gid, and getgrgid_r, the reentrant lookup, resolves the
    // group into a 16 KiB buffer. A failed stat, a failed lookup or a missing entry falls through
    // to the text without a name.
    struct stat info {};
    if (::stat(devicePath.c_str(), &info) == 0) {
        std::vector<char> buffer(16384);
        group entry{};
        group* found = nullptr;
        if (getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
            return "the group that owns " + devicePath + " (" + found->gr_name + ")";
    }
    return "the group that owns " + devicePath;
}

std::string serviceSaid(const std::string& detail) {
    return detail.empty() ? std::string() : " (" + detail + ")";
}

} // namespace

// Any errno other than EACCES or EPERM is given as its strerror text alone. A permission error
// with no service refusal advises root or group membership. With a refusal, the advice depends on
// why the disk service did not help.
std::string unreadableDeviceText(const std::string& devicePath, const DeviceAccessProblem& problem) {
    const std::string start = "salvora: " + devicePath + " cannot be read: ";
    // EPERM is treated as a permission problem along with EACCES, so both lead to the root and
    // group advice.
    const bool permission = problem.directError == EACCES || problem.directError == EPERM;
    if (!permission)
        return start + std::strerror(problem.directError) + ".";
    const std::string asRoot =
        "run salvora as root (sudo salvora ...) or as a member of " + owningGroup(devicePath);
    // No refusal recorded means the disk service played no part, so only the root or group advice
    // is given.
    if (!problem.refusal)
        return start + "permission denied. To read it, " + asRoot + ".";
    switch (*problem.refusal) {
    case ServiceRefusal::Unavailable:
        return start + "permission denied, and the disk service (udisks2) cannot be reached" +
               serviceSaid(problem.detail) + ". Install and start udisks2, or " + asRoot + ".";
    case ServiceRefusal::NotAuthorised:
        return start + "permission denied, and reading it through the disk service was not allowed" +
               serviceSaid(problem.detail) + ". Allow it when the system asks for a password, or " + asRoot +
               ".";
    // Failed leaves the switch for the generic message below, which is also used for any other
    // refusal value.
    case ServiceRefusal::Failed:
        break;
    }
    return start + "permission denied, and the disk service could not open it" + serviceSaid(problem.detail) +
           ". To read it, " + asRoot + ".";
}

// Only disks with a device object are checked, in driveList order, one line each. Nothing is
// written when every device can be read.
void reportUnreadableDevices(const Session& session, std::ostream& err) {
    for (const ListedDisk& disk : session.driveList.disks)
        if (disk.source.device)
            if (auto problem = disk.source.device->accessProblem())
                err << unreadableDeviceText(disk.source.devicePath, *problem) << "\n";
}

} // namespace salvora::cli
