// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/image_run.h"

#include <sys/stat.h>

#include "base/size_text.h"
#include "base/text.h"
#include "storage/image_output.h"
#include "storage/sector_reader.h"

namespace salvora {
namespace {

bool exists(const std::string& path) {
    // Existence means stat succeeded; any stat failure, including one on permissions, counts as
    // absent.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The map to go on from, or a new one; refuses what would lose an earlier image.
Result<RescueMap> startingMap(const ImageRunResult& run) {
    // Without a map, a non-empty image is refused rather than overwritten. A missing or
    // zero-length image starts a fresh map covering run.size bytes.
    if (!exists(run.mapPath)) {
        struct stat info {};
        if (::stat(run.imagePath.c_str(), &info) == 0 && info.st_size > 0)
            return makeError(ErrorKind::InvalidInput,
                             run.imagePath + " already exists without its map " + run.mapPath +
                                 ": choose another name, or give its map with --map to go on with it");
        return RescueMap(run.size);
    }
    auto map = readRescueMapFile(run.mapPath);
    if (!map)
        return map.error();
    // A map made for a medium of another size cannot describe this copy, so it is refused, as is a
    // map whose image file is gone.
    if (map->size() != run.size)
        return makeError(ErrorKind::InvalidInput,
                         "the map " + run.mapPath + " is of a medium of " + std::to_string(map->size()) +
                             " bytes, not of this one of " + std::to_string(run.size) + " bytes");
    if (!exists(run.imagePath))
        return makeError(ErrorKind::InvalidInput,
                         "the map " + run.mapPath + " is of an image that is not there: " + run.imagePath);
    return map;
}

} // namespace

Result<ImageSource> imageSourceOf(Session& session, DriveTree& tree, const Target& target) {
    // The selection is the session's: the one a scan of the target would start from, kept as it was.
    const SelectedVolume kept = session.volumes.selectedVolume;
    const std::string keptPath = session.CurrentDevicePath;
    auto selection = selectTarget(session, tree, target);
    session.volumes.selectedVolume = kept;
    session.CurrentDevicePath = keptPath;
    if (!selection)
        return selection.error();
    // The displayed name comes from the target, so later error texts say "disk0" or "E:" rather
    // than a device path.
    ImageSource source{session.devices.resolve(selection->devicePath), targetText(target)};
    if (!source.medium)
        return makeError(ErrorKind::IoFailure, "cannot open " + source.name);
    // A whole disk is copied from its first byte to its last; only partitions and drives are
    // narrowed to a window.
    if (target.kind == Target::Kind::WholeDisk)
        return source;
    if (selection->end <= selection->start)
        return makeError(ErrorKind::InvalidInput, source.name + " holds no sectors");
    // Converts the selection's sectors to a byte window on the device. For example, start 2048 and
    // end 4096 give offset 2048*kSectorSize and length 2048*kSectorSize.
    source.medium = std::make_shared<WindowMedium>(source.medium, selection->start * kSectorSize,
                                                   (selection->end - selection->start) * kSectorSize);
    return source;
}

// For example, "card.img" gives "card.img.map".
std::string defaultMapPath(const std::string& imagePath) {
    return imagePath + ".map";
}

Result<ImageRunResult> RunImage(const ImageSource& source, const ImageRequest& request,
                                ProgressSink& progress, const StopFlag& stop) {
    ImageRunResult result;
    result.imagePath = request.imagePath;
    result.mapPath = request.mapPath.empty() ? defaultMapPath(request.imagePath) : request.mapPath;
    // The map is rewritten during the copy, so sharing a path with the image would destroy one of
    // them.
    if (result.imagePath == result.mapPath)
        return makeError(ErrorKind::InvalidInput, "the image and its map must be two files");
    const std::shared_ptr<const Medium>& medium = source.medium;
    auto size = medium->size();
    // An unknown or zero size is refused, since the map and the image file are both sized from it.
    if (!size || *size == 0)
        return makeError(ErrorKind::IoFailure, "cannot tell the size of " + source.name);
    result.size = *size;
    // Both output paths are checked by CheckImageOutput against the medium's origin before
    // anything is opened or written.
    for (const std::string& path : {result.imagePath, result.mapPath})
        if (auto fine = CheckImageOutput(path, medium->origin()); !fine)
            return fine.error();
    auto map = startingMap(result);
    if (!map)
        return map.error();
    // The image file is opened with the medium's size, so the map and the image cover the same
    // byte range.
    auto image = ImageFile::open(result.imagePath, result.size);
    if (!image)
        return image.error();
    auto reader = medium->open();
    if (!reader)
        return makeError(ErrorKind::IoFailure, "cannot open " + source.name);
    // The lambda captures result by reference; CopyToImage calls it to store progress in the map
    // file during the copy.
    auto saveMap = [&](const RescueMap& current) {
        return writeRescueMapFile(result.mapPath, current, request.commandLine);
    };
    // The map is there from the start, so that the image is never left without one.
    if (auto saved = saveMap(*map); !saved)
        return saved.error();
    // Copies from the reader into the image, updating the map and honouring the stop flag.
    auto outcome = CopyToImage({*reader, *image, *map, saveMap, progress, stop});
    if (!outcome)
        return outcome.error();
    result.outcome = *outcome;
    return result;
}

std::string imageSummary(const ImageRunResult& result) {
    const ImagingOutcome& outcome = result.outcome;
    const std::string copied = trim(FormatSize(outcome.copiedBytes));
    const std::string total = trim(FormatSize(result.size));
    // Three cases: stopped (resume advice), complete with nothing unreadable, or finished with
    // unreadable areas.
    if (outcome.stopped)
        return "Stopped: " + copied + " of " + total + " copied to " + result.imagePath +
               ". Save the image again into the same file to go on from where it stopped; its map " +
               result.mapPath + " says what is missing.";
    if (outcome.unreadableBytes == 0)
        return "Image saved: " + total + " copied to " + result.imagePath + " (map " + result.mapPath + ").";
    // Unreadable bytes are rounded up to whole sectors, so one byte more than a sector counts as
    // two sectors.
    return "Image saved with " + std::to_string((outcome.unreadableBytes + kSectorSize - 1) / kSectorSize) +
           " unreadable sectors in " + std::to_string(outcome.unreadableAreas) + " areas (" +
           std::to_string(outcome.unreadableBytes) + " bytes, zeros in the image): " + copied + " of " +
           total + " copied to " + result.imagePath + ". The map " + result.mapPath +
           " names the unreadable sectors; save the image again into the same file to try them once more.";
}

} // namespace salvora
