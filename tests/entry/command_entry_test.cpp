// A command-line run is a small process: it loads none of the window's libraries, and the
// window still starts through the same program.
#include "entry/command_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pict_writer.h"
#include "test_support.h"

namespace tessaro {
namespace {

using test::TempFolder;

// Libraries that only the window, a watermark or QuickTime-compressed pixels need (libarchive
// is the command line's too: it reads the archives that hold pictures).
constexpr const char* kWindowOnlyLibraries[] = {"libQt6Widgets", "libQt6Network", "libQt6Gui",
                                                "libQt6DBus", "libavcodec"};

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
    EXPECT_EQ(result.err.find("/platforms/libq"), std::string::npos)
        << "a conversion without a watermark text made the GUI application";
}

// Text in pictures is drawn by the decoder's own text code; the GUI application (on the
// offscreen platform, whatever the display) is made for a text watermark only.
TEST(CommandEntry, OnlyAWatermarkTextMakesTheGuiApplication) {
    TempFolder folder;
    const std::string input = folder / "words.pict";
    test::PictWriter w(2, {0, 0, 40, 120});
    const std::string face = "Helvetica";
    w.Op(0x2C).U16(static_cast<int>(3 + face.size())).U16(21).U8(static_cast<int>(face.size()));
    w.Raw(face);
    w.Op(0x0D).U16(24);
    w.Op(0x28).U16(30).U16(10).U8(5).Raw("HHHHH");
    test::WriteFile(input, w.Finish());
    const std::vector<std::string> run = {"env",
                                          "-u",
                                          "QT_QPA_PLATFORM",
                                          "LD_DEBUG=files",
                                          "DISPLAY=:4711",
                                          TESSARO_EXECUTABLE,
                                          "-i",
                                          input,
                                          "-o",
                                          folder.Path(),
                                          "-c",
                                          "png",
                                          "-q"};
    const test::CommandResult words = test::Run(run);
    ASSERT_EQ(words.exitCode, 0) << words.err;
    EXPECT_EQ(words.err.find("/platforms/libq"), std::string::npos);
    // The words are drawn: black on white.
    EXPECT_EQ(test::Identify(folder / "words.png", "%k"), "2");

    std::vector<std::string> watermarked = run;
    watermarked.push_back("--wm-text=Tessaro");
    watermarked.push_back("--existing=overwrite");
    const test::CommandResult marked = test::Run(watermarked);
    ASSERT_EQ(marked.exitCode, 0) << marked.err;
    EXPECT_NE(marked.err.find("/tessaro-canvas.so"), std::string::npos);
    EXPECT_NE(marked.err.find("/platforms/libqoffscreen"), std::string::npos);
    EXPECT_EQ(marked.err.find("/platforms/libqxcb"), std::string::npos);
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
