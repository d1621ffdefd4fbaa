// SPDX-License-Identifier: GPL-3.0-or-later
// salvora params TARGET: the volume parameters of a partition, drive or whole disk.
#include <ostream>

#include <nlohmann/json.hpp>

#include "app/targets.h"
#include "cli/command_target.h"
#include "cli/commands.h"
#include "volumes/volume_parameters.h"

namespace salvora::cli {
namespace {

// Writes the fixed keys first, then the file-system-specific fields in the order
// FileSystemParameterFields gives them. A field whose name matches an earlier key overwrites that
// value in place instead of adding a second key.
nlohmann::ordered_json paramsJson(const Target& target, const SelectedVolume& selection,
                                  const VolumeParameters& p) {
    nlohmann::ordered_json json = {{"target", targetText(target)},
                                   {"devicePath", selection.devicePath},
                                   {"fileSystem", fileSystemText(selection.fileSystem)},
                                   {"startSector", selection.start},
                                   {"endSector", selection.end},
                                   {"SPC", p.SPC},
                                   {"Cluster0Start", p.Cluster0Start}};
    for (const ParameterField& field : FileSystemParameterFields(p, selection.fileSystem))
        json[std::string(field.name)] = field.value;
    return json;
}

// Writes one line per key, padded to 22 characters, or one space when the key is 22 or longer.
// Strings print without quotes and other values as their JSON text, so "NTFS" prints as NTFS and 8
// as 8.
void printText(const nlohmann::ordered_json& json, std::ostream& out) {
    for (const auto& [key, value] : json.items()) {
        std::string text = value.is_string() ? value.get<std::string>() : value.dump();
        out << key << std::string(key.size() < 22 ? 22 - key.size() : 1, ' ') << text << "\n";
    }
}

} // namespace

// selectCommandTarget lists the drives, fills session.volumes with the selection and sets the log
// origin. The parameters are then computed from that state, so the selection has to come first.
int runParams(Session& session, const std::string& targetArgument, bool json, OutputStreams streams) {
    auto chosen = selectCommandTarget(session, targetArgument, SearchMode::Basic, streams.err);
    if (const int* exitCode = std::get_if<int>(&chosen))
        return *exitCode;
    const auto& [target, selection] = std::get<CommandTarget>(chosen);
    // An unrecognised file system is rejected before any parameter calculation is attempted.
    if (selection.fileSystem == FileSystemKind::Unknown) {
        streams.err << "salvora: " << targetText(target)
                    << " holds no FAT16, FAT32, NTFS or exFAT volume that can be recognised\n";
        return kExitFailure;
    }
    // Works on the volume selected in session.volumes and writes into
    // session.volumes.volumeParameters, which paramsJson reads next.
    if (!ComputeVolumeParameters(session.volumes, session.devices)) {
        streams.err << "salvora: unable to calculate the " << fileSystemName(selection.fileSystem)
                    << " parameters of " << targetText(target)
                    << ": its boot sector and backup are damaged or missing\n";
        return kExitFailure;
    }
    nlohmann::ordered_json result = paramsJson(target, selection, session.volumes.volumeParameters);
    // The text form is printed from the same ordered JSON, so both forms show the same keys in the
    // same order.
    if (json)
        streams.out << result.dump(2) << "\n";
    else
        printText(result, streams.out);
    return kExitOk;
}

} // namespace salvora::cli
