// SPDX-License-Identifier: GPL-3.0-or-later
// The exFAT walk on volumes made by others and by the real driver, compared with what fls (The Sleuth Kit)
// lists on the same bytes, and on the deliberately damaged volumes of a file-system checker's test suite.
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "fsrecovery/exfat/exfat_walker.h"
#include "support/exfat_image.h"
#include "support/fixtures.h"
#include "volumes/exfat_boot.h"

namespace salvora::exfat {
namespace {

// path -> deleted; folders end with "/".
using Listing = std::map<std::string, bool>;

std::string capture(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    char chunk[4096];
    while (pipe && fgets(chunk, sizeof chunk, pipe.get()))
        output += chunk;
    return output;
}

// fls -r -p: "r/r * 123:\tpath" per entry; its own pseudo-files and the orphan folder are left out.
Listing flsListing(const std::string& image, std::uint64_t sectorOffset) {
    Listing listing;
    std::istringstream lines(
        capture("fls -r -p -f exfat -o " + std::to_string(sectorOffset) + " '" + image + "' 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || line[0] == 'v' || line[0] == 'V')
            continue;
        std::string path = line.substr(tab + 1);
        if (path.rfind("$OrphanFiles", 0) == 0 || path[0] == '$' ||
            path.find("(Volume Label Entry)") != std::string::npos)
            continue;
        if (line[0] == 'd')
            path += "/";
        listing["/" + path] = line.find(" * ") != std::string::npos;
    }
    return listing;
}

// Asks the scan to stop once its search of the free clusters passes a cluster: a 2 TiB volume of nothing
// would otherwise be read whole.
class StopPastCluster final : public ProgressSink {
public:
    StopPastCluster(StopFlag& stop, std::uint64_t limit) : m_stop(stop), m_limit(limit) {}
    void setRange(std::uint64_t, std::uint64_t) override {}
    void setPosition(std::uint64_t position) override {
        if (position > m_limit)
            m_stop = true;
    }
    void setStatus(const std::string&) override {}

private:
    StopFlag& m_stop;
    std::uint64_t m_limit;
};

struct OurScan {
    DeviceNamespace devices;
    ScanTables tables;
    FolderModel folders;
    StopFlag stop{false};
    StopPastCluster progress{stop, 1024};
    ExfatScanOutcome outcome;
    Listing listing; // folders and files reached from the root
    Listing lost;    // below KLX_Miscellaneous

    OurScan(const std::string& image, std::uint64_t start) {
        devices.setVolume('D', std::make_shared<FileMedium>(image));
        auto region = ReadExfatBootRegion(devices, volumePath('D'), start);
        if (!region)
            return;
        const VolumeParameters params = ExfatParameters(region->boot, start);
        const ExfatGeometry geometry = ExfatGeometryOf(params, start + region->boot.volumeLength512());
        ExfatVolume volume(devices, volumePath('D'), geometry);
        outcome = ScanExfatVolume(volume, tables.FoundFolderTable, progress, stop);
        FolderTreeBuilder(folders, tables).BuildTree(kFatRootParent);
        ExfatFolderWalker walker(ExfatVolume(devices, volumePath('D'), geometry), folders);
        std::vector<std::pair<TreeItem, std::string>> pending{{folders.tree.root(), "/"}};
        while (!pending.empty()) {
            auto [item, path] = pending.back();
            pending.pop_back();
            FileList list;
            PopulateList(folders, item, &walker, list);
            for (const FileListRow& row : list.rows) {
                const bool miscellaneous = path.rfind("/KLX_Miscellaneous/", 0) == 0;
                Listing& into = miscellaneous ? lost : listing;
                if (row.folder) {
                    const std::string child = path + row.cells[file_list::Name] + "/";
                    const FolderNode* node =
                        folders.nodeOf(static_cast<TreeItem>(std::stoul(row.cells[file_list::Debug3])));
                    if (child != "/KLX_Miscellaneous/")
                        into[child] = node && node->deleted;
                    pending.emplace_back(static_cast<TreeItem>(std::stoul(row.cells[file_list::Debug3])),
                                         child);
                } else {
                    into[path + row.cells[file_list::Name]] = exfatFileCells(row).deleted;
                }
            }
        }
    }
};

// What fls lists that we do not (or list otherwise), and what we list beyond it.
struct Comparison {
    std::string missing;
    std::set<std::string> extra;
};

Comparison compare(const Listing& ours, const Listing& theirs) {
    Comparison c;
    for (const auto& [path, deleted] : theirs)
        if (!ours.count(path) || ours.at(path) != deleted)
            c.missing += "  " + path + (deleted ? " (deleted)\n" : "\n");
    for (const auto& [path, deleted] : ours)
        if (!theirs.count(path))
            c.extra.insert(path);
    return c;
}

bool flsAvailable() {
    return test::runShell("command -v fls >/dev/null") == 0;
}

// Everything fls lists, we list, deleted or not alike. Beyond it we list a folder whose set has no name
// length but whose name entries hold a name, and the deleted entries inside a deleted folder whose cluster
// is still marked in use (fls shows the folder empty).
TEST(ExfatAgainstFls, VolumesMadeByWindowsAndLinux) {
    if (!flsAvailable())
        GTEST_SKIP() << "fls (sleuthkit) is not installed";
    struct Case {
        const char* image;
        std::uint64_t start;
        std::size_t extra;
        const char* anExtra;
    };
    const Case cases[] = {
        {"dfir_ntfs/exfat_win.raw.gz", 0, 0, ""},
        {"dfir_ntfs/exfat_lin_part.raw.gz", 2048, 1, ""},
        {"dfir_ntfs/win_exfat_7.raw.gz", 0, 0, ""},
        {"dfir_ntfs/exfat_orphan.raw.gz", 0, 400, "/test/1.txt"},
    };
    for (const Case& c : cases) {
        auto image = test::sharedTestdata(c.image);
        if (!image)
            GTEST_SKIP() << "../shared/testdata is absent";
        OurScan ours(*image, c.start);
        const Comparison comparison = compare(ours.listing, flsListing(*image, c.start));
        EXPECT_EQ(comparison.missing, "") << c.image;
        EXPECT_EQ(comparison.extra.size(), c.extra) << c.image;
        if (*c.anExtra) {
            EXPECT_TRUE(comparison.extra.count(c.anExtra)) << c.image;
        }
    }
}

// A card written by the exfat-fuse driver: every file put in is listed where it was put, deleted or not, and
// fls lists nothing we do not.
TEST(ExfatAgainstFls, ACardWrittenByTheDriver) {
    const std::string image = test::fixturePath("exfat/card.img");
    const std::vector<test::ExfatCardFile> manifest = test::ExfatCardManifest();
    if (manifest.empty())
        GTEST_SKIP() << "no card was written (needs root, loop devices and FUSE)";
    OurScan ours(image, 0);
    for (const test::ExfatCardFile& file : manifest) {
        ASSERT_TRUE(ours.listing.count("/" + file.path)) << file.path;
        EXPECT_EQ(ours.listing.at("/" + file.path), file.deleted) << file.path;
    }
    EXPECT_GT(manifest.size(), 20u);
    if (flsAvailable()) {
        EXPECT_EQ(compare(ours.listing, flsListing(image, 0)).missing, "");
    }
}

// The damaged volumes of a checker's test suite: each is listed as far as it can be, without a crash, a
// hang or a read outside the volume, and at least everything fls lists is listed.
TEST(ExfatDamagedVolumes, ListWhatCanBeListed) {
    const std::optional<std::string> folder = test::sharedTestdata("exfatprogs");
    if (!folder)
        GTEST_SKIP() << "../shared/testdata is absent";
    // What fls lists that we do not: an entry of the volume GUID type it shows as a file; names with control
    // characters, which it shows as "^" and we as they are (saving makes them safe); and the live entries of
    // a root whose first cluster the bitmap does not mark, which it shows as deleted.
    std::string rootEntries;
    for (const char* name : {"/child_01", "/child_02", "/child_03", "/dir_01/", "/dir_02/"})
        rootEntries += std::string("  ") + name + " (deleted)\n";
    for (int i : {0,  1,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 2, 20, 21, 22, 23, 24, 25,
                  26, 27, 28, 29, 3,  30, 31, 32, 33, 34, 35, 36, 4, 5,  6,  7,  8,  9})
        rootEntries += "  /temp" + std::to_string(i) + " (deleted)\n";
    const std::map<std::string, std::string> expectedMissing = {
        {"bad_dentries.img.tar.xz", "  /random_de/$VOLUME_GUID\n"},
        {"invalid_name.img.tar.xz", "  /^\n"},
        {"bad_root.img.tar.xz", rootEntries},
    };
    for (const auto& entry : std::filesystem::directory_iterator(*folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 11 || name.substr(name.size() - 11) != ".img.tar.xz")
            continue;
        const std::string dir = test::makeTempDir();
        ASSERT_EQ(test::runShell("tar -xJf '" + entry.path().string() + "' -C '" + dir + "'"), 0) << name;
        const std::string image = dir + "/exfat.img";
        OurScan ours(image, 0);
        // fls reads all 2 TiB of the last one (mostly holes) before it lists anything.
        if (name == "2tb_disk.img.tar.xz") {
            EXPECT_TRUE(ours.stop) << "the free-cluster search was stopped, not finished";
            std::filesystem::remove_all(dir);
            continue;
        }
        const Comparison comparison = compare(ours.listing, flsListing(image, 0));
        const auto known = expectedMissing.find(name);
        EXPECT_EQ(comparison.missing, known == expectedMissing.end() ? "" : known->second) << name;
        std::filesystem::remove_all(dir);
    }
}

} // namespace
} // namespace salvora::exfat
