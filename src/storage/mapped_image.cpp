// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/mapped_image.h"

#include <algorithm>
#include <sys/stat.h>

namespace salvora {
namespace {

// A view of an image that fails any read touching a byte its map does not mark as copied, and
// otherwise reads the image file itself.
class OpenMappedImage final : public OpenMedium {
public:
    OpenMappedImage(std::unique_ptr<OpenMedium> image, std::shared_ptr<const RescueMap> map,
                    std::uint64_t imageSize)
        : m_image(std::move(image)), m_map(std::move(map)), m_imageSize(imageSize) {}

    std::optional<std::size_t> readAt(std::uint64_t byteOffset, std::span<std::byte> out) override {
        // Past the image's end a read ends short as on any medium; inside it, any byte that was never
        // copied fails the whole read, as the medium's own read of it failed.
        const std::uint64_t inside =
            byteOffset >= m_imageSize ? 0 : std::min<std::uint64_t>(out.size(), m_imageSize - byteOffset);
        // Only the part of the read inside the image is checked. A read running past the end is
        // judged by its inside bytes, and the image's own read then ends it short.
        if (!m_map->isCopied(byteOffset, inside))
            return std::nullopt;
        return m_image->readAt(byteOffset, out);
    }

private:
    std::unique_ptr<OpenMedium> m_image;
    // Shared read-only with the MappedImageMedium and with every other view opened from it.
    std::shared_ptr<const RescueMap> m_map;
    // Taken once when the view is opened and kept for the view's whole life.
    std::uint64_t m_imageSize;
};

} // namespace

MappedImageMedium::MappedImageMedium(std::shared_ptr<const Medium> image,
                                     std::shared_ptr<const RescueMap> map)
    : m_image(std::move(image)), m_map(std::move(map)) {}

std::unique_ptr<OpenMedium> MappedImageMedium::open() const {
    auto image = m_image->open();
    auto size = m_image->size();
    // Failing to open the image or to learn its size gives nullptr, the same as a medium that
    // cannot be opened.
    if (!image || !size)
        return nullptr;
    return std::make_unique<OpenMappedImage>(std::move(image), m_map, *size);
}

// An explicit mapPath is returned even if no such file exists. The beside file, e.g.
// "card.img.map" for "card.img", counts only when it is a regular file.
std::string imageMapPath(const std::string& imagePath, const std::string& mapPath) {
    if (!mapPath.empty())
        return mapPath;
    struct stat info {};
    const std::string beside = imagePath + ".map";
    return ::stat(beside.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? beside : std::string();
}

// The image itself is not opened here, so a missing image shows up only when opened. The map is
// read whole, once, and then shared by every view.
Result<std::shared_ptr<const Medium>> OpenImageMedium(const std::string& path, const std::string& mapPath) {
    auto image = std::make_shared<FileMedium>(path);
    const std::string map = imageMapPath(path, mapPath);
    if (map.empty())
        return std::shared_ptr<const Medium>(image);
    auto read = readRescueMapFile(map);
    if (!read)
        return read.error();
    return std::shared_ptr<const Medium>(
        std::make_shared<MappedImageMedium>(image, std::make_shared<const RescueMap>(std::move(*read))));
}

} // namespace salvora
