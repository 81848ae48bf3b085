/*
 * Checks how output names and watermark text are expanded from a mask and how output and scratch
 * paths are built. StateFor fills a RunState with fixed values for every token, so each expansion
 * has one exact expected result; only the date test depends on the clock. The mask cases show that
 * tokens are expanded one after another and that a value is expanded again only by tokens still to
 * come. The placement tests compare the paths with and without kept subfolders and create those
 * subfolders in a real temporary folder.
 */
#include "engine/steps/naming.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "test_support.h"

namespace tessaro {
namespace {

// A fixed random number, bit depth, size and output folder make %rnd%, %bpp%, %width%, %height%
// and the paths come out the same on every run.
RunState StateFor(const std::string& currentFile, const std::string& ext, int32_t counter = 1) {
    RunState state;
    state.CurrentFile = currentFile;
    state.OutputExt = ext;
    state.FileCounter = counter;
    state.RandomNumber = 42;
    state.OutputBpp = 8;
    state.OutputWidth = 300;
    state.OutputHeight = 200;
    state.OutputFolder = "/out/";
    return state;
}

struct MaskCase {
    const char* mask;
    const char* currentFile;
    const char* ext;
    int32_t counter;
    const char* expected;
};

// The counter is written with five digits: 7 becomes "00007", and 123456 keeps only its first five
// digits, "12345". An empty mask gives name.ext. %filename% drops only the last extension, so
// "a.b.pic" gives "a.b".
TEST(FilenameMask, ExpandsTokensInOrder) {
    const MaskCase cases[] = {
        // Literal text of the mask is lower-cased; values keep their own case.
        {"Photo_%n%.%ext%", "/in/x.pic", "jpg", 7, "photo_00007.jpg"},
        {"%FILENAME%.%EXT[U]%", "/in/Summer.pic", "jpg", 1, "Summer.JPG"},
        {"%filename[t]%.%ext[t]%", "/in/mY PiCture.pic", "png", 1, "My picture.Png"},
        {"%filename[u]%_%filename[l]%", "/in/Äpfel Öl ß.pct", "gif", 1, "ÄPFEL ÖL ß_äpfel öl ß"},
        {"%filename[t]%", "/in/éLAN.pict", "gif", 1, "Élan"},
        {"", "/in/Summer.pic", "jpg", 1, "Summer.jpg"},
        {"%filename%", "/in/Summer.pic", "jpg", 1, "Summer"},
        {"%filename%", "/in/a.b.pic", "jpg", 1, "a.b"},
        {"%filename%", "/in/noext", "jpg", 1, "noext"},
        {"%n%", "/in/a.pic", "jpg", 123456, "12345"},
        {"%n%-%n%", "/in/a.pic", "jpg", 3, "00003-00003"},
        {"%rnd%_%bpp%_%width%x%height%", "/in/a.pic", "png", 1, "00042_8_300x200"},
        // A value holding a later token is expanded again; one holding an earlier token is not.
        {"", "/in/x%n%.pic", "jpg", 1, "x00001.jpg"},
        {"", "/in/x%N%.pic", "jpg", 1, "x00001.jpg"},
        {"", "/in/z%filename%.pic", "jpg", 1, "z%filename%.jpg"},
        // Bytes that are not UTF-8 pass through unchanged.
        {"%filename[u]%",
         "/in/a\xff"
         "b.pic",
         "jpg", 1,
         "A\xff"
         "B"},
    };
    // Each case gets default settings with only the mask changed, so no other setting affects the
    // name.
    for (const MaskCase& c : cases) {
        ConverterSettings settings;
        settings.FilenameMask = c.mask;
        EXPECT_EQ(ExpandFilenameMask(StateFor(c.currentFile, c.ext, c.counter), settings),
                  c.expected)
            << "mask " << c.mask << " on " << c.currentFile;
    }
}

TEST(FilenameMask, DateTokensShowTheLocalClock) {
    const auto today = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", &local);
        return std::string(text);
    };
    ConverterSettings settings;
    settings.FilenameMask = "%yyyy%-%mm%-%dd% %hh%.%ii%.%ss%";
    // The date is read before and after the expansion, so a run that crosses midnight still
    // passes.
    const std::string before = today();
    const std::string name = ExpandFilenameMask(StateFor("/in/a.pic", "jpg"), settings);
    const std::string after = today();
    EXPECT_TRUE(name.substr(0, 10) == before || name.substr(0, 10) == after) << name;
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}\.\d{2}\.\d{2})")))
        << name;
}

