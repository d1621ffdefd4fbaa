// SPDX-License-Identifier: GPL-3.0-or-later
// Compressed and encrypted NTFS files through the salvora command, on a volume ntfs-3g compressed: Basic
// Search, Deep Search and a log loaded again save every compressed file as it was written and as
// tsk_recover gives it, name the encrypted file apart, and a damaged unit names its file and fails the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "fsrecovery/ntfs_image.h"
#include "run_cli.h"
#include "support/fixtures.h"

namespace salvora::test {
namespace fs = std::filesystem;
namespace {

const char* kEncryptedLine =
    "secret.bin: encrypted: saved as stored, cannot be opened without the owner's key";

std::string image() {
    return fixturePath("ntfs-compress/compressed.img");
}

// Every file put on the volume, by its path on the volume, with what was written: the live ones where they
// are, the deleted ones in their folder, a named stream as NAME_STREAM.
std::map<std::string, std::string> filesPutOnTheVolume() {
    std::map<std::string, std::string> files;
    const fs::path live = fixturePath("ntfs-compress/files/compressed");
    for (const auto& entry : fs::recursive_directory_iterator(live))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), live).string()] = readWholeFile(entry.path().string());
    for (const char* name : {"gone.txt", "gone-random.bin"})
        files[std::string("Compressed/") + name] =
            readWholeFile(fixturePath(std::string("ntfs-compress/files/compressed-deleted/") + name));
    return files;
}

void expectSavedAsWritten(const fs::path& saved, bool withStreams = true) {
    for (const auto& [path, content] : filesPutOnTheVolume()) {
        if (!withStreams && path.ends_with("_notes"))
            continue;
        EXPECT_TRUE(readWholeFile((saved / path).string()) == content) << saved / path;
    }
}

TEST(SalvoraNtfsCompressed, BasicDeepAndALoadedLogSaveCompressedFilesAsTskRecoverDoes) {
    if (!fs::exists(image()))
        GTEST_SKIP() << "compressed.img needs FUSE to be built";
    const std::string before = sha256OfFile(image());
    const fs::path work = makeTempDir();
    const std::string log = (work / "scan.SLV").string();

    CliRun basic = runSalvora({"--no-devices", "--volume-image", image(), "basic", "D:", "--save",
                               (work / "basic").string(), "--save-log", log});
    // Deep Search meets the system files' copies in $MFTMirr too: what was put on the volume is saved.
    CliRun deep = runSalvora({"--no-devices", "--image", image(), "deep", "disk0", "--fs", "NTFS", "--save",
                              (work / "deep").string(), "/Compressed", "/plain.txt", "/secret.bin"});
    CliRun loaded = runSalvora(
        {"--no-devices", "--volume-image", image(), "load-log", log, "--save", (work / "log").string()});
    for (const auto& [route, run] : {std::pair{"basic", &basic}, {"deep", &deep}, {"log", &loaded}}) {
        SCOPED_TRACE(route);
        // The encrypted file is all there as stored: named, and no reason to fail the run.
        EXPECT_EQ(run->exitCode, 0) << run->err;
        EXPECT_NE(run->err.find("; 1 encrypted, saved as stored"), std::string::npos) << run->err;
        EXPECT_NE(run->err.find(kEncryptedLine), std::string::npos) << run->err;
        EXPECT_EQ(run->err.find("damaged"), std::string::npos) << run->err;
        expectSavedAsWritten(work / route);
    }

    // The peer reads the same bytes (it saves no named streams).
    if (runShell("command -v tsk_recover >/dev/null") == 0) {
        ASSERT_EQ(runShell("tsk_recover -e '" + image() + "' '" + (work / "tsk").string() + "' >/dev/null"),
                  0);
        expectSavedAsWritten(work / "tsk", false);
    }
    EXPECT_EQ(sha256OfFile(image()), before);
}

TEST(SalvoraNtfsCompressed, AUnitThatCannotBeDecompressedIsNamedAndFailsTheRun) {
    if (!fs::exists(image()))
        GTEST_SKIP() << "compressed.img needs FUSE to be built";
    // A copy whose first unit of ten-units.txt begins with a chunk whose first token refers back before
    // anything was given.
    NtfsSearch search = NtfsSearch::ofImage(image());
    search.run();
    const auto files = search.files();
    const std::vector<CompressionUnit> units =
        compressionUnitsOf(image(), std::stoull(files.at("Compressed/ten-units.txt").sector));
    ASSERT_FALSE(units.empty());
    ASSERT_EQ(units[0].kind, UnitKind::Compressed);
    const fs::path work = makeTempDir();
    const std::string damaged = (work / "damaged.img").string();
    fs::copy_file(image(), damaged);
    {
        std::fstream card(damaged, std::ios::in | std::ios::out | std::ios::binary);
        card.seekp(static_cast<std::streamoff>(units[0].onVolume[0].firstCluster * 4096));
        card.write("\x03\xB0\x01\x00\x00", 5);
    }

    CliRun run = runSalvora({"--no-devices", "--volume-image", damaged, "basic", "D:", "--save",
                             (work / "out").string(), "/Compressed/ten-units.txt", "/Compressed/text.txt"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("Saved 2 of 2 files"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; 1 damaged"), std::string::npos) << run.err;
    EXPECT_NE(
        run.err.find("ten-units.txt: damaged: 65536 bytes of compressed data cannot be decompressed and are "
                     "saved as zeros"),
        std::string::npos)
        << run.err;
    const std::string saved = readWholeFile((work / "out/Compressed/ten-units.txt").string());
    const std::string written = filesPutOnTheVolume().at("Compressed/ten-units.txt");
    ASSERT_EQ(saved.size(), written.size());
    EXPECT_EQ(saved.substr(0, 65536), std::string(65536, '\0'));
    EXPECT_TRUE(saved.substr(65536) == written.substr(65536));
    EXPECT_TRUE(readWholeFile((work / "out/Compressed/text.txt").string()) ==
                filesPutOnTheVolume().at("Compressed/text.txt"));

    // Open says so too: the damaged copy fails the run, the encrypted one is only named. No desktop
    // application is found, so none is started.
    const fs::path noApplications = work / "bin";
    fs::create_directories(noApplications);
    const std::string environment =
        "env PATH=" + shellQuote(noApplications.string()) + " TMPDIR=" + shellQuote(work.string()) + " ";
    const auto open = [&](const char* path) {
        return runSalvora({"--no-devices", "--volume-image", damaged, "basic", "D:", "--open", path},
                          environment);
    };
    CliRun openDamaged = open("/Compressed/ten-units.txt");
    EXPECT_NE(openDamaged.exitCode, 0);
    EXPECT_NE(openDamaged.err.find("/Compressed/ten-units.txt: damaged: 65536 bytes"), std::string::npos)
        << openDamaged.err;
    CliRun openEncrypted = open("/secret.bin");
    EXPECT_EQ(openEncrypted.exitCode, 0) << openEncrypted.err;
    EXPECT_NE(openEncrypted.err.find(std::string("/") + kEncryptedLine), std::string::npos)
        << openEncrypted.err;
}

} // namespace
} // namespace salvora::test
