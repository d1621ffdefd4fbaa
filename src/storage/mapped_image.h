// SPDX-License-Identifier: GPL-3.0-or-later
// An image copied off a failing medium, read together with its map. The image holds zeros where the medium
// could not be read; through its map those bytes fail to read exactly as they failed on the medium, so
// every scan and save names the same files damaged as it would on the card itself.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "storage/medium.h"
#include "storage/rescue_map.h"

namespace salvora {

class MappedImageMedium final : public Medium {
public:
    MappedImageMedium(std::shared_ptr<const Medium> image, std::shared_ptr<const RescueMap> map);
    std::unique_ptr<OpenMedium> open() const override;
    std::optional<std::uint64_t> size() const override { return m_image->size(); }
    std::string origin() const override { return m_image->origin(); }

private:
    std::shared_ptr<const Medium> m_image;
    std::shared_ptr<const RescueMap> m_map;
};

// The map that goes with an image: mapPath when given, else the image's name with ".map" added when such a
// file exists; empty when there is none.
std::string imageMapPath(const std::string& imagePath, const std::string& mapPath = {});

// The image at path as a medium, read through its map when it has one. A map that cannot be read or is not
// a valid map is an error.
Result<std::shared_ptr<const Medium>> OpenImageMedium(const std::string& path,
                                                      const std::string& mapPath = {});

} // namespace salvora
