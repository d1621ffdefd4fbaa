// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/output_naming.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "save/conflicts.h"
#include "support/fixtures.h"

namespace salvora {
namespace {

// Opening an ofstream creates the file empty, or truncates it if it exists.
void touch(const std::string& path) {
    std::ofstream(path).close();
}

// The number goes before the last dot of the final path component. It is the lowest one whose file
// does not exist: IMG_0042_dd_0.JPG exists, so the result is _dd_1. A name without a dot gets the
// suffix at its end.
TEST(MakeDuplicateName, InsertsTheFirstFreeNumberBeforeTheLastDot) {
    const std::string dir = test::makeTempDir();
    touch(dir + "/IMG_0042.JPG");
    touch(dir + "/IMG_0042_dd_0.JPG");
    EXPECT_EQ(MakeDuplicateName(dir + "/IMG_0042.JPG"), dir + "/IMG_0042_dd_1.JPG");
    EXPECT_EQ(MakeDuplicateName(dir + "/README"), dir + "/README_dd_0");
    EXPECT_EQ(MakeDuplicateName(dir + "/a.b.c"), dir + "/a.b_dd_0.c");
    // A dot in a folder name is not the name's dot.
    EXPECT_EQ(MakeDuplicateName(dir + "/v1.2/notes"), dir + "/v1.2/notes_dd_0");
}

// The namer remembers, for each base path, the number it reached. It still checks the disk, so a
// number created outside it (A_dd_3) is passed over. A proposal that was not turned into a file is
// proposed again on the next call.
TEST(DuplicateNamer, EachNameGoesOnFromTheNumberItReachedAndNamesStayApart) {
    const std::string dir = test::makeTempDir();
    DuplicateNamer names;
    for (const char* expected : {"/A_dd_0.TXT", "/A_dd_1.TXT", "/A_dd_2.TXT"}) {
        const std::string next = names.next(dir + "/A.TXT");
        EXPECT_EQ(next, dir + expected);
        touch(next);
    }
    EXPECT_EQ(names.next(dir + "/B.TXT"), dir + "/B_dd_0.TXT");
    // A number taken behind the save's back is still passed over.
    touch(dir + "/A_dd_3.TXT");
    EXPECT_EQ(names.next(dir + "/A.TXT"), dir + "/A_dd_4.TXT");
    // Not taken, the proposed name is proposed again.
    EXPECT_EQ(names.next(dir + "/A.TXT"), dir + "/A_dd_4.TXT");
}

// The cases: '/' and NUL become %2F and %00, "." and ".." are percent-encoded in full, and an
// empty name becomes "%00". "...", ordinary names and non-ASCII UTF-8 pass unchanged.
TEST(SafeComponentName, KeepsRecoveredNamesInsideTheirFolder) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"IMG_0001.JPG", "IMG_0001.JPG"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"../../etc/passwd", "..%2F..%2Fetc%2Fpasswd"},
        {std::string("a\0b", 3), "a%00b"},
        {"", "%00"},
        {"...", "..."},
        {"résumé.txt", "résumé.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safeComponentName(c.in), c.out) << c.in;
}

// Creates every missing level. Calling it on an existing path, or on an empty one, must not throw.
TEST(CreateFolderPath, MakesEveryMissingFolder) {
    const std::string dir = test::makeTempDir();
    CreateFolderPath(dir + "/one/two/three");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/one/two/three"));
    CreateFolderPath(dir + "/one/two/three"); // already there: nothing happens
    CreateFolderPath("");
}

// Returns the scripted answers in call order. at() throws when the test asks more often than
// scripted. An empty path is filled with the proposed name for the rename answers, and with the
// existing name otherwise.
class ScriptedConflicts : public ConflictPrompter {
public:
    std::vector<ReplaceAnswer> answers;
    std::vector<std::pair<std::string, std::string>> asked;
    ReplaceAnswer askReplace(const std::string& existing, const std::string& proposed) override {
        asked.emplace_back(existing, proposed);
        ReplaceAnswer answer = answers.at(asked.size() - 1);
        if (answer.path.empty())
            answer.path =
                answer.answer == ConflictAnswer::Rename || answer.answer == ConflictAnswer::RenameAll
                    ? proposed
                    : existing;
        return answer;
    }
};

// Overwrite keeps the path. Rename takes the proposed name and rewrites both path and name.
// RenameAll is stored in the state: after touch creates IMG_dd_0.JPG, the fourth call renames to
// _dd_1 without a third question.
TEST(NameConflicts, AnswersApplyOnceOrToAll) {
    const std::string dir = test::makeTempDir();
    const std::string photo = dir + "/IMG.JPG";
    touch(photo);
    SaveState state;
    ScriptedConflicts prompter;
    prompter.answers = {{ConflictAnswer::Overwrite, "", false},
                        {ConflictAnswer::Rename, "", false},
                        {ConflictAnswer::RenameAll, "", false}};
    std::string path = photo, name = "IMG.JPG";
    EXPECT_EQ(resolveNameConflict(state, prompter, path, name), ConflictOutcome::Write);
    EXPECT_EQ(path, photo);

    EXPECT_EQ(resolveNameConflict(state, prompter, path, name), ConflictOutcome::Write);
    EXPECT_EQ(path, dir + "/IMG_dd_0.JPG");
    EXPECT_EQ(name, "IMG_dd_0.JPG");
    EXPECT_EQ(prompter.asked[1].second, dir + "/IMG_dd_0.JPG");

    path = photo;
    EXPECT_EQ(resolveNameConflict(state, prompter, path, name), ConflictOutcome::Write);
    touch(path);
    // Renamed automatically from now on, without asking again.
    path = photo;
    EXPECT_EQ(resolveNameConflict(state, prompter, path, name), ConflictOutcome::Write);
    EXPECT_EQ(path, dir + "/IMG_dd_1.JPG");
    EXPECT_EQ(prompter.asked.size(), 3u);
}

// Skip with the cancel flag set skips this file and sets StopSaving. It also records SkipAll, so
// the next conflict is skipped without a question: asked stays at 1.
TEST(NameConflicts, CancelSkipsTheFileAndStopsTheSave) {
    SaveState state;
    ScriptedConflicts prompter;
    prompter.answers = {{ConflictAnswer::Skip, "", true}};
    std::string path = "/x/y", name = "y";
    EXPECT_EQ(resolveNameConflict(state, prompter, path, name), ConflictOutcome::Skip);
    EXPECT_TRUE(state.StopSaving);
    EXPECT_EQ(state.conflictAnswer, ConflictAnswer::SkipAll);
    EXPECT_EQ(resolveNameConflict(state, prompter, path, name), ConflictOutcome::Skip);
    EXPECT_EQ(prompter.asked.size(), 1u);
}

} // namespace
} // namespace salvora
