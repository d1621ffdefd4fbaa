// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command_target.h"

#include <charconv>
#include <ostream>

#include "app/scan_origin.h"
#include "cli/commands.h"
#include "cli/device_access.h"

namespace salvora::cli {
namespace {

// Parses decimal digits only, and the whole text must be consumed. An empty text, a sign, spaces
// or trailing characters (for example "12x") fail. A value that does not fit 64 bits fails with
// result_out_of_range.
bool parseNumber(std::string_view text, std::uint64_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// A disk that is listed but whose device cannot be read is offered whole like a disk without partitions;
// scanning it would find nothing.
bool onUnreadableDevice(const Session& session, const Target& target) {
    // Only disk-based targets are checked; logical drive targets never count as unreadable here.
    if (target.kind != Target::Kind::WholeDisk && target.kind != Target::Kind::Partition)
        return false;
    const ListedDisk* disk = session.driveList.disk(target.disk);
    return disk && disk->source.device && disk->source.device->accessProblem();
}

} // namespace

// The target is parsed before any drive is listed, so a malformed argument ends with a usage exit
// without touching devices. listDrives fills the driveList that selectTarget and
// onUnreadableDevice consult. The scan origin is recorded only when both succeed.
std::variant<CommandTarget, int> selectCommandTarget(Session& session, const std::string& text,
                                                     SearchMode mode, std::ostream& err) {
    auto target = parseTarget(text);
    if (!target) {
        err << "salvora: " << target.error().message << "\n";
        return kExitUsage;
    }
    listDrives(session, mode);
    auto selection = selectTarget(session, *target);
    // An unreadable device fails even when the selection itself succeeded. In that case only the
    // device report is printed, with no selection error.
    if (!selection || onUnreadableDevice(session, *target)) {
        if (!selection)
            err << "salvora: " << selection.error().message << "\n";
        reportUnreadableDevices(session, err);
        return kExitFailure;
    }
    session.log.origin = scanOriginOf(session, *target, mode);
    return CommandTarget{*target, *selection};
}

// Splits at the first dash: "100-200" gives 100 and 200. "100-", "-5" and "1-2-3" all fail, the
// last because "2-3" is not a number. start is not checked against end.
bool parseSectorRange(std::string_view text, std::uint64_t& start, std::uint64_t& end) {
    const std::size_t dash = text.find('-');
    return dash != std::string_view::npos && parseNumber(text.substr(0, dash), start) &&
           parseNumber(text.substr(dash + 1), end);
}

} // namespace salvora::cli
