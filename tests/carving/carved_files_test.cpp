// SPDX-License-Identifier: GPL-3.0-or-later
// Carving real files (tests/fixtures/make-format-fixtures) out of a card image where they lie between noise,
// as a file system leaves them on 4 KiB boundaries, with the product's own data files: each comes back byte
// for byte, nothing comes from the noise, a header followed by garbage is passed over and counted, a
// truncated file keeps what it has. Then the two passes from one read against two reads: the same files,
// names and order.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "carving/carve_modes.h"
#include "carving/carving_scan.h"
#include "storage/device_namespace.h"
#include "support/fixtures.h"
#include "support/scripted_prompter.h"

namespace salvora {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::byte>;

// Copies the string's characters into bytes unchanged, so fixture text read from disk compares
// directly with carved bytes.
Bytes toBytes(const std::string& text) {
    auto first = reinterpret_cast<const std::byte*>(text.data());
    return Bytes(first, first + text.size());
}

// Reads a fixture from the formats folder whole and returns it as bytes.
Bytes formatFile(const std::string& name) {
    return toBytes(test::readWholeFile(test::fixturePath("formats/" + name)));
}

// Noise as compressed data on a card looks: random bytes.
Bytes noise(std::size_t size, std::mt19937& generator) {
    Bytes bytes(size);
    // Only the low eight bits of each 32-bit draw are kept, and a given seed gives the same noise
    // on every run.
    for (std::byte& byte : bytes)
        byte = static_cast<std::byte>(generator() & 0xFF);
    return bytes;
}

// A card image built in memory: files on 4 KiB boundaries, the rest of their last cluster and the gaps filled
// with noise.
class Card {
public:
    // Starts with 8 KiB of noise so no planted file lies at offset zero, and the seed makes each
    // card reproducible.
    explicit Card(unsigned seed) : m_generator(seed) { fill(8192); }
    // Places bytes at the next 4 KiB boundary; the offset.
    std::size_t plant(const Bytes& bytes) {
        // The offset is taken before insertion. Each call ends with the image size a multiple of
        // 4096, so this is always a cluster boundary.
        std::size_t at = m_bytes.size();
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        // Pads to the next 4096 boundary, then adds zero to two whole clusters picked by the
        // generator. A 5000-byte file planted at 8192 ends at 13192; 4096 - 904 = 3192 pads it to
        // 16384. The outer % 4096 makes an exact fit add no padding.
        fill((4096 - m_bytes.size() % 4096) % 4096 + 4096 * (m_generator() % 3));
        return at;
    }
    void fill(std::size_t size) {
        Bytes more = noise(size, m_generator);
        m_bytes.insert(m_bytes.end(), more.begin(), more.end());
    }
    // Each call appends 256 KiB more noise, then builds the in-memory medium from the image as it
    // stands at that moment.
    std::shared_ptr<const Medium> medium() {
        fill(262144); // room after the last file
        return std::make_shared<MemoryMedium>(m_bytes);
    }

private:
    std::mt19937 m_generator;
    Bytes m_bytes;
};

// What the view was told about one file. The extension is empty for thumbnails. Paths are
// relative, so scans into different temporary folders compare equal.
struct Handed {
    std::string name;
    std::string path; // below the destination
    std::string extension;
    bool operator==(const Handed&) const = default;
};

// A CarveView that records every call in order, so two scans' reports can be compared and a test
// can act from inside a callback through onFile.
class RecordingView : public CarveView {
public:
    explicit RecordingView(std::string destination) : m_destination(std::move(destination)) {}
    void setBasisText(const std::string& text) override { basis.push_back(text); }
    void AddThumbnail(std::span<const std::byte> bytes, const std::string& name,
                      const std::string& path) override {
        handed.push_back({name, relative(path), ""});
        // Keeps the bytes so the photo test can check each one is a planted file's whole content.
        thumbnailBytes.emplace_back(bytes.begin(), bytes.end());
        // onFile runs after the record is pushed, so handed.size() already counts this file when
        // the hook looks at it.
        if (onFile)
            onFile();
    }
    void AppendRecoveredFile(const std::string& extension, const std::string& name,
                             const std::string& path) override {
        handed.push_back({name, relative(path), extension});
        if (onFile)
            onFile();
    }
    std::vector<Handed> handed;
    std::vector<Bytes> thumbnailBytes;
    std::vector<std::string> basis;
    std::function<void()> onFile;

private:
    // Paths the scan hands over are absolute under the destination; they are reduced to the part
    // below it.
    std::string relative(const std::string& path) const { return fs::relative(path, m_destination).string(); }
    std::string m_destination;
};

// Every regular file below the destination, by relative path, with its bytes.
std::map<std::string, Bytes> filesBelow(const std::string& folder) {
    // Walks the tree recursively. The map keeps paths sorted, so two scans' results compare
    // regardless of directory listing order.
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] =
                toBytes(test::readWholeFile(entry.path().string()));
    return files;
}

