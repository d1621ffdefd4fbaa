// SPDX-License-Identifier: GPL-3.0-or-later
// salvora photo, signature and video on a camera card made by real tools, with pictures and videos of which
// some were deleted: every planted file must come back byte for byte, under its number and folder.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/run_cli.h"
#include "support/fixtures.h"

namespace salvora {
namespace {

namespace fs = std::filesystem;

// One line of the planted list: the type, whether the file was deleted on the card, and the
// fixture it came from.
struct Planted {
    std::string type;
    bool deleted = false;
    std::string name;
};

// Reads triples until extraction fails; any state word other than "deleted" counts as kept.
std::vector<Planted> plantedFiles() {
    std::vector<Planted> files;
    std::ifstream in(test::fixturePath("carving/planted.txt"));
    std::string type, state, name;
    while (in >> type >> state >> name)
        files.push_back({type, state == "deleted", name});
    return files;
}

// Every type except the three video types counts as a picture.
bool isPicture(const std::string& type) {
    return type != "AVI" && type != "MP4" && type != "MOV";
}

// Every regular file below folder, by its path relative to folder.
std::map<std::string, std::string> carvedFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    // A scan that stored nothing may not have made the folder. That case gives an empty map, where
    // the recursive iterator would throw.
    if (!fs::exists(folder))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = test::readWholeFile(entry.path().string());
    return files;
}

class CarvingCommandTest : public ::testing::Test {
protected:
    // Hashes the card before each test so TearDown can check that no command wrote to it.
    void SetUp() override {
        m_card = test::fixturePath("carving/card.img");
        m_hashBefore = test::sha256OfFile(m_card);
        m_out = test::makeTempDir();
    }
    void TearDown() override {
        EXPECT_EQ(test::sha256OfFile(m_card), m_hashBefore) << "the card was written to";
    }

    // Prepends options that skip real devices and open the card image, so every command in these
    // tests works on the image.
    test::CliRun salvora(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--no-devices", "--image", m_card});
        return test::runSalvora(arguments);
    }
    std::string m_card;
    std::string m_hashBefore;
    std::string m_out;
};

// Photo search numbers pictures in one sequence across all types, in list order, as GNDR plus five
// digits. Deleted pictures must come back too.
TEST_F(CarvingCommandTest, PhotoSearchCarvesEveryPlantedPictureInCardOrder) {
    auto run = salvora({"photo", "disk0", "--out", m_out, "--no-thorough"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto carved = carvedFiles(m_out + "/Quillwort Salvora/Photo Search");
    std::size_t number = 0;
    for (const Planted& planted : plantedFiles()) {
        if (!isPicture(planted.type))
            continue;
        char name[32];
        // %05zu pads the running number to five digits: a third picture that is a PNG becomes
        // GNDR00003.PNG.
        std::snprintf(name, sizeof name, "GNDR%05zu.%s", ++number, planted.type.c_str());
        std::string path = "General/" + planted.type + "/" + name;
        ASSERT_TRUE(carved.count(path)) << path << " for " << planted.name << "\n" << run.out;
        std::string original = test::readWholeFile(test::fixturePath("carving/planted/" + planted.name));
        EXPECT_EQ(carved[path], original) << planted.name << (planted.deleted ? " (deleted)" : "");
    }
    // Rules out any stored file beyond the planted pictures.
    EXPECT_EQ(carved.size(), number);
    EXPECT_NE(run.out.find("Total"), std::string::npos);
    // Nothing on the card is a header of the wrong kind: the summary has no line for it.
    EXPECT_EQ(run.out.find("Passed over"), std::string::npos) << run.out;
}

// Video search keeps a separate counter per type, so each type's names start at 00001 with the
// type as prefix.
TEST_F(CarvingCommandTest, VideoSearchCarvesEveryPlantedVideoNumberedPerType) {
    auto run = salvora({"video", "disk0:1", "--out", m_out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto carved = carvedFiles(m_out + "/Quillwort Salvora/Video Search");
    std::map<std::string, int> numbers;
    for (const Planted& planted : plantedFiles()) {
        if (isPicture(planted.type))
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "%s%05d.%s", planted.type.c_str(), ++numbers[planted.type],
                      planted.type.c_str());
        std::string path = "General/" + planted.type + "/" + name;
        ASSERT_TRUE(carved.count(path)) << path << " for " << planted.name;
        std::string original = test::readWholeFile(test::fixturePath("carving/planted/" + planted.name));
        EXPECT_EQ(carved[path], original) << planted.name;
    }
}

// One type limits the scan to PNG. A list naming an unknown type ends with status 2 and names that
// type on stderr.
TEST_F(CarvingCommandTest, SignatureSearchOfOneTypeFindsOnlyThatType) {
    auto run = salvora({"signature", "disk0", "--out", m_out, "--types", "png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto carved = carvedFiles(m_out + "/Quillwort Salvora/Signature Search");
    ASSERT_EQ(carved.size(), 1u);
    EXPECT_EQ(carved.begin()->first, "General/PNG/PNG00001.PNG");

    auto unknown = salvora({"signature", "disk0", "--out", m_out, "--types", "PNG,NOPE"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("NOPE"), std::string::npos);
}

// Two identical scans of sectors 0 to 4095 into one folder. The first file is not overwritten, and
// the second copy gets _dd_0 before its extension.
TEST_F(CarvingCommandTest, ASecondScanIntoTheSameFolderKeepsTheFirstOnesFiles) {
    ASSERT_EQ(salvora({"photo", "disk0", "--out", m_out, "--no-thorough", "--range", "0-4095"}).exitCode, 0);
    const std::string folder = m_out + "/Quillwort Salvora/Photo Search/General/JPG/";
    std::string first = test::readWholeFile(folder + "GNDR00001.JPG");
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(salvora({"photo", "disk0", "--out", m_out, "--no-thorough", "--range", "0-4095"}).exitCode, 0);
    EXPECT_EQ(test::readWholeFile(folder + "GNDR00001.JPG"), first);
    EXPECT_EQ(test::readWholeFile(folder + "GNDR00001_dd_0.JPG"), first);
}

// The listing must start with its header row and include rows from both the primary and the
// thorough data file.
TEST(CarvingCommandTypes, ListTypesPrintsTheChooserRows) {
    auto run = test::runSalvora({"video", "--list-types"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Extension  Description\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\nMP4 "), std::string::npos);
    EXPECT_NE(run.out.find("\nMTS "), std::string::npos); // from the thorough file
}

// The data files are read from the program's own folder; one that is missing ends it with the message and 0.
TEST(CarvingCommandTypes, AMissingDataFileEndsTheProgramWithTheMessageAndStatusZero) {
    // Copies the program with only three of its data files, so the fourth is the one reported
    // missing. With empty stdin, the test checks the status, the exact stderr text and that no
    // output folder was made.
    const std::string dir = test::makeTempDir();
    const fs::path program(SALVORA_CLI);
    fs::copy_file(program, dir + "/salvora");
    for (const char* name : {"SLVDATExt2.dll", "SLVDATExt2Adv.dll", "SLVDATSig.dll"})
        fs::copy_file(program.parent_path() / name, fs::path(dir) / name);
    const std::string err = dir + "/err";
    int status = test::runShell("'" + dir + "/salvora' photo disk0 --out '" + dir +
                                "/out' </dev/null >/dev/null 2>'" + err + "'");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(test::readWholeFile(err),
              "Couldn't open source file: " + dir + "/SLVDATSigAdv.dll was not found.\n");
    EXPECT_FALSE(fs::exists(dir + "/out"));
}

} // namespace
} // namespace salvora