TEST(FilenameMask, TokenMatchesWithoutRegardToCase) {
    const RunState state = StateFor("/in/Summer.pic", "jpg", 7);
    // The token is matched whatever its case, and every match is replaced, not just the first.
    EXPECT_EQ(ExpandMaskToken("a%N%b%n%", "%n%", state), "a00007b00007");
    EXPECT_EQ(ExpandMaskToken("[%Ext%]", "%EXT%", state), "[jpg]");
    // A token with no known value is left as it is.
    EXPECT_EQ(ExpandMaskToken("%unknown%", "%unknown%", state), "%unknown%");
}

TEST(WatermarkText, KeepsCaseAndExpandsOnlyTokensOfTheText) {
    struct Case {
        const char* currentFile;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"/in/Summer.pic", "Photo %FileName% (%EXT%) #%n%", "Photo Summer (jpg) #00007"},
        {"/in/Summer.pic", "100% Summer", "100% Summer"},
        {"/in/Summer.pic", "%filename", "%filename"},
        // Values are not expanded again by tokens the text itself does not hold.
        {"/in/x%n%.pic", "%filename%!", "x%n%!"},
    };
    for (const Case& c : cases) {
        // The counter is 7 in every case, so %n% expands to "00007".
        EXPECT_EQ(ExpandWatermarkText(c.text, StateFor(c.currentFile, "jpg", 7)), c.expected)
            << c.text;
    }
}

TEST(OutputPlacement, PathsFollowTheSubfolderSetting) {
    RunState state = StateFor("/in/a/b/Summer.pic", "jpg");
    state.CurrentSubfolder = "a/b/";
    ConverterSettings settings;
    settings.FilenameMask = "%filename%.%ext%";
    // The scratch name is checked only against this pattern, since its letters change from call to
    // call.
    const std::regex scratchName(R"(vorlent[a-j]+[a-z]{5}\.jpg)");

    for (const int8_t keep : {0, 1}) {
        settings.KeepSubfolders = keep;
        const std::string folder = keep != 0 ? "/out/a/b/" : "/out/";
        EXPECT_EQ(BuildOutputPath(state, settings), folder + "Summer.jpg");
        const std::string temp = BuildTempPath(state, settings);
        ASSERT_EQ(temp.substr(0, folder.size()), folder);
        EXPECT_TRUE(std::regex_match(temp.substr(folder.size()), scratchName)) << temp;
        // Two calls give different scratch paths, so runs that share a folder do not pick the same
        // file.
        EXPECT_NE(BuildTempPath(state, settings), temp);
    }
}

TEST(OutputPlacement, SubfoldersAreCreatedLevelByLevel) {
    test::TempFolder out;
    RunState state = StateFor("/in/a/b/Summer.pic", "jpg");
    state.OutputFolder = out.Path();
    state.CurrentSubfolder = "a/b/";
    ConverterSettings settings;

    settings.KeepSubfolders = 0;
    // With subfolders turned off, nothing is created under the output folder.
    CreateOutputSubfolders(state, settings);
    EXPECT_FALSE(test::Exists(out / "a"));

    settings.KeepSubfolders = 1;
    CreateOutputSubfolders(state, settings);
    EXPECT_TRUE(test::Exists(out / "a/b"));
    // Calling again when the folders already exist leaves them as they are.
    CreateOutputSubfolders(state, settings);  // already there: nothing to do
    EXPECT_TRUE(test::Exists(out / "a/b"));
}

}  // namespace
}  // namespace tessaro