// One scan of a mode over a card with the product's data files, every type checked.
struct Scan {
    CarvingState state;
    DeviceNamespace devices;
    std::string destination = test::makeTempDir();
    // Members are built in declaration order, so destination already exists when the view is made
    // from it.
    RecordingView view{destination};
    test::ScriptedPrompter prompter;
    CarveScanOutcome outcome;

    // The whole scan runs in the constructor. The card becomes physical disk 0, the mode's type
    // lists are loaded, the optional hook runs, then every sector is scanned thoroughly into a
    // fresh temporary folder.
    Scan(CarveMode mode, std::shared_ptr<const Medium> card, bool readOnce,
         std::function<void(Scan&)> beforeScan = nullptr) {
        devices.setPhysicalDisk(0, std::move(card));
        // Photo mode loads its own type list. The other modes fill the chooser and the results
        // table first, then load the primary checked types from the data directory.
        if (mode == CarveMode::Photo) {
            EXPECT_TRUE(loadPhotoTypes(state, SALVORA_DATA_DIR));
        } else {
            EXPECT_TRUE(fillModeTypeChooser(state, SALVORA_DATA_DIR, mode));
            fillTypeResultsTable(state);
            EXPECT_TRUE(loadPrimaryCheckedTypes(state, SALVORA_DATA_DIR, mode));
            state.SignatureRunning = true;
        }
        // The hook runs after the types are loaded and before the scan, which is where the stop
        // test installs its onFile callback.
        if (beforeScan)
            beforeScan(*this);
        CarveScanRequest request;
        request.mode = mode;
        request.devicePath = physicalDrivePath(0);
        request.startSector = 0;
        // The index of the last sector: a 1 MiB image has 2048 sectors, giving 2047. The optional
        // size is dereferenced, so the device must resolve and report a size.
        request.endSector = *devices.resolve(request.devicePath)->size() / 512 - 1;
        request.destination = destination;
        request.thorough = true;
        request.dataDirectory = SALVORA_DATA_DIR;
        // readOnce picks one read serving both passes or a separate read per pass. The comparison
        // tests run both settings on the same card.
        request.readOnce = readOnce;
        outcome = RunCarvingScan(state, devices, request, view, prompter);
    }

    std::map<std::string, Bytes> files() const { return filesBelow(destination); }
};

// Drops the paths and keeps each file's bytes with their multiplicity, so contents compare
// regardless of names while duplicates still count.
std::multiset<Bytes> contents(const std::map<std::string, Bytes>& files) {
    std::multiset<Bytes> all;
    for (const auto& [path, bytes] : files)
        all.insert(bytes);
    return all;
}

class CarvedFiles : public ::testing::Test {
protected:
    // Reads name-and-type pairs until extraction fails; an unreadable list gives no pairs.
    static std::vector<std::pair<std::string, std::string>> formatFiles() {
        std::vector<std::pair<std::string, std::string>> files;
        std::ifstream in(test::fixturePath("formats/files.txt"));
        std::string name, type;
        while (in >> name >> type)
            files.emplace_back(name, type);
        return files;
    }
};

