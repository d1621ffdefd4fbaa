// SPDX-License-Identifier: GPL-3.0-or-later
// Compressed and encrypted NTFS files saved from a volume ntfs-3g wrote: compressed files come back as they
// were written, a unit that cannot be decompressed is zeros and names its file as damaged, and an encrypted
// file is saved as stored and named apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "fsrecovery/ntfs_image.h"
#include "scanned_card.h"
#include "support/test_media.h"

namespace salvora {
namespace fs = std::filesystem;
namespace {

// Path of the test image, relative to the fixtures folder; each test skips when this file has not
// been built.
const std::string kImage = "ntfs-compress/compressed.img";

bool imageBuilt() {
    return fs::exists(test::fixturePath(kImage));
}

// Reads a file's expected bytes from the fixture's files tree; the prefix picks the subtree, such
// as compressed/ for live files and compressed-deleted/ for the deleted ones.
std::string original(const std::string& path) {
    return test::readWholeFile(test::fixturePath("ntfs-compress/files/" + path));
}

TEST(NtfsCompressedSave, CompressedFilesComeBackAsWritten) {
    if (!imageBuilt())
        GTEST_SKIP() << "compressed.img needs FUSE to be built";
    const std::string image = test::fixturePath(kImage);
    // Hashed before the scan so the final check can show that scanning and saving never change the
    // image.
    const std::string before = test::sha256OfFile(image);
    test::ScannedVolume volume(image, FileSystemKind::NTFS);
    const TreeItem folder = volume.item("Compressed");
    ASSERT_NE(folder, kNoTreeItem);

    const std::string out = test::makeTempDir();
    const SaveRunReport report = volume.saveFolders({folder}, out);
    // All bytes were read and decompressed, so no file is noted as damaged or encrypted.
    EXPECT_FALSE(report.incomplete());
    EXPECT_EQ(report.filesDamaged, 0u);
    EXPECT_EQ(report.filesEncrypted, 0u);
    // Text and incompressible bytes of 1 byte to ten units, a unit of zeros between two others, a folder
    // below, a named stream, and the two deleted files whose records and clusters are still there.
    for (const char* path :
         {"one-byte.txt", "one-unit.txt", "one-unit-plus-one.txt", "ten-units.txt", "text.txt", "random.bin",
          "holes.bin", "Inner/nested.txt", "streams.txt", "streams.txt_notes"})
        EXPECT_TRUE(test::readWholeFile(out + "/Compressed/" + path) ==
                    original(std::string("compressed/Compressed/") + path))
            << path;
    // Deleted files are saved into the same Compressed folder, but their expected bytes come from
    // the compressed-deleted subtree.
    for (const char* path : {"gone.txt", "gone-random.bin"})
        EXPECT_TRUE(test::readWholeFile(out + "/Compressed/" + path) ==
                    original(std::string("compressed-deleted/") + path))
            << path;
    EXPECT_EQ(test::sha256OfFile(image), before);
}

// A medium showing the image with a fault in text.txt's second unit, which ntfs-3g compressed.
struct UnitFault {
    // Label for the fault case, shown through SCOPED_TRACE when a check inside the loop fails.
    const char* what;
    // Wraps the undamaged medium and is given the byte offset where the unit's stored bytes begin;
    // the scan then reads the returned medium.
    std::function<std::shared_ptr<const Medium>(std::shared_ptr<const Medium>, std::uint64_t byteOffset)>
        fault;
};

TEST(NtfsCompressedSave, AUnitThatCannotBeDecompressedIsZerosAndTheFileIsNamedDamaged) {
    if (!imageBuilt())
        GTEST_SKIP() << "compressed.img needs FUSE to be built";
    const std::string image = test::fixturePath(kImage);
    const std::vector<UnitFault> faults{
        {"a chunk whose first token refers back before anything was given",
         [](std::shared_ptr<const Medium> base, std::uint64_t at) -> std::shared_ptr<const Medium> {
             // The patched medium overlays these five bytes at the unit's first stored byte and
             // leaves all other bytes unchanged.
             auto patched = std::make_shared<test::PatchedMedium>(base);
             patched->patch(at,
                            {std::byte{0x03}, std::byte{0xB0}, std::byte{0x01}, std::byte{0}, std::byte{0}});
             return patched;
         }},
        {"an unreadable sector among the unit's stored clusters",
         [](std::shared_ptr<const Medium> base, std::uint64_t at) -> std::shared_ptr<const Medium> {
             auto faulty = std::make_shared<test::FaultyMedium>(base);
             // Fails one 512-byte span starting one cluster into the unit, which is why the setup
             // requires at least two stored clusters.
             faulty->failBytes(at + 4096, at + 4096 + 512);
             return faulty;
         }},
    };
    // Where the unit's stored bytes lie, from an undamaged scan.
    std::uint64_t unitStart = 0;
    {
        test::ScannedVolume volume(image, FileSystemKind::NTFS);
        const auto files = volume.filesOf(volume.item("Compressed"));
        const std::vector<CompressionUnit> units =
            test::compressionUnitsOf(image, std::stoull(files.at("text.txt").cells[file_list::Debug1]));
        ASSERT_GE(units.size(), 2u);
        ASSERT_EQ(units[1].kind, UnitKind::Compressed);
        ASSERT_GE(units[1].onVolume[0].clusterCount, 2u);
        // Converts a cluster number to a byte offset with 4096-byte clusters, so first cluster 100
        // gives byte 409600.
        unitStart = units[1].onVolume[0].firstCluster * 4096;
    }
    const std::string written = original("compressed/Compressed/text.txt");
    std::string expected = written;
    // The second unit covers bytes 65536 up to 131072, which is 16 clusters of 4096 bytes; only
    // that range is expected as zeros and the rest matches what was written.
    std::fill(expected.begin() + 65536, expected.begin() + 131072, '\0');
    for (const UnitFault& fault : faults) {
        SCOPED_TRACE(fault.what);
        // Each fault gets a fresh FileMedium and a fresh scan, so the two faults never combine.
        test::ScannedVolume volume(fault.fault(std::make_shared<FileMedium>(image), unitStart),
                                   FileSystemKind::NTFS);
        const auto files = volume.filesOf(volume.item("Compressed"));
        const std::string out = test::makeTempDir();
        // one-unit.txt is the control: it must still be saved intact, showing the damage stays
        // inside text.txt.
        const SaveRunReport report = volume.saveRows({files.at("text.txt"), files.at("one-unit.txt")}, out);
        // Both files are still written; the damaged one counts once and makes the run incomplete.
        EXPECT_EQ(report.filesWritten, 2u);
        EXPECT_EQ(report.filesDamaged, 1u);
        EXPECT_TRUE(report.incomplete());
        EXPECT_TRUE(test::readWholeFile(out + "/text.txt") == expected);
        EXPECT_TRUE(test::readWholeFile(out + "/one-unit.txt") ==
                    original("compressed/Compressed/one-unit.txt"));
        // Only text.txt is noted, and its message gives the 65536 bytes that were replaced.
        ASSERT_EQ(report.noted.size(), 1u);
        EXPECT_EQ(
            describeNotedFile(report.noted[0]),
            out + "/text.txt: damaged: 65536 bytes of compressed data cannot be decompressed and are saved "
                  "as zeros");
    }
}

TEST(NtfsCompressedSave, AnEncryptedFileIsSavedAsStoredAndNamedApart) {
    if (!imageBuilt())
        GTEST_SKIP() << "compressed.img needs FUSE to be built";
    test::ScannedVolume volume(test::fixturePath(kImage), FileSystemKind::NTFS);
    // secret.bin and plain.txt both lie at the root of the volume.
    const auto files = volume.rootFiles();
    const std::string out = test::makeTempDir();
    const SaveRunReport report = volume.saveRows({files.at("secret.bin"), files.at("plain.txt")}, out);
    EXPECT_EQ(report.filesWritten, 2u);
    // The encrypted file is counted apart but does not make the run incomplete, since its stored
    // bytes were all saved.
    EXPECT_EQ(report.filesEncrypted, 1u);
    EXPECT_FALSE(report.incomplete()) << "every byte stored was saved";
    // The saved bytes must equal the fixture's copy of secret.bin, because it is saved as stored
    // and not opened.
    EXPECT_TRUE(test::readWholeFile(out + "/secret.bin") == original("compressed/secret.bin"));
    EXPECT_TRUE(test::readWholeFile(out + "/plain.txt") == original("compressed/plain.txt"));
    ASSERT_EQ(report.noted.size(), 1u);
    EXPECT_EQ(describeNotedFile(report.noted[0]),
              out + "/secret.bin: encrypted: saved as stored, cannot be opened without the owner's key");
}

} // namespace
} // namespace salvora
