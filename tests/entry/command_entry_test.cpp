// A command-line run is a small process: it loads none of the window's libraries, and the
// window still starts through the same program.
#include "entry/command_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace tessaro {
namespace {

using test::TempFolder;

// Libraries that only the window or QuickTime-compressed pixels need (libarchive is the
// command line's too: it reads the archives that hold pictures).
constexpr const char* kWindowOnlyLibraries[] = {"libQt6Widgets", "libQt6Network", "libavcodec"};

TEST(CommandEntry, ACommandLineConversionLoadsNoWindowLibrary) {
    TempFolder folder;
    const std::string input = folder / "rose.pict";
    test::MakePict("rose:", input);
    // The dynamic linker lists every object it loads, also those opened later with dlopen.
    const test::CommandResult result = test::Run({"env", "LD_DEBUG=files", TESSARO_EXECUTABLE, "-i",
                                                  input, "-o", folder.Path(), "-c", "png", "-q"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(test::Exists(folder / "rose.png"));
    for (const char* library : kWindowOnlyLibraries) {
        EXPECT_EQ(result.err.find(std::string("file=") + library), std::string::npos) << library;
    }
}

// The width and height a PNG file's header gives, or 0 x 0 when it is not a PNG.
std::pair<int, int> PngSize(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) {
        return {0, 0};
    }
    auto be32 = [&](size_t at) {
        return (static_cast<uint8_t>(bytes[at]) << 24) |
               (static_cast<uint8_t>(bytes[at + 1]) << 16) |
               (static_cast<uint8_t>(bytes[at + 2]) << 8) | static_cast<uint8_t>(bytes[at + 3]);
    };
    return {static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

TEST(CommandEntry, AThumbnailFitsItsSizeKeepsTheShapeAndLoadsNoWindowLibrary) {
    TempFolder folder;
    const std::string input = folder / "rose.pict";
    test::MakePict("rose:", input);  // 70 x 46
    const struct {
        const char* size;
        std::pair<int, int> expected;
    } cases[] = {{"32", {32, 21}}, {"46", {46, 30}}, {"256", {70, 46}}};  // never enlarged
    for (const auto& c : cases) {
        const std::string output = folder / (std::string("thumb-") + c.size + ".png");
        const test::CommandResult result =
            test::Run({"env", "LD_DEBUG=files", TESSARO_EXECUTABLE,
                       std::string("--thumbnail=") + c.size, input, output});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(PngSize(test::ReadFile(output)), c.expected) << c.size;
        for (const char* library : kWindowOnlyLibraries) {
            EXPECT_EQ(result.err.find(std::string("file=") + library), std::string::npos)
                << library;
        }
        // No Qt plugin either (platform, image formats): a thumbnail needs no Qt application
        // and writes its PNG with the program's own writer.
        EXPECT_EQ(result.err.find("qt6/plugins/"), std::string::npos) << result.err;
    }
}

TEST(CommandEntry, AThumbnailOfABrokenPictureOrWithABadSizeFailsWithAReason) {
    TempFolder folder;
    const std::string broken = folder / "broken.pict";
    test::WriteFile(broken, std::string(512, '\0') + "not a picture at all");
    const std::string output = folder / "thumb.png";
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"--thumbnail=64", broken, output}, 2, "broken.pict: "},
        {{"--thumbnail=64", folder / "missing.pict", output}, 2, "missing.pict: "},
        {{"--thumbnail=0", broken, output}, 1, "thumbnail size"},
        {{"--thumbnail=big", broken, output}, 1, "thumbnail size"},
        {{"--thumbnail=64", broken}, 1, "usage"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command{TESSARO_EXECUTABLE};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const test::CommandResult result = test::Run(command);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments[0] << " " << result.err;
        EXPECT_NE(result.err.find("Error: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(test::Exists(output));
    }
}

TEST(CommandEntry, TheWindowProgramLiesBesideTheProgram) {
    const std::string program = TESSARO_EXECUTABLE;
    const std::string window = program.substr(0, program.rfind('/') + 1) + "tessaro-window";
    EXPECT_TRUE(test::Exists(window));
    // Started without a display, the window program says so on standard error.
    TempFolder runtime;
    const test::CommandResult result =
        test::Run({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                   "XDG_RUNTIME_DIR=" + runtime.Path(), program});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("Error: No display"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tessaro
