// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seeds of the exFAT fuzz targets into the regression folders: small volumes built with the test
// image builder (folders, a chained file, deletions in both writers' styles), and their root directories;
// for Deep Search, a volume that lost its boot regions and its root directory.
// usage: exfat_fuzz_seeds FUZZ_REGRESSIONS_DIR
#include <fstream>
#include <iostream>
#include <string>

#include "support/exfat_image.h"

namespace {

using salvora::test::ExfatImageBuilder;

void write(const std::string& path, char selector, const std::vector<std::byte>& bytes, std::size_t offset,
           std::size_t count) {
    std::ofstream out(path, std::ios::binary);
    if (selector)
        out.put(selector);
    out.write(reinterpret_cast<const char*>(bytes.data() + offset), static_cast<std::streamsize>(count));
}

ExfatImageBuilder smallVolume(std::uint32_t clusterBytes) {
    ExfatImageBuilder::Options options;
    options.volumeBytes = 160 * 1024;
    options.clusterBytes = clusterBytes;
    options.fatOffsetSectors = 24;
    options.heapAlignmentSectors = 8;
    ExfatImageBuilder b(options);
    auto dcim = b.addDirectory(ExfatImageBuilder::kRoot, u"DCIM");
    auto camera = b.addDirectory(dcim, u"100CANON");
    b.addFile(camera, u"IMG_0001.JPG", std::string(3000, 'j'));
    auto gone = b.addFile(camera, u"IMG_0002.JPG", std::string(2000, 'k'));
    ExfatImageBuilder::FileOptions chained;
    chained.noFatChain = false;
    auto fragment = b.addFile(ExfatImageBuilder::kRoot, u"a rather long name for a chained file.bin",
                              std::string(5000, 'c'), chained);
    auto old = b.addDirectory(ExfatImageBuilder::kRoot, u"Old");
    b.addFile(old, u"letter.txt", "dear");
    b.remove(gone);
    b.remove(fragment, ExfatImageBuilder::Deletion::ZeroChain);
    b.remove(old);
    return b;
}

// A volume whose folders hold folders, with its boot regions and root directory gone: what Deep Search
// places by pairing folders' clusters with the sectors where directories begin.
std::vector<std::byte> rootlessVolume() {
    ExfatImageBuilder::Options options;
    options.volumeBytes = 192 * 1024;
    options.clusterBytes = 1024;
    options.fatOffsetSectors = 24;
    options.heapAlignmentSectors = 8;
    ExfatImageBuilder b(options);
    auto dcim = b.addDirectory(ExfatImageBuilder::kRoot, u"DCIM");
    for (const char16_t* name : {u"100CANON", u"101CANON", u"102CANON"}) {
        auto camera = b.addDirectory(dcim, name);
        b.addFile(camera, u"IMG_0001.JPG", std::string(1500, 'j'));
    }
    std::vector<std::byte> image = b.build();
    std::fill_n(image.begin(), 24 * 512, std::byte{0});
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(b.clusterOffset(b.rootCluster())),
                options.clusterBytes, std::byte{0});
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: exfat_fuzz_seeds FUZZ_REGRESSIONS_DIR\n";
        return 2;
    }
    const std::string root = argv[1];
    for (std::uint32_t clusterBytes : {512u, 2048u}) {
        ExfatImageBuilder b = smallVolume(clusterBytes);
        const std::vector<std::byte> image = b.build();
        const std::string size = std::to_string(clusterBytes);
        write(root + "/exfat_volume/built-" + size, '\0' + 1, image, 0, image.size());
        write(root + "/exfat_directory/root-" + size, 0, image, b.clusterOffset(b.rootCluster()),
              clusterBytes);
        write(root + "/exfat_directory/boot-region-" + size, 0, image, 0, 12 * 512);
    }
    const std::vector<std::byte> rootless = rootlessVolume();
    write(root + "/deep_exfat/built-1024-no-root", 0, rootless, 0, rootless.size());
    return 0;
}
