// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "run_cli.h"
#include "support/fixtures.h"

namespace salvora::test {
namespace fs = std::filesystem;
namespace {

// Each fixture file must be found at the same relative path, ignoring case, with the same bytes.
// Files saved beyond those are not looked for.
TEST(SalvoraBasicSave, SavesEveryFileWithItsFoldersAndLeavesTheImageAlone) {
    const std::string image = fixturePath("save/tree.img");
    const std::string before = sha256OfFile(image);
    const fs::path out = fs::path(makeTempDir()) / "recovered";
    CliRun run = runSalvora({"--no-devices", "--volume-image", image, "basic", "D:", "--save", out.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("Saved 9 of 9 files"), std::string::npos) << run.err;
    auto saved = filesBelowIgnoringCase(out);
    const fs::path source = fixturePath("save/files/tree");
    for (const auto& [relative, path] : filesBelowIgnoringCase(source)) {
        ASSERT_TRUE(saved.count(relative)) << relative;
        EXPECT_TRUE(readWholeFile(saved[relative].string()) == readWholeFile(path.string())) << relative;
    }
    EXPECT_EQ(sha256OfFile(image), before);
}

TEST(SalvoraBasicSave, NamedPathsAndConflictAnswers) {
    const std::string image = fixturePath("save/tree.img");
    const fs::path out = makeTempDir();
    // Every call names /Docs/Old and /top.bin, so only those are saved. Extra arguments are
    // appended after them, and all runs share one destination so each later run meets the files of
    // the first.
    auto save = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"--no-devices", "--volume-image", image,       "basic",   "D:",
                                              "--save",       out.string(),     "/Docs/Old", "/top.bin"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return runSalvora(arguments);
    };
    CliRun first = save({});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Two files: letter.txt under Docs/Old and top.bin. The sibling Docs/notes.txt must not be
    // saved.
    EXPECT_EQ(filesBelowIgnoringCase(out).size(), 2u);
    EXPECT_TRUE(fs::exists(out / "Docs/Old/letter.txt"));
    EXPECT_FALSE(fs::exists(out / "Docs/notes.txt"));

    // With rename, each second copy gets _dd_0 before its extension while the first copies stay,
    // which makes four files.
    CliRun renamed = save({"--on-conflict", "rename"});
    EXPECT_EQ(renamed.exitCode, 0) << renamed.err;
    EXPECT_TRUE(fs::exists(out / "Docs/Old/letter_dd_0.txt"));
    EXPECT_TRUE(fs::exists(out / "top_dd_0.bin"));

    CliRun skipped = save({"--on-conflict", "skip"});
    EXPECT_EQ(skipped.exitCode, 0);
    // Both named files conflict again, so both are skipped and the count stays at the four files
    // from the earlier runs.
    EXPECT_NE(skipped.err.find("2 skipped"), std::string::npos) << skipped.err;
    EXPECT_EQ(filesBelowIgnoringCase(out).size(), 4u);

    // Asking with nobody to answer cancels the save.
    CliRun asked = save({});
    // No --on-conflict is given and runSalvora feeds /dev/null as input, so the conflict question
    // gets no answer. The save stops with status 1 and names the options that answer without
    // asking.
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_NE(asked.err.find("the save was stopped"), std::string::npos) << asked.err;
    EXPECT_NE(asked.err.find("--on-conflict overwrite, skip or rename answers without asking"),
              std::string::npos)
        << asked.err;

    // The unknown path is appended after the two valid ones. It still fails the whole run and is
    // named in the message.
    CliRun missing = save({"/No/Such/Folder"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("nothing named /No/Such/Folder"), std::string::npos);
}

// The destination is a plain file, or a path below one. Both are refused before anything is saved,
// and the file keeps its content "kept".
TEST(SalvoraBasicSave, ADestinationThatCannotHoldFilesIsRefusedWithAFailingStatus) {
    const std::string image = fixturePath("save/tree.img");
    const fs::path parent = makeTempDir();
    std::ofstream(parent / "plainfile") << "kept";
    for (const fs::path& destination : {parent / "plainfile", parent / "plainfile/below"}) {
        CliRun run = runSalvora(
            {"--no-devices", "--volume-image", image, "basic", "D:", "--save", destination.string()});
        EXPECT_EQ(run.exitCode, 1) << destination;
        EXPECT_NE(run.err.find("salvora: Cannot save into " + destination.string() + ": Not a directory."),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("Saved"), std::string::npos) << run.err;
    }
    EXPECT_EQ(readWholeFile((parent / "plainfile").string()), "kept");
}

TEST(SalvoraBasicSave, EveryFileThatFailsIsNamedAndTheStatusIsNotZero) {
    const std::string image = fixturePath("save/tree.img");
    const fs::path out = makeTempDir();
    // A file named Docs blocks the Docs folder, so that folder and every file under it fail, each
    // one named in the output. Files outside it, such as top.bin in the root, are still saved, and
    // the status is 1.
    std::ofstream(out / "Docs") << "in the way of the folder";
    CliRun run = runSalvora({"--no-devices", "--volume-image", image, "basic", "D:", "--save", out.string()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("failed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find((out / "Docs").string() + ": cannot be created: Not a directory"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("/letter.txt: cannot be created: Not a directory"), std::string::npos) << run.err;
    // What could be saved was.
    EXPECT_TRUE(fs::exists(out / "top.bin"));
}

// Sets the size of the root directory entry named (8.3, blank padded) on a FAT16 volume image.
void patchFat16RootEntrySize(const std::string& image, const char name[12], std::uint32_t size) {
    // Opens the image read-write and patches it in place, so callers pass a copy.
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char boot[512];
    file.read(reinterpret_cast<char*>(boot), sizeof boot);
    // Reads little-endian boot sector fields: reserved sectors at 0x0E, root entry count at 0x11,
    // sectors per FAT at 0x16, and the FAT count byte at 0x10. Sectors are taken as 512 bytes.
    // Example: 4 reserved sectors and 2 FATs of 32 sectors put the root at sector 68, byte 34816.
    const unsigned reserved = boot[0x0E] | boot[0x0F] << 8;
    const unsigned entries = boot[0x11] | boot[0x12] << 8;
    const unsigned sectorsPerFat = boot[0x16] | boot[0x17] << 8;
    const std::streamoff root = (reserved + boot[0x10] * sectorsPerFat) * 512;
    for (unsigned i = 0; i < entries; ++i) {
        char entry[32];
        file.seekg(root + i * 32);
        file.read(entry, sizeof entry);
        // Compares the 11 bytes of name and extension, blank padded, such as "TAIL    BIN".
        if (std::memcmp(entry, name, 11) != 0)
            continue;
        // The file size is four little-endian bytes at offset 28 of the 32-byte entry.
        const char bytes[4] = {char(size), char(size >> 8), char(size >> 16), char(size >> 24)};
        file.seekp(root + i * 32 + 28);
        file.write(bytes, sizeof bytes);
        return;
    }
    // FAIL returns only from this helper; the calling test goes on.
    FAIL() << "no entry " << name;
}

// A size of 0xFFFFFFFF is more than the 16 MiB card holds, so the save cuts the file. It still
// exits 0 and reports the cut, naming the file.
TEST(SalvoraBasicSave, ASizeTheCardCannotHoldIsCutAndSaidSo) {
    // TAIL.BIN (4097 bytes) on a 16 MiB card, its size damaged to 0xFFFFFFFF.
    const fs::path work = makeTempDir();
    const std::string image = (work / "card.img").string();
    // The patch goes into a copy in the temporary directory, so the shared fixture stays as it
    // was.
    fs::copy_file(fixturePath("save/fat16.img"), image);
    patchFat16RootEntrySize(image, "TAIL    BIN", 0xFFFFFFFF);
    const fs::path out = work / "out";
    CliRun run = runSalvora({"--no-devices", "--volume-image", image, "basic", "D:", "--save", out.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("1 cut short"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find((out / "TAIL.BIN").string() + ": cut to "), std::string::npos) << run.err;
    EXPECT_LT(fs::file_size(out / "TAIL.BIN"), fs::file_size(image));
    // Only the first 4097 bytes are compared with the real file; the bytes after them are not
    // checked.
    EXPECT_EQ(readWholeFile((out / "TAIL.BIN").string()).substr(0, 4097),
              readWholeFile(fixturePath("save/files/fat16/tail.bin")));
}

} // namespace
} // namespace salvora::test