// Every accepted fixture is planted once between noise and scanned by Signature Search in one
// read. Each must be carved exactly once, and the total must match so nothing extra came from the
// noise.
TEST_F(CarvedFiles, EveryRealFileComesBackByteForByteAndNothingFromTheNoise) {
    Card card(1);
    std::multiset<Bytes> planted;
    for (const auto& [name, type] : formatFiles()) {
        if (type == "WEBP" || type == "RAR" || type == "M4A")
            continue; // not among Signature Search's types
        Bytes bytes = formatFile(name);
        card.plant(bytes);
        planted.insert(bytes);
    }
    Scan scan(CarveMode::Signature, card.medium(), true);
    ASSERT_TRUE(scan.outcome.ran);
    std::multiset<Bytes> carved = contents(scan.files());
    for (const auto& [name, type] : formatFiles()) {
        // Fixtures skipped above are not on the card and are not expected.
        if (planted.count(formatFile(name)) == 0)
            continue;
        EXPECT_EQ(carved.count(formatFile(name)), 1u) << name << " is not carved byte for byte";
    }
    EXPECT_EQ(carved.size(), planted.size()) << "files that were never planted were carved";
    // The Exif thumbnail on a sector boundary stays inside its picture.
    EXPECT_EQ(scan.outcome.filesStored, planted.size());
}

TEST_F(CarvedFiles, PhotoAndVideoSearchCarveTheirTypesByteForByte) {
    // Each mode gets a fresh card from the same seed holding only its own types. Carved contents
    // must equal the planted set exactly. In photo mode each stored picture must also reach the
    // thumbnail hook with its whole bytes.
    for (CarveMode mode : {CarveMode::Photo, CarveMode::Video}) {
        Card card(2);
        std::multiset<Bytes> planted;
        for (const auto& [name, type] : formatFiles()) {
            bool picture = type == "JPG" || type == "PNG" || type == "GIF" || type == "BMP" ||
                           type == "TIF" || type == "WEBP";
            bool video = type == "MP4" || type == "MOV" || type == "3GP" || type == "AVI";
            // Pictures go on the photo card and videos on the video card; every other type is left
            // off.
            if (mode == CarveMode::Photo ? !picture : !video)
                continue;
            Bytes bytes = formatFile(name);
            card.plant(bytes);
            planted.insert(bytes);
        }
        Scan scan(mode, card.medium(), true);
        EXPECT_EQ(contents(scan.files()), planted) << carveModeWord(mode);
        if (mode == CarveMode::Photo) {
            ASSERT_EQ(scan.view.thumbnailBytes.size(), planted.size());
            for (const Bytes& bytes : scan.view.thumbnailBytes)
                EXPECT_EQ(planted.count(bytes), 1u) << "the thumbnail hook gets the file's bytes";
        }
    }
}

// Four headers, each followed by 3000 random bytes, then one real GIF. Only the GIF may be stored,
// and passedOver must count exactly one refusal each under BMP, JPG, PNG and ZIP.
TEST_F(CarvedFiles, AHeaderFollowedByGarbageIsPassedOverAndCounted) {
    Card card(3);
    // A separate generator, so the garbage does not draw from the card's own noise sequence.
    std::mt19937 generator(4);
    // The explicit lengths keep the embedded zero bytes, where a plain C string would end.
    const std::string headers[] = {std::string("\xFF\xD8\xFF\xE0", 4), "BM",
                                   std::string("\x89PNG\r\n\x1a\n\0\0\0\x0d"
                                               "IHDR",
                                               16),
                                   "PK\x03\x04"};
    for (const std::string& header : headers) {
        Bytes bytes = toBytes(header);
        Bytes garbage = noise(3000, generator);
        bytes.insert(bytes.end(), garbage.begin(), garbage.end());
        card.plant(bytes);
    }
    Bytes gif = formatFile("animated.gif");
    card.plant(gif);
    Scan scan(CarveMode::Signature, card.medium(), true);
    auto files = scan.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->second, gif);
    EXPECT_EQ(scan.outcome.passedOver,
              (std::map<std::string, std::uint64_t>{{"BMP", 1}, {"JPG", 1}, {"PNG", 1}, {"ZIP", 1}}));
}

