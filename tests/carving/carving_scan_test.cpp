// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "carving/carving_scan.h"
#include "carving/type_lists.h"
#include "storage/device_namespace.h"
#include "support/fixtures.h"
#include "support/scripted_prompter.h"
#include "support/test_media.h"

namespace salvora {
namespace {

namespace fs = std::filesystem;
// The tests take a chunk to be 512 sectors of 512 bytes (262,144 bytes): a two-chunk image is
// scanned over sectors 0 to 1023, and sector ranges below follow from that.
constexpr std::size_t kChunk = kCarveChunkBytes;

// Builds one type-list record as text. The offset is 1-based within a sector: 1 puts the signature
// at the sector start, 9 puts it 8 bytes in, and 510 puts it at byte 509.
std::string record(const std::string& extension, const std::string& size, const std::string& hex,
                   int offset) {
    return "Extension:" + extension + "\nMax Size:" + size + "\nSignature:" + hex +
           "\nOffset:" + std::to_string(offset) + "\nNotes:\nDescription:test type\n";
}

// Reads two hex digits per byte; a trailing odd digit is dropped, and std::stoi throws on a pair
// that is not hex.
std::vector<std::byte> hexBytes(const std::string& hex) {
    std::vector<std::byte> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::byte>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// An image of some chunks whose bytes all differ from their neighbours' (so extents are visible), with
// signatures planted at byte positions.
class Image {
public:
    explicit Image(std::size_t bytes) : m_bytes(bytes) {
        // Consecutive bytes differ by 7 or 8 modulo 128, so neighbouring bytes never match. The
        // i/4099 term shifts the 128-byte period of 7*i, so a slice taken from the wrong place
        // does not compare equal by accident.
        for (std::size_t i = 0; i < bytes; ++i)
            m_bytes[i] = static_cast<std::byte>((i * 7 + i / 4099) & 0x7F); // never 0x80 and above
    }
    // Overwrites bytes in place without a bounds check; callers keep at plus the signature length
    // inside the image.
    void plant(std::size_t at, const std::string& hex) {
        auto bytes = hexBytes(hex);
        std::copy(bytes.begin(), bytes.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Half-open range [from, to), the same form the expected file contents take in the assertions.
    std::vector<std::byte> slice(std::size_t from, std::size_t to) const {
        return {m_bytes.begin() + static_cast<std::ptrdiff_t>(from),
                m_bytes.begin() + static_cast<std::ptrdiff_t>(to)};
    }
    const std::vector<std::byte>& bytes() const { return m_bytes; }

private:
    std::vector<std::byte> m_bytes;
};

// A file that cannot be opened reads as an empty vector, so comparing it with a non-empty slice
// fails instead of throwing.
std::vector<std::byte> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    std::memcpy(bytes.data(), chars.data(), chars.size());
    return bytes;
}

// One entry per file that the view was told about, kept in call order so tests can index files[0],
// files[1] and so on.
struct Finished {
    std::string extension; // bare, Signature/Video only
    std::string name;
    std::string path;
    // Entries from AddThumbnail hold the span's byte count and an empty extension. Entries from
    // AppendRecoveredFile hold the extension and 0, so size checks only mean something for the
    // former.
    std::size_t size = 0;
};

// Records every view call instead of drawing anything. basis keeps each basis text, so its size
// shows how many passes ran, while total keeps only the last value.
class RecordingView : public CarveView {
public:
    void setBasisText(const std::string& text) override { basis.push_back(text); }
    void setTotalText(const std::string& text) override { total = text; }
    void AddThumbnail(std::span<const std::byte> bytes, const std::string& name,
                      const std::string& path) override {
        files.push_back({"", name, path, bytes.size()});
    }
    void AppendRecoveredFile(const std::string& extension, const std::string& name,
                             const std::string& path) override {
        files.push_back({extension, name, path, 0});
        if (onAppend)
            onAppend();
    }
    std::vector<Finished> files;
    std::vector<std::string> basis;
    std::string total;
    // Runs after the appended file is recorded, letting a test act while the scan is still in
    // progress, such as requesting a stop.
    std::function<void()> onAppend;
};

// Each test gets a fresh destination directory. m_state persists across carve calls within one
// test, so several carves in a test share found files and counters.
class CarvingScanTest : public ::testing::Test {
protected:
    void SetUp() override { m_destination = test::makeTempDir(); }

    // Each call replaces whatever medium disk 0 held, so a test can swap media between two carves.
    void attach(std::shared_ptr<const Medium> medium) { m_devices.setPhysicalDisk(0, std::move(medium)); }
    void attach(const Image& image) { attach(std::make_shared<MemoryMedium>(image.bytes())); }

    // startSector and endSector are inclusive sector numbers; a request with start equal to end is
    // refused. Photo mode reads the type tables prepared by photoTypes, while the other modes need
    // signatureTypes and then startSignatureScan first.
    CarveScanOutcome carve(CarveMode mode, std::uint64_t start, std::uint64_t end, bool thorough = false) {
        CarveScanRequest request;
        request.mode = mode;
        request.devicePath = physicalDrivePath(0);
        request.startSector = start;
        request.endSector = end;
        request.destination = m_destination;
        request.thorough = thorough;
        request.dataDirectory = m_dataDirectory;
        // Signature modes are marked running before the scan starts; the stop test later sees
        // SignatureStop cleared when the scan ends.
        if (mode != CarveMode::Photo)
            m_state.SignatureRunning = true;
        return RunCarvingScan(m_state, m_devices, request, m_view, m_prompter);
    }

    // The general list feeds the primary pass and the advance list feeds the thorough pass. The
    // table is rebuilt from both after loading, so both loads must come first.
    void photoTypes(const std::string& general, const std::string& advance = "") {
        LoadTypeList(general, m_state.GeneralTypeList);
        LoadTypeList(advance, m_state.AdvanceTypeList);
        fillPhotoTypeTable(m_state);
    }

    // Signature Search over the given primary records, with a thorough file written for the scan to read.
    void signatureTypes(const std::string& primary, const std::string& thorough) {
        m_dataDirectory = test::makeTempDir();
        // The scan reads the thorough records from this file by name in the data directory;
        // removing it makes the scan fatal.
        std::ofstream(m_dataDirectory + "/SLVDATSigAdv.dll") << thorough;
        // Rows are cleared so records from an earlier call do not stay in the chooser; then both
        // sets are added so that either can be unchecked.
        m_state.typeChooser.rows.clear();
        FillTypeChooser(primary, m_state.typeChooser);
        FillTypeChooser(thorough, m_state.typeChooser);
    }
    // Must run after signatureTypes and after any row is unchecked, because only checked rows
    // enter ActiveTypeList.
    void startSignatureScan(const std::string& primary) {
        fillTypeResultsTable(m_state);
        m_state.ActiveTypeList.clear();
        LoadCheckedTypes(primary, m_state.typeChooser, m_state.ActiveTypeList);
    }

    // Thorough files go under Omitted and the others under General; an empty name yields the
    // folder path with a trailing slash.
    std::string photoPath(bool thorough, const std::string& folder, const std::string& name) const {
        return m_destination + "/Quillwort Salvora/Photo Search/" + (thorough ? "Omitted/" : "General/") +
               folder + "/" + name;
    }

    CarvingState m_state;
    DeviceNamespace m_devices;
    RecordingView m_view;
    test::ScriptedPrompter m_prompter;
    std::string m_destination;
    std::string m_dataDirectory;
};

constexpr const char* kA = "A1A2A3A4"; // bytes of the image never reach 0x80, so planted ones stand out
constexpr const char* kB = "B1B2B3B4";

// Hits at sectors 2 and 10 in chunk 0. The first file runs to the second hit (8 sectors, 4096
// bytes) even though its limit is 1000. The second starts at byte 5120, and 262144 - 5120 = 257024
// exceeds 1000, so it gets 1000 bytes.
TEST_F(CarvingScanTest, TwoHitsInOneChunkSplitAtTheSecondEvenBeyondTheSizeLimit) {
    Image image(2 * kChunk);
    image.plant(2 * 512, kA);
    image.plant(10 * 512, kA);
    attach(image);
    photoTypes(record(".aaa", "1000", kA, 1));
    auto outcome = carve(CarveMode::Photo, 0, 1023);
    ASSERT_TRUE(outcome.ran);
    ASSERT_EQ(m_view.files.size(), 2u);
    EXPECT_EQ(m_view.files[0].name, "GNDR00001.aaa");
    EXPECT_EQ(m_view.files[0].path, photoPath(false, "aaa", "GNDR00001.aaa"));
    EXPECT_EQ(readFile(m_view.files[0].path), image.slice(2 * 512, 10 * 512)); // 4096 bytes, limit 1000
    // A file that meets no other hit gets min(262144 - S, N) bytes.
    EXPECT_EQ(readFile(m_view.files[1].path), image.slice(10 * 512, 10 * 512 + 1000));
    EXPECT_EQ(m_view.basis.front(), "(Currently performing Search based on:  General Recovery Procedure)");
    // The total text carries the inclusive end sector as given.
    EXPECT_EQ(m_view.total, "sectors scanned of total 1023");
}

// B sits at byte 0 of chunk 1. The pending A file keeps the tail of chunk 0 and nothing more
// despite its huge limit. B is numbered 00002 because general photo numbers run across types.
TEST_F(CarvingScanTest, AHitAtChunkOffsetZeroEndsThePendingFileWithNothingFromTheNewChunk) {
    Image image(3 * kChunk);
    image.plant(100 * 512, kA);
    image.plant(kChunk, kB);
    attach(image);
    photoTypes(record(".aaa", "1000000000", kA, 1) + record(".bbb", "5", kB, 1));
    carve(CarveMode::Photo, 0, 1535);
    ASSERT_EQ(m_view.files.size(), 2u);
    EXPECT_EQ(readFile(m_view.files[0].path), image.slice(100 * 512, kChunk));
    EXPECT_EQ(m_view.files[1].name, "GNDR00002.bbb");
    EXPECT_EQ(readFile(m_view.files[1].path), image.slice(kChunk, kChunk + 5));
}

// Three files in order: A at sector 4 of chunk 0, B at sector 8 of chunk 2, and A at sector 4 of
// chunk 3.
TEST_F(CarvingScanTest, MaximumSizeZeroTakesNothingAtChunkEndsAndOnlyTheHitsChunkPart) {
    Image image(4 * kChunk);
    image.plant(4 * 512, kA);
    image.plant(2 * kChunk + 8 * 512, kB);
    image.plant(3 * kChunk + 4 * 512, kA);
    attach(image);
    photoTypes(record(".aaa", "0", kA, 1) + record(".bbb", "512", kB, 1));
    carve(CarveMode::Photo, 0, 2047);
    ASSERT_EQ(m_view.files.size(), 3u);
    // Still pending when B comes two chunks later; it gets B's chunk from its start up to B, nothing else.
    EXPECT_EQ(readFile(m_view.files[0].path), image.slice(2 * kChunk, 2 * kChunk + 8 * 512));
    // The last one is finished by the end of the pass with what it has: nothing.
    EXPECT_EQ(m_view.files[2].size, 0u);
    EXPECT_TRUE(fs::exists(m_view.files[2].path));
}

// 38 chunks make 9,961,472 bytes, and a 39th would bring the total to 10,223,616, so whole tails
// are added only while the sum stays within the limit.
TEST_F(CarvingScanTest, TheSizeLimitCountsWholeChunkTails) {
    constexpr std::size_t chunks = 40;
    Image image(chunks * kChunk);
    image.plant(0, kA);
    attach(image);
    photoTypes(record(".aaa", "10000000", kA, 1));
    carve(CarveMode::Photo, 0, chunks * 512 - 1);
    ASSERT_EQ(m_view.files.size(), 1u);
    EXPECT_EQ(m_view.files[0].size, 9961472u); // 38 chunks; the 39th would pass 10,000,000
}

// With offset 9, only the plant at sector 3 lines up; the other two are ignored, so one 100-byte
// file is found, starting at the sector start.
TEST_F(CarvingScanTest, ASignatureAtOffsetNineIsFoundOnlyEightBytesAfterASectorStart) {
    Image image(kChunk);
    image.plant(3 * 512 + 8, kA); // found: the file starts at sector 3
    image.plant(6 * 512 + 9, kA); // one byte off
    image.plant(9 * 512 + 0, kA); // at the sector start itself
    attach(image);
    photoTypes(record(".aaa", "100", kA, 9));
    carve(CarveMode::Photo, 0, 511);
    ASSERT_EQ(m_view.files.size(), 1u);
    EXPECT_EQ(readFile(m_view.files[0].path), image.slice(3 * 512, 3 * 512 + 100));
}

// The 8-byte signature has 3 bytes in chunk 0 and 5 in chunk 1. It is found, and the file starts
// at the last sector of chunk 0 and runs 300 bytes into chunk 1.
TEST_F(CarvingScanTest, ASignatureCrossingTheChunkEndIsComparedWithTheNextChunk) {
    Image image(2 * kChunk);
    const std::size_t lastSector = kChunk - 512;
    image.plant(lastSector + 509, "C1C2C3C4C5C6C7C8"); // bytes 262141..262148
    attach(image);
    photoTypes(record(".ccc", "300", "C1C2C3C4C5C6C7C8", 510));
    carve(CarveMode::Photo, 0, 1023);
    ASSERT_EQ(m_view.files.size(), 1u);
    EXPECT_EQ(readFile(m_view.files[0].path), image.slice(lastSector, lastSector + 300));
}

// The recording medium logs each read offset. A range of 11 sectors still causes exactly one read,
// at offset 0.
TEST_F(CarvingScanTest, ARangeShorterThanAChunkIsReadAsOneWholeChunk) {
    auto recording = std::make_shared<test::RecordingMedium>(4 * kChunk);
    attach(recording);
    photoTypes(record(".aaa", "100", kA, 1));
    carve(CarveMode::Photo, 0, 10);
    ASSERT_EQ(recording->offsets(), (std::vector<std::uint64_t>{0}));

    Image image(kChunk);
    image.plant(300 * 512, kA); // past the end sector, inside the chunk
    attach(image);
    carve(CarveMode::Photo, 0, 10);
    // The count covers both carves, so the first carve listed nothing, and the second found a hit
    // at sector 300, past the end sector.
    EXPECT_EQ(m_view.files.size(), 1u);
}

// A is in the general list and B only in the advance list. The general pass finds A at sector 3,
// and the thorough pass finds B at sectors 1 and 5, with numbering restarted under THDR.
TEST_F(CarvingScanTest, PhotoThoroughPassNumbersItsOwnFilesFromOne) {
    Image image(kChunk);
    image.plant(1 * 512, kB);
    image.plant(3 * 512, kA);
    image.plant(5 * 512, kB);
    attach(image);
    photoTypes(record(".one", "100", kA, 1), record(".Two", "100", kB, 1));
    carve(CarveMode::Photo, 0, 511, /*thorough=*/true);
    ASSERT_EQ(m_view.files.size(), 3u);
    EXPECT_EQ(m_view.files[0].path, photoPath(false, "one", "GNDR00001.one"));
    EXPECT_EQ(m_view.files[1].path, photoPath(true, "Two", "THDR00001.Two"));
    EXPECT_EQ(m_view.files[2].path, photoPath(true, "Two", "THDR00002.Two"));
    EXPECT_EQ(m_view.basis.back(), "(Currently performing Search based on:  Thorough Scanning Algorithm)");
    // The thorough pass file that runs into the A file's sectors ends at the next thorough hit only.
    EXPECT_EQ(readFile(m_view.files[1].path), image.slice(512, 5 * 512));
}

// The existing file stays at 7 bytes ("keep me"), and the new one takes the _dd_0 suffix.
TEST_F(CarvingScanTest, AFileThatExistsAlreadyIsKeptAndTheNewOneGetsADuplicateName) {
    Image image(kChunk);
    image.plant(0, kA);
    attach(image);
    photoTypes(record(".one", "10", kA, 1));
    fs::create_directories(photoPath(false, "one", ""));
    std::ofstream(photoPath(false, "one", "GNDR00001.one")) << "keep me";
    carve(CarveMode::Photo, 0, 511);
    ASSERT_EQ(m_view.files.size(), 1u);
    EXPECT_EQ(m_view.files[0].path, photoPath(false, "one", "GNDR00001_dd_0.one"));
    EXPECT_EQ(readFile(photoPath(false, "one", "GNDR00001.one")).size(), 7u);
}

// weakly_canonical resolves the .. parts, so the check proves the written file lies under the
// Photo Search General folder.
TEST_F(CarvingScanTest, AHostileExtensionCannotLeaveTheDestination) {
    Image image(kChunk);
    image.plant(0, kA);
    attach(image);
    photoTypes(record("./../../../x", "10", kA, 1));
    carve(CarveMode::Photo, 0, 511);
    ASSERT_EQ(m_view.files.size(), 1u);
    std::string canonical = fs::weakly_canonical(m_view.files[0].path).string();
    EXPECT_TRUE(canonical.starts_with(fs::weakly_canonical(photoPath(false, "", "")).string())) << canonical;
}

// Start equal to end counts as an empty range: nothing runs, and exactly one message is shown.
TEST_F(CarvingScanTest, ABackwardsRangeIsRefusedWithTheEndSectorMessage) {
    attach(Image(kChunk));
    photoTypes(record(".aaa", "10", kA, 1));
    auto outcome = carve(CarveMode::Photo, 5, 5);
    EXPECT_FALSE(outcome.ran);
    ASSERT_EQ(m_prompter.informed().size(), 1u);
    EXPECT_EQ(m_prompter.informed()[0], kEndSectorMessage);
}

// Types whose structure carving does not follow: they end by the signature rule alone.
const std::string kOneRecord = record(".one", "1000", "FFD8FFE0", 1);
const std::string kTwoRecord = record(".two", "1000", "89504E47", 1);
const std::string kOneThoroughRecord = record(".ONE", "1000", "FFD8FFE1", 1);

// Each type has its own counter: ONE takes 1 and 2 and goes on to 3 in the thorough pass under
// Omitted. TWO runs from sector 4 only to the ONE hit at sector 6. GeneralFoundCount counts the
// three General files, while the ONE row counts all three ONE files.
TEST_F(CarvingScanTest, SignatureNumbersRunPerTypeAndOnIntoTheThoroughPass) {
    Image image(kChunk);
    image.plant(2 * 512, "FFD8FFE0");
    image.plant(4 * 512, "89504E47");
    image.plant(6 * 512, "FFD8FFE0");
    image.plant(9 * 512, "FFD8FFE1");
    attach(image);
    signatureTypes(kOneRecord + kTwoRecord, kOneThoroughRecord);
    startSignatureScan(kOneRecord + kTwoRecord);
    auto outcome = carve(CarveMode::Signature, 0, 511, /*thorough=*/true);
    ASSERT_EQ(m_view.files.size(), 4u);
    std::string base = m_destination + "/Quillwort Salvora/Signature Search/";
    EXPECT_EQ(m_view.files[0].path, base + "General/ONE/ONE00001.ONE");
    EXPECT_EQ(m_view.files[1].path, base + "General/TWO/TWO00001.TWO");
    EXPECT_EQ(m_view.files[2].path, base + "General/ONE/ONE00002.ONE");
    EXPECT_EQ(m_view.files[3].path, base + "Omitted/ONE/ONE00003.ONE");
    EXPECT_EQ(m_view.files[0].extension, "ONE");
    EXPECT_EQ(readFile(m_view.files[1].path), image.slice(4 * 512, 6 * 512));
    EXPECT_EQ(m_state.GeneralFoundCount.load(), 3u);
    const TypeResultRow* one = findTypeResult(m_state, "ONE");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->filesFound, 3u);
    EXPECT_EQ(one->lastfileNo, 3u);
    EXPECT_EQ(one->nameOfFile, "ONE00003.ONE");
    EXPECT_EQ(m_state.recoveredFiles.items().size(), 4u);
    EXPECT_EQ(m_view.basis.front(), "(Searching files based on:  General Signature Recovery Procedure)");
    EXPECT_EQ(m_view.basis.back(), "(Searching files based on:  Thorough Signature Scanning Algorithm)");
    EXPECT_FALSE(m_state.SignatureStop.load());
    EXPECT_EQ(outcome.filesStored, 4u);
}

// The thorough record shares the ONE row, so unchecking it also removes the sector 9 hit. TWO then
// meets no hit and takes its full 1000 bytes.
TEST_F(CarvingScanTest, OnlyTheSecondTypeCheckedLeavesTheFirstOnesDataUnfoundInBothPasses) {
    Image image(kChunk);
    image.plant(2 * 512, "FFD8FFE0");
    image.plant(4 * 512, "89504E47");
    image.plant(9 * 512, "FFD8FFE1");
    attach(image);
    signatureTypes(kOneRecord + kTwoRecord, kOneThoroughRecord);
    m_state.typeChooser.find("ONE")->checked = false;
    startSignatureScan(kOneRecord + kTwoRecord);
    carve(CarveMode::Signature, 0, 511, /*thorough=*/true);
    ASSERT_EQ(m_view.files.size(), 1u);
    EXPECT_EQ(m_view.files[0].name, "TWO00001.TWO");
    // Nothing else is a hit, so it runs to its limit right over the other type's data.
    EXPECT_EQ(readFile(m_view.files[0].path), image.slice(4 * 512, 4 * 512 + 1000));
}

// Stopping during the first listing still finishes the file pending at sector 4. It also empties
// ActiveTypeList and leaves one basis text, showing no thorough pass ran.
TEST_F(CarvingScanTest, StoppingThePrimaryPassRunsNoThoroughPass) {
    Image image(kChunk);
    image.plant(2 * 512, "FFD8FFE0");
    image.plant(4 * 512, "FFD8FFE0");
    image.plant(9 * 512, "FFD8FFE1");
    attach(image);
    signatureTypes(kOneRecord, kOneThoroughRecord);
    startSignatureScan(kOneRecord);
    m_view.onAppend = [this] { m_state.SignatureStop = true; }; // Stop while the first file is listed
    auto outcome = carve(CarveMode::Signature, 0, 511, /*thorough=*/true);
    EXPECT_TRUE(outcome.stopped);
    ASSERT_EQ(m_view.files.size(), 2u); // the first, and the pending one finished with what it had
    EXPECT_TRUE(m_state.ActiveTypeList.empty());
    EXPECT_EQ(m_view.basis.size(), 1u);
    EXPECT_FALSE(m_state.SignatureStop.load()); // cleared when the scan ends
}

// The message carries the full path of the file that could not be opened.
TEST_F(CarvingScanTest, AMissingThoroughFileIsFatal) {
    Image image(kChunk);
    attach(image);
    signatureTypes(kOneRecord, kOneThoroughRecord);
    fs::remove(m_dataDirectory + "/SLVDATSigAdv.dll");
    startSignatureScan(kOneRecord);
    auto outcome = carve(CarveMode::Signature, 0, 511, /*thorough=*/true);
    EXPECT_EQ(outcome.fatalMessage,
              "Couldn't open source file: " + m_dataDirectory + "/SLVDATSigAdv.dll was not found.");
}

// The medium-removed question, on a sparse image larger than the 262,144-sector tail in which failed reads
// pass without asking.
class MediumLossTest : public CarvingScanTest {
protected:
    // 327680 sectors of 512 bytes is 160 MiB. Prompting therefore applies only before sector
    // 327680 - 262144 = 65536.
    static constexpr std::uint64_t kSectors = 327680; // 160 MiB
    void SetUp() override {
        CarvingScanTest::SetUp();
        m_imagePath = test::makeTempDir() + "/card.img";
        {
            std::ofstream out(m_imagePath, std::ios::binary);
            auto plant = [&](std::uint64_t sector, const std::string& hex) {
                auto bytes = hexBytes(hex);
                // Seeking past the end before writing leaves a zero-filled gap, and resize_file
                // then pads the image with zeros to its full size.
                out.seekp(static_cast<std::streamoff>(sector * 512));
                out.write(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<std::streamsize>(bytes.size()));
            };
            // Sector numbers: 8 is in chunk 0, 1028 in chunk 2, and 3072 in chunk 6. Each lies far
            // from the others, so each file takes its full 4096-byte limit.
            plant(8, kA);           // chunk 0
            plant(2 * 512 + 4, kA); // chunk 2, the one that fails
            plant(6 * 512, kA);     // chunk 6
        }
        fs::resize_file(m_imagePath, kSectors * 512);
        m_faulty = std::make_shared<test::FaultyMedium>(std::make_shared<FileMedium>(m_imagePath));
        attach(m_faulty);
        photoTypes(record(".aaa", "4096", kA, 1));
    }
    // Encodes each file as name:size so one comparison checks the order, the numbering and the
    // extents.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const Finished& file : m_view.files)
            result.push_back(file.name + ":" + std::to_string(file.size));
        return result;
    }

    std::string m_imagePath;
    std::shared_ptr<test::FaultyMedium> m_faulty;
};

// The callback clears the failure before the reread, so chunk 2 is read and all three files are
// found after a single question.
TEST_F(MediumLossTest, RetryAfterReinsertingContinuesAtTheChunkThatFailed) {
    m_faulty->failBytes(2 * kChunk, 3 * kChunk);
    m_prompter.answerMediumRemoved({false, 1}, [this] { m_faulty->clearFailures(); });
    carve(CarveMode::Photo, 0, kSectors - 1);
    EXPECT_EQ(m_prompter.mediumQuestions(), 1);
    EXPECT_EQ(names(),
              (std::vector<std::string>{"GNDR00001.aaa:4096", "GNDR00002.aaa:4096", "GNDR00003.aaa:4096"}));
}

TEST_F(MediumLossTest, RetryForTheRestOfTheScanAsksOnceAndRunsToTheEnd) {
    m_faulty->failBytes(2 * kChunk, std::uint64_t{kSectors} * 512);
    m_prompter.answerMediumRemoved({false, 5});
    auto outcome = carve(CarveMode::Photo, 0, kSectors - 1, /*thorough=*/true);
    EXPECT_EQ(m_prompter.mediumQuestions(), 1);
    EXPECT_FALSE(outcome.stopped);
    // Chunk 2 and later read as zeros: only the first file is found.
    EXPECT_EQ(names(), (std::vector<std::string>{"GNDR00001.aaa:4096"}));
}

// The failure stays, so each failing chunk asks once and is passed over. The chunk 2 hit is lost,
// and the chunk 6 hit becomes GNDR00002.
TEST_F(MediumLossTest, RetryWithoutApplyingAlwaysAsksAgainAtTheNextFailure) {
    m_faulty->failBytes(2 * kChunk, 4 * kChunk);
    m_prompter.answerMediumRemoved({false, 1});
    carve(CarveMode::Photo, 0, kSectors - 1);
    EXPECT_EQ(m_prompter.mediumQuestions(), 2); // chunk 2 and chunk 3
    EXPECT_EQ(names(), (std::vector<std::string>{"GNDR00001.aaa:4096", "GNDR00002.aaa:4096"}));
}

TEST_F(MediumLossTest, CancelSearchingStopsTheScanAndKeepsWhatWasFound) {
    m_faulty->failBytes(2 * kChunk, 3 * kChunk);
    m_prompter.answerMediumRemoved({true, 0});
    auto outcome = carve(CarveMode::Photo, 0, kSectors - 1, /*thorough=*/true);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(m_prompter.mediumQuestions(), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"GNDR00001.aaa:4096"}));
    EXPECT_EQ(m_view.basis.size(), 1u); // no thorough pass
}

// The failing sectors 100000 to 100511 lie past sector 65536, inside the silent tail, and hold no
// signature, so all three files are still found.
TEST_F(MediumLossTest, FailuresInTheLastStretchOfTheRangePassSilently) {
    m_faulty->failBytes(100000ull * 512, 100512ull * 512);
    carve(CarveMode::Photo, 0, kSectors - 1);
    EXPECT_EQ(m_prompter.mediumQuestions(), 0);
    EXPECT_EQ(m_view.files.size(), 3u);
}

// Two questions are asked: one when the device does not open, and one for the first chunk.
TEST_F(MediumLossTest, AMediumGoneAtTheStartIsAskedForAndFoundAgain) {
    m_faulty->remove();
    m_prompter.answerMediumRemoved({false, 1}, [this] { m_faulty->reinsert(); });
    carve(CarveMode::Photo, 0, kSectors - 1);
    // Asked when the device does not open, and once more for the first chunk, which it then reads.
    EXPECT_EQ(m_prompter.mediumQuestions(), 2);
    EXPECT_EQ(m_view.files.size(), 3u);
}

} // namespace
} // namespace salvora
