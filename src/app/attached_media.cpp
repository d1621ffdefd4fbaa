// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attached_media.h"

#include "storage/bus_types.h"
#include "storage/disk_images.h"
#include "storage/mapped_image.h"

namespace salvora {

// Every check that needs no file runs first: the disk count, the volume count, the bus name and
// the map pairing. Only then is each image opened through attach, and the first failure is
// returned as it is, so sources come back only when every image opened.
Result<DriveSources> attachImages(const std::vector<std::string>& diskImages,
                                  const std::vector<std::string>& volumeImages,
                                  const std::string& imageBusName, const std::string& mapPath) {
    if (diskImages.size() > static_cast<std::size_t>(kMaxListedDisks))
        return makeError(ErrorKind::InvalidInput,
                         "at most " + std::to_string(kMaxListedDisks) + " disk images can be attached");
    // Both end letters count, hence the + 1.
    constexpr std::size_t kLetters = kLastDriveLetter - kFirstDriveLetter + 1;
    if (volumeImages.size() > kLetters)
        return makeError(ErrorKind::InvalidInput, "more volume images than drive letters D: to Z:");
    DriveSources sources;
    sources.imageBusType = BusTypeFromName(imageBusName);
    // A negative value means the name was not found; a number that has no name in the table is
    // refused the same way.
    if (sources.imageBusType < 0 || BusTypeName(sources.imageBusType).empty())
        return makeError(ErrorKind::InvalidInput,
                         "unknown bus type '" + imageBusName +
                             "': use UNKNOWN, SCSI, ATAPI, ATA, IEEE 1394, SSA, FIBRE, "
                             "USB, RAID, iSCSI, SAS, SATA or Reserved");
    // One map path describes one image, so a map with zero images or with two or more is refused.
    if (!mapPath.empty() && diskImages.size() + volumeImages.size() != 1)
        return makeError(ErrorKind::InvalidInput, "--map goes with exactly one --image or --volume-image");
    // The image is opened only to prove it can be read through its map, and the medium is then
    // dropped. The path is recorded only after both checks pass.
    auto attach = [&](const std::string& path, std::vector<std::string>& into) -> Result<bool> {
        auto size = checkImageFile(path);
        if (!size)
            return size.error();
        auto medium = OpenImageMedium(path, mapPath);
        if (!medium)
            return medium.error();
        into.push_back(path);
        // Only a map given explicitly is recorded against the path.
        if (!mapPath.empty())
            sources.imageMaps[path] = mapPath;
        return true;
    };
    // Disk images go before volume images and each keeps its given order, which the disk numbering
    // follows.
    for (const std::string& path : diskImages)
        if (auto attached = attach(path, sources.diskImages); !attached)
            return attached.error();
    for (const std::string& path : volumeImages)
        if (auto attached = attach(path, sources.volumeImages); !attached)
            return attached.error();
    return sources;
}

} // namespace salvora