// Half a TIFF, then a GIF. The TIFF is stored up to where the GIF starts, so its size is the half
// plus the noise padding and clusters before the GIF. Its first bytes must be exactly the half.
TEST_F(CarvedFiles, ATruncatedFileKeepsWhatItHasAndEndsAtTheNextHeader) {
    Card card(5);
    Bytes tiff = formatFile("strips.tif");
    Bytes half(tiff.begin(), tiff.begin() + static_cast<std::ptrdiff_t>(tiff.size() / 2));
    std::size_t truncatedAt = card.plant(half);
    Bytes gif = formatFile("animated.gif");
    std::size_t gifAt = card.plant(gif);
    Scan scan(CarveMode::Signature, card.medium(), true);
    auto files = scan.files();
    ASSERT_EQ(files.size(), 2u);
    // Stored paths run from the product folder through the mode and General to the type folder,
    // with the type and a five-digit number as the name.
    const Bytes& truncated = files.at("Quillwort Salvora/Signature Search/General/TIF/TIF00001.TIF");
    EXPECT_EQ(truncated.size(), gifAt - truncatedAt);
    EXPECT_TRUE(std::equal(half.begin(), half.end(), truncated.begin()));
    EXPECT_EQ(files.at("Quillwort Salvora/Signature Search/General/GIF/GIF00001.GIF"), gif);
}

// A real JPEG whose JFIF segment is replaced by another first segment, as some editors and cameras write
// them.
Bytes jpegStartingWith(const std::string& segment) {
    // Bytes 4 and 5 hold the big-endian length of the first segment after the two-byte start
    // marker. That length counts its own two bytes, so 4 plus it is where the next segment begins;
    // a length of 16 gives 20.
    Bytes jpeg = formatFile("progressive_restart.jpg");
    std::size_t app0End =
        4 + (std::to_integer<std::size_t>(jpeg[4]) << 8 | std::to_integer<std::size_t>(jpeg[5]));
    // The new segment follows the start marker directly in place of the old first segment; the
    // rest of the picture is kept unchanged.
    Bytes bytes = toBytes("\xFF\xD8" + segment);
    bytes.insert(bytes.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(app0End), jpeg.end());
    return bytes;
}

// A card where both passes find files, in an order that makes the single read stage the thorough ones: JPEGs
// whose first segment is a comment or a FlashPix segment (thorough lists) between ordinary ones (primary
// lists), bitmaps both lists know, and a header with garbage.
std::shared_ptr<const Medium> mixedCard() {
    Card card(6);
    // The lengths passed to std::string take in the segment's embedded zero bytes.
    Bytes commented = jpegStartingWith(std::string("\xFF\xFE\x00\x0D"
                                                   "carved test",
                                                   15));
    Bytes flashPix = jpegStartingWith(std::string("\xFF\xE2\x00\x0A"
                                                  "FPXR\0\0\0\0",
                                                  12));
    card.plant(commented);
    card.plant(formatFile("exif_thumbnail.jpg"));
    card.plant(flashPix);
    card.plant(formatFile("truecolour.bmp"));
    card.plant(commented);
    card.plant(formatFile("picture.png"));
    // A bitmap start followed by text: the header with garbage that both kinds of scan must pass
    // over and count alike.
    card.plant(toBytes("BM garbage that is no bitmap header at all, passed over"));
    card.plant(flashPix);
    card.plant(formatFile("thumbnail_on_sector.jpg"));
    card.plant(formatFile("palette.bmp"));
    return card.medium();
}

// Compares everything visible of two scans: view calls in order, basis texts, stored files by path
// and bytes, outcome counters, recovered names and per-type result rows. Any difference means one
// read and two reads diverged.
void expectSameScans(const Scan& once, const Scan& twice, const std::string& what) {
    EXPECT_EQ(once.view.handed, twice.view.handed) << what;
    EXPECT_EQ(once.view.basis, twice.view.basis) << what;
    EXPECT_EQ(once.files(), twice.files()) << what;
    EXPECT_EQ(once.outcome.filesStored, twice.outcome.filesStored) << what;
    EXPECT_EQ(once.outcome.stopped, twice.outcome.stopped) << what;
    EXPECT_EQ(once.outcome.passedOver, twice.outcome.passedOver) << what;
    EXPECT_EQ(once.state.GeneralFoundCount.load(), twice.state.GeneralFoundCount.load()) << what;
    // Sizes are asserted first so the index loop below cannot run past the shorter list.
    ASSERT_EQ(once.state.recoveredFiles.items().size(), twice.state.recoveredFiles.items().size()) << what;
    for (std::size_t i = 0; i < once.state.recoveredFiles.items().size(); ++i)
        EXPECT_EQ(once.state.recoveredFiles.items()[i].name, twice.state.recoveredFiles.items()[i].name)
            << what;
    ASSERT_EQ(once.state.TypeResultsTable.size(), twice.state.TypeResultsTable.size()) << what;
    for (std::size_t i = 0; i < once.state.TypeResultsTable.size(); ++i) {
        const TypeResultRow& a = once.state.TypeResultsTable[i];
        const TypeResultRow& b = twice.state.TypeResultsTable[i];
        EXPECT_EQ(std::tie(a.fileTypes, a.filesFound, a.nameOfFile, a.lastfileNo, a.folderName),
                  std::tie(b.fileTypes, b.filesFound, b.nameOfFile, b.lastfileNo, b.folderName))
            << what << " " << a.fileTypes;
    }
    EXPECT_EQ(once.state.ActiveTypeList.types.size(), twice.state.ActiveTypeList.types.size()) << what;
}

// The same card is scanned with one shared read and with two reads in both modes, and the two
// scans must match in every respect.
TEST_F(CarvedFiles, BothPassesFromOneReadGiveWhatTwoReadsGive) {
    auto card = mixedCard();
    for (CarveMode mode : {CarveMode::Photo, CarveMode::Signature}) {
        Scan once(mode, card, true);
        Scan twice(mode, card, false);
        expectSameScans(once, twice, std::string(carveModeWord(mode)));
        // Thorough files were found (so the single read staged some), and the bitmap both lists know is
        // carved once.
        EXPECT_NE(std::find_if(once.view.handed.begin(), once.view.handed.end(),
                               [](const Handed& h) { return h.path.find("/Omitted/") != std::string::npos; }),
                  once.view.handed.end());
        // Both bitmaps are in both lists. A count of two shows neither was stored a second time by
        // the thorough pass, and the garbage bitmap header stores nothing.
        std::size_t bitmaps =
            std::count_if(once.view.handed.begin(), once.view.handed.end(), [](const Handed& h) {
                return h.name.ends_with(".BMP") || h.name.ends_with(".bmp");
            });
        EXPECT_EQ(bitmaps, 2u) << carveModeWord(mode);
    }
}

// The hook sets the mode's stop flag once the second file is reported. Stopping at the same point
// must leave the same results whether or not the read was shared.
TEST_F(CarvedFiles, StoppingOneReadLeavesWhatStoppingTheFirstOfTwoReadsLeaves) {
    auto card = mixedCard();
    for (CarveMode mode : {CarveMode::Photo, CarveMode::Signature}) {
        auto stopAtSecondFile = [mode](Scan& scan) {
            // The callback holds a reference to the Scan being built, which outlives the scan run
            // inside its own constructor.
            scan.view.onFile = [&scan, mode] {
                if (scan.view.handed.size() == 2)
                    (mode == CarveMode::Photo ? scan.state.PhotoStop : scan.state.SignatureStop) = true;
            };
        };
        Scan once(mode, card, true, stopAtSecondFile);
        Scan twice(mode, card, false, stopAtSecondFile);
        EXPECT_TRUE(once.outcome.stopped);
        expectSameScans(once, twice, std::string(carveModeWord(mode)) + " stopped");
        // After a stop, no staged thorough file may remain, and the Omitted folder itself must not
        // be left behind.
        for (const auto& [path, bytes] : once.files())
            EXPECT_EQ(path.find("/Omitted"), std::string::npos) << path << " was left behind";
        EXPECT_FALSE(fs::exists(once.destination + "/Quillwort Salvora/" + std::string(carveModeWord(mode)) +
                                " Search/Omitted"));
    }
}

} // namespace
} // namespace salvora
